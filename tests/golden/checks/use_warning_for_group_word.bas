x = 1
IF x THEN ROW
PRINT "runs"
