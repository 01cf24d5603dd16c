TYPE Point
  x
END TYPE
DIM a(3)
DIM p AS Point
SUB bump(n)
  n = n + 10
END SUB
SUB bump_twice(m)
  CALL bump(m)
  CALL bump(m)
END SUB
SUB rename(t$)
  t$ = t$ + "!"
END SUB
FUNCTION fbump(n)
  n = n + 10
  fbump = n
END FUNCTION
SUB fill(arr())
  arr(1) = 99
END SUB
v = 1
CALL bump(v)
PRINT "variable"; v
CALL bump(v + 0)
PRINT "expression"; v
a(2) = 5
CALL bump(a(2))
PRINT "element"; a(2)
p.x = 7
CALL bump(p.x)
PRINT "field"; p.x
PRINT "function"; fbump(v); v
bump(v)
PRINT "bare call"; v
CALL bump_twice(v)
PRINT "passed on"; v
s$ = "hi"
CALL rename(s$)
PRINT s$
CALL bump(fresh)
PRINT "new name"; fresh
CALL fill(a)
PRINT "array"; a(1)
