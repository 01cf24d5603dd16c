USE "geom.bas"
PRINT geom.twice(2)
CALL geom.twice(3)
EXIT DO
