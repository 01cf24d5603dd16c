SUB s(a, b = a * 2)
  PRINT a; b
END SUB
SUB label(t$, sep$ = ": ", tail$ = sep$ + t$)
  PRINT t$; sep$; tail$
END SUB
FUNCTION scaled(x, factor = 10)
  scaled = x * factor
END FUNCTION
b = 100
CALL s(3)
CALL s(3, 1)
PRINT "caller's b"; b
CALL label("x")
CALL label("x", "-")
CALL label("x", "-", "end")
PRINT scaled(4); scaled(4, 2)
