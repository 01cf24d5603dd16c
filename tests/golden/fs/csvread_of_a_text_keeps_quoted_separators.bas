q$ = CHR$(34)
DIM r$(1 TO 9)
DIM t$(1 TO 8)
t$(1) = "a,b,c"
t$(2) = q$ + "x,y" + q$ + ",z"
t$(3) = q$ + "say " + q$ + q$ + "hi" + q$ + q$ + q$
t$(4) = "mid" + q$ + "dle,end,"
t$(5) = ""
t$(6) = q$ + "ab" + q$ + "cd,e"
t$(7) = "one" + CHR$(10) + "two"
t$(8) = "last" + CHR$(13) + CHR$(10)
FOR i = 1 TO 8
  n = CSVREAD(t$(i), r$)
  PRINT n; LBOUND(r$); ":";
  FOR j = 1 TO n
    PRINT " <"; r$(j); ">";
  NEXT
  PRINT
NEXT
n = CSVREAD("a;b,c", r$, ";")
PRINT n; r$(1); " "; r$(2)
TRY
  n = CSVREAD("a", r$, ";;")
CATCH
  PRINT ERR$
END TRY
TRY
  n = CSVREAD("a", count)
CATCH
  PRINT ERR$
END TRY
