create table 甲 (ID int identity(1,1) primary key, 名称 varchar(60) null, 数 float not null)
alter table 甲 add 备注 varchar(20) null
alter table 甲 alter column 名称 varchar(80) null
alter table 甲 drop column 数
delete 甲 where ID between 1 and 3
drop table 甲