select top 3 * from 名录
where id>=
(select max(ID) from 
(select top 1 ID from 名录  order by ID) as T)
 order by id