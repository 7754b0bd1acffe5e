select 'abc
select [x