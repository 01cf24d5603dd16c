SUB show(label$, parts$(), n)
  PRINT label$; n; " [";
  FOR i = 1 TO n
    IF i > 1 THEN PRINT "|";
    PRINT parts$(i);
  NEXT
  PRINT "]"
END SUB
n = SPLIT("a,b,,c", p$)
CALL show("a,b,,c", p$, n)
n = SPLIT("", p$)
CALL show("empty text", p$, n)
n = SPLIT(",", p$)
CALL show("one comma", p$, n)
n = SPLIT("x, y,z", p$, ", ")
CALL show("comma-blank", p$, n)
n = SPLIT("aaaa", p$, "aa")
CALL show("no overlap", p$, n)
n = SPLIT("1;2;3;", p$, ";")
CALL show("trailing separator", p$, n)
PRINT "lbound"; LBOUND(p$)
DIM l() = {1, 2, 3}
l(1) = 0
PRINT JOIN$(l, "-")
DIM m$() = {"1", "", "3"}
PRINT "["; JOIN$(m$, "-"); "]"
PRINT "["; JOIN$(m$); "]"
PRINT "["; JOIN$(m$, " + "); "]"
DIM f() = {1.5, -2, 1000000}
PRINT JOIN$(f, ";")
DIM none$() = {}
PRINT "["; JOIN$(none$, "-"); "]"
DIM one$() = {"only"}
PRINT "["; JOIN$(one$, "-"); "]"
TRY
  n = SPLIT("a,b", p$, "")
CATCH
  PRINT ERR$
END TRY
TRY
  n = SPLIT("a,b", p$, 1)
CATCH
  PRINT ERR$
END TRY
TRY
  n = SPLIT(12, p$)
CATCH
  PRINT ERR$
END TRY
TRY
  n = SPLIT("a", numbers)
CATCH
  PRINT ERR$
END TRY
TRY
  PRINT JOIN$(missing$)
CATCH
  PRINT ERR$
END TRY
DIM grid$(2, 2)
TRY
  PRINT JOIN$(grid$)
CATCH
  PRINT ERR$
END TRY
TRY
  PRINT JOIN$(m$, "")
CATCH
  PRINT ERR$
END TRY
TYPE pt
  x
END TYPE
DIM pts(1 TO 2) AS pt
TRY
  PRINT JOIN$(pts)
CATCH
  PRINT ERR$
END TRY
PRINT "kept:"; JOIN$(p$, "/")
