ONSTOP ""
PRINT "empty name without a handler does nothing"
ONSTOP "nothere"
PRINT "not reached"
