PRINT "before";
x = 1 / 0
PRINT "never"
