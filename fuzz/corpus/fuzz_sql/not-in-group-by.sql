select ID from 名录 where ID not in
(select max(ID)  from 名录 group by 省市 having count(*) > 1) order by ID