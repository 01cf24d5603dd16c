PRINT "a", "b"
PRINT , "x"
PRINT "0123456789abcdef", "y"
PRINT "0123456789abcde", "z"
PRINT 1, -2, 3
PRINT "p",
PRINT "q"
PRINT "r";
PRINT "s"
PRINT "t"; ;
PRINT
