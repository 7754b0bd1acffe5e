select 省市 from 名录 where ID < 6
union all
select 省市 from [名录] where ID > '6' order by 省市 desc