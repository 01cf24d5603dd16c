SUB show(t$, n = 1)
  PRINT t$; n
END SUB
FUNCTION twice(a)
  twice = a * 2
END FUNCTION
which$ = "show"
CALL which$, "lower-case name found"
CALL "SHOW", "literal name", 2
CALL "sh" + "ow", "built name"
TRY
  CALL "", 1
CATCH
  PRINT "empty name refused"
END TRY
TRY
  CALL "twice", 1
CATCH
  PRINT "FUNCTION refused"
END TRY
TRY
  CALL "ab" < "b"
CATCH
  PRINT "number refused"
END TRY
CALL "nothere", 1
