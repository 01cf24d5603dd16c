deepest = 0
SUB dive(n, limit)
  deepest = n
  IF n < limit THEN CALL dive(n + 1, limit)
END SUB
FUNCTION depth(n)
  IF n = 0 THEN RETURN 0
  RETURN 1 + depth(n - 1)
END FUNCTION
CALL dive(1, 1000)
PRINT "SUB reached"; deepest
PRINT "FUNCTION reached"; depth(999) + 1
CALL dive(1, 1001)
PRINT "not reached"
