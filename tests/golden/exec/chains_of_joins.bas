' Chains of + and & in any expression: each step keeps its own rule (numbers add,
' texts join, & refuses numbers), the operands run left to right, and the first step
' that fails stops the chain before the operands after it run.
a$ = "a"
b$ = "b"
PRINT a$ + b$ + "c" + a$ & b$ & "!"
PRINT LEN(a$ + b$ + a$ + b$ + a$); " "; UCASE$(a$ & b$ & a$)
n = 2
PRINT n + 3 + 4 + twice(5) + 1
PRINT "[" + STR$(n + 1 + 1) + "]" + "" + "" + "."
e$ = "" + "" + ""
PRINT "["; e$; "]"; LEN(e$)
x$ = tell$("1") + tell$("2") & tell$("3") + tell$("4")
PRINT x$
TRY
  y$ = tell$("p") + tell$("q") + LEN(a$) + tell$("never")
CATCH
  PRINT ERR$
END TRY
TRY
  y$ = tell$("r") & tell$("s") & twice(1) & tell$("never")
CATCH
  PRINT ERR$
END TRY
TRY
  y = twice(1) + twice(2) + tell$("t") + twice(3)
CATCH
  PRINT ERR$
END TRY
TYPE pair
  a, b
END TYPE
TYPE holder
  p AS pair
END TYPE
DIM h AS holder
TRY
  y$ = a$ + b$ + h.p + tell$("never")
CATCH
  PRINT ERR$
END TRY
TRY
  y = twice(1) + 1E308 + 1E308 + twice(2)
CATCH
  PRINT ERR$
END TRY
PRINT "y$ is still ["; y$; "]"
DIM parts$(4)
FOR i = 1 TO 4
  parts$(i) = CHR$(64 + i)
NEXT i
PRINT parts$(1) + parts$(2) + parts$(3) + parts$(4) + parts$(1)
END

FUNCTION twice(v)
  twice = v * 2
END FUNCTION

FUNCTION tell$(t$)
  PRINT "<"; t$; ">";
  tell$ = t$
END FUNCTION
