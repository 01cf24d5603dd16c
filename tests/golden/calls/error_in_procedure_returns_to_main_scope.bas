x = 1
deepest = 0
v = 0
r = 5
SUB dive_then_fail(n)
  deepest = n
  IF n = 500 THEN ERROR "deep"
  CALL dive_then_fail(n + 1)
END SUB
SUB dive(n)
  deepest = n
  IF n < 1000 THEN CALL dive(n + 1)
END SUB
SUB change_then_fail(n)
  n = 42
  ERROR "after the change"
END SUB
FUNCTION failing(a)
  ERROR "in a FUNCTION"
END FUNCTION
TRY
  CALL fails(5)
CATCH
  PRINT "main sees x"; x; "and y"; y
END TRY
TRY
  CALL dive_then_fail(1)
CATCH
  PRINT "failed at"; deepest
END TRY
CALL dive(1)
PRINT "depth back to 0, dived to"; deepest
CALL keeper(4)
TRY
  CALL change_then_fail(v)
CATCH
  PRINT "change made before the error stays"; v
END TRY
TRY
  r = 1 + failing(2)
CATCH
  PRINT "target untouched"; r
END TRY
END
EXTERNAL SUB fails(n)
  x = n
  y = 2
  ERROR "in an EXTERNAL SUB"
END SUB
EXTERNAL SUB keeper(k)
  kept = k * 2
  TRY
    CALL fails(3)
  CATCH
    PRINT "keeper still sees"; k; kept
  END TRY
END SUB
