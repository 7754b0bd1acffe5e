drop table #admin
select  *  into #admin from
 (select * from  名录
where 公司名称 like '%公司1%'
) as t
create index ID索引 on #admin(ID)