PRINT "zażółć"
PRINT ż
