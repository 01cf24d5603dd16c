PRINT "not shown"
n = 1
n = "text"
