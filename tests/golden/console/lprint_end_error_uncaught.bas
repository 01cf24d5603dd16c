PRINTER "socket://"
LPRINT "x"
PRINT "before"
LPRINT END
PRINT "not reached"
