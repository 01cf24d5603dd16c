FUNCTION up(a, b)
  up = a - b
END FUNCTION
FUNCTION down(a, b)
  down = b - a
END FUNCTION
FUNCTION bylength(a$, b$)
  bylength = LEN(a$) - LEN(b$)
END FUNCTION
FUNCTION bykey(a, b)
  bykey = key(a) - key(b)
END FUNCTION
FUNCTION seen(a, b)
  PRINT " ("; a; ","; b; ")";
  seen = a - b
END FUNCTION
FUNCTION name$(a, b)
  name$ = "x"
END FUNCTION
SUB proc(a, b)
END SUB
SUB show(label$, a())
  PRINT label$;
  FOR i = LBOUND(a) TO UBOUND(a)
    PRINT a(i);
  NEXT
  PRINT
END SUB
DIM a() = {4, 1, 3, 5, 2}
SORT(a, "up")
CALL show("up:", a)
SORT(a, "UP")
CALL show("again:", a)
SORT(a, "down")
CALL show("down:", a)
SORT(a, "up")
DIM w$() = {"ccc", "a", "bb", "dd", "e", "fff"}
SORT(w$, "bylength")
PRINT "by length:";
FOR i = 0 TO 5
  PRINT " "; w$(i);
NEXT
PRINT
' records 1..8 with keys; equal keys keep their first order
DIM key(1 TO 8)
DIM nm$(1 TO 8)
DIM rows(1 TO 8)
DATA 3, "ann", 1, "bob", 3, "cat", 2, "dan", 1, "eve", 3, "fay", 2, "gus", 1, "hal"
FOR i = 1 TO 8
  READ key(i), nm$(i)
  rows(i) = i
NEXT
SORT(rows, "bykey")
PRINT "stable:";
FOR i = 1 TO 8
  PRINT " "; nm$(rows(i)); key(rows(i));
NEXT
PRINT
DIM pair() = {2, 1}
PRINT "calls b first:";
SORT(pair, "seen")
PRINT
CALL show("pair:", pair)
TRY
  SORT(a, "nosuch")
CATCH
  PRINT ERR$
END TRY
TRY
  SORT(a, "proc")
CATCH
  PRINT ERR$
END TRY
TRY
  SORT(a, "name$")
CATCH
  PRINT ERR$
END TRY
DIM empty() = {}
TRY
  SORT(empty, "nosuch")
CATCH
  PRINT ERR$
END TRY
DIM g(2, 2)
TRY
  SORT(g)
CATCH
  PRINT ERR$
END TRY
TRY
  SORT(nothing)
CATCH
  PRINT ERR$
END TRY
TYPE pt
  x
END TYPE
DIM pts(1 TO 2) AS pt
TRY
  SORT(pts)
CATCH
  PRINT ERR$
END TRY
DIM one AS pt
TRY
  SORT(a, one)
CATCH
  PRINT ERR$
END TRY
CALL show("unchanged:", a)
REM SORT with a third argument is refused before the run
