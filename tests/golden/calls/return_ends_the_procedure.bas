FUNCTION sign$(n)
  IF n < 0 THEN RETURN "minus"
  IF n = 0 THEN RETURN "zero"
  sign$ = "plus"
END FUNCTION
FUNCTION untouched(n)
  RETURN
END FUNCTION
FUNCTION blank$()
END FUNCTION
SUB report(n)
  IF n > 0 THEN RETURN
  PRINT "not positive:"; n
  EXIT SUB
  PRINT "not here"
END SUB
DEF square(v) = v * v
DEF tag$(t$) = "[" + t$ + "]"
PRINT sign$(-3); " "; sign$(0); " "; sign$(8)
PRINT untouched(5); "<"; blank$(); ">"
CALL report(1)
CALL report(-1)
PRINT square(7); tag$("x")
