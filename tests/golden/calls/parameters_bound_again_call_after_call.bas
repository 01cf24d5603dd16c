' The same procedure called again and again with every kind of argument: each call
' binds its own parameters, whatever the call before it bound.
SUB setv(v)
  v = v + 1
END SUB
k = 5
CALL setv(k)
CALL setv(k + 0)
CALL setv(k)
PRINT "by reference, by value, by reference:"; k
DIM a(1 TO 3)
TYPE PT
  x
END TYPE
DIM p AS PT
CALL setv(a(2))
CALL setv(p.x)
CALL setv(7)
CALL setv(a(2))
PRINT "element and field:"; a(2); p.x
SUB fill(arr(), n)
  arr(1) = n
END SUB
DIM b(1 TO 2)
CALL fill(a, 10)
CALL fill(b, 20)
PRINT "arrays:"; a(1); b(1)
SUB words(t$, n = 2)
  PRINT "words ["; t$; "]"; n
  t$ = t$ + "!"
END SUB
w$ = "hi"
CALL words(w$, 1)
CALL words("there")
CALL words(w$, 3)
CALL words("")
PRINT "w$ "; w$
FUNCTION twice(n)
  IF n > 0 THEN LOCAL extra
  extra = extra + n
  RETURN n * 2
END FUNCTION
PRINT "local made once:"; twice(1); twice(0); twice(2); twice(0); "global extra"; extra
SUB show(n)
  PRINT "n ="; n
END SUB
CALL show(1)
CALL show(twice(4))
x$ = "text"
TRY
  CALL show(x$)
CATCH
  PRINT "error"; ERRLINE; " "; ERR$
END TRY
CALL show(3)
