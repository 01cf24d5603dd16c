PRINT "before"
STOP
PRINT "not reached"
