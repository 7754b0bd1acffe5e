insert into 名录 (公司名称, 省市) (select top 10 公司名称, 省市 from #wang where 省市 like N'%京%')
insert into 名录 values ('a', -1.5e3, null)