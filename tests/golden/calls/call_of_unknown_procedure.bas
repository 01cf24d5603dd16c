PRINT "before"
CALL nothere(1)
