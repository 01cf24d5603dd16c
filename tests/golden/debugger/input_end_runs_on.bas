PRINT "one"
PRINT "two"
