PRINT "start"
LINE INPUT a$, n
