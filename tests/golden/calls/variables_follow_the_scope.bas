' One statement, two meanings of X: the global one until LOCAL makes its own.
SUB bump(own)
  IF own THEN LOCAL x
  x = x + 1
  PRINT "x is"; x
END SUB
x = 10
CALL bump(0)
CALL bump(1)
CALL bump(0)
' The same names made local in another order, through the same statements.
SUB pair(first_a)
  IF first_a THEN
    LOCAL a
    LOCAL b
  ELSE
    LOCAL b
    LOCAL a
  END IF
  a = first_a + 1
  b = a * 10
  PRINT "a b"; a; b
END SUB
CALL pair(1)
CALL pair(0)
CALL pair(1)
PRINT "globals a b"; a; b
' A name first read inside a procedure becomes a global then.
SUB reads_new()
  total = fresh + 1
END SUB
CALL reads_new
PRINT "fresh total"; fresh; total
fresh = 5
CALL reads_new
PRINT "fresh total"; fresh; total
' Recursion: every level sees its own parameter.
FUNCTION depth_sum(n)
  IF n = 0 THEN RETURN 0
  RETURN n + depth_sum(n - 1)
END FUNCTION
PRINT "sum"; depth_sum(100)
' By-reference parameters of a SUB write the caller's variable.
SUB twice(v)
  v = v * 2
END SUB
k = 3
CALL twice(k)
CALL twice(k)
PRINT "k"; k
