calls = 0
FUNCTION failing(a$, b$)
  calls = calls + 1
  IF calls = limit THEN ERROR "compare failed at call " + STR$(calls)
  failing = 0
  IF a$ < b$ THEN failing = -1
  IF a$ > b$ THEN failing = 1
END FUNCTION
FUNCTION numeric(a, b)
  calls = calls + 1
  IF calls = limit THEN ERROR "numeric compare failed"
  numeric = a - b
END FUNCTION
SUB show(label$, a$())
  PRINT label$; SIZE(a$); ":";
  FOR i = LBOUND(a$) TO UBOUND(a$)
    PRINT " "; a$(i);
  NEXT
  PRINT
END SUB
DIM w$() = {"pear", "fig", "apple", "kiwi", "date", "lime", "plum", "", "banana"}
DIM limits() = {1, 9, 17, 21, 22}
FOR k = 0 TO 4
  limit = limits(k)
  calls = 0
  TRY
    SORT(w$, "failing")
    PRINT "no error after"; calls; "calls"
  CATCH
    PRINT ERR$
  END TRY
  CALL show("after:", w$)
NEXT
limit = 0
calls = 0
SORT(w$, "failing")
CALL show("sorted:", w$)
DIM n() = {5, 3, 9, 1, 7, 2}
limit = 4
calls = 0
TRY
  SORT(n, "numeric")
CATCH
  PRINT ERR$
END TRY
PRINT "numbers:";
FOR i = 0 TO 5
  PRINT n(i);
NEXT
PRINT
limit = 0
SORT(n, "numeric")
PRINT "numbers sorted:";
FOR i = 0 TO 5
  PRINT n(i);
NEXT
PRINT
