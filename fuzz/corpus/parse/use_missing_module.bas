USE "nothere.bas"
USE GUI, NET
PRINT 1
