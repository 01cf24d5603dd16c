FUNCTION twice(a)
  twice = a * 2
END FUNCTION
f$ = "twice"
CALL f$, 1
