PRINT "fine"
x$ = "open
PRINT 2
