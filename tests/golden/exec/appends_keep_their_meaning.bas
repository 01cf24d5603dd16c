' Appending to a string in place must mean exactly what the full assignment means:
' copies keep their text, references see the change, a failed append changes nothing,
' and a piece that runs program code sees and leaves the target as the full way does.
s$ = "abc"
t$ = s$
s$ = s$ + "d"
PRINT s$; " "; t$
FOR i = 1 TO 5
  s$ = s$ + CHR$(48 + i)
  IF i = 3 THEN u$ = s$
NEXT i
s$ = s$ & "!"
PRINT s$; " "; u$; " "; t$
s$ += "+"
s$ &= "&"
PRINT s$; LEN(s$)

' The variable added to itself, and in a chain with itself.
d$ = "ab"
FOR i = 1 TO 3
  d$ = d$ + d$
NEXT i
PRINT d$; LEN(d$)
d$ = "xy"
d$ = d$ + "-" + d$ + "-" + d$
PRINT d$

' A name first met in an append is made empty; so is a piece never set before.
n$ = n$ + "new" + later$
PRINT "["; n$; "]["; later$; "]"

' Empty pieces leave the text alone; an empty text grows from nothing.
e$ = ""
e$ = e$ + ""
PRINT "["; e$; "]"; LEN(e$)
e$ = e$ + "" + "q" + ""
PRINT "["; e$; "]"; LEN(e$)

' A piece that is not a string raises, and the target keeps its text, also when the
' pieces before it were strings.
TYPE pair
  a, b, s$
END TYPE
TYPE outer
  inner AS pair
END TYPE
DIM pr AS pair
DIM o AS outer
pr.a = 5
k$ = "keep"
TRY
  k$ = k$ + pr.a
CATCH
  PRINT ERR$
END TRY
TRY
  k$ = k$ + "a" + "b" + LEN(k$)
CATCH
  PRINT ERR$
END TRY
TRY
  k$ = k$ & "a" & pr.a
CATCH
  PRINT ERR$
END TRY
TRY
  k$ = k$ + "a" + o.inner
CATCH
  PRINT ERR$
END TRY
TRY
  k$ = k$ + "a" + MID$(k$, 1, pr.s$)
CATCH
  PRINT ERR$
END TRY
PRINT k$; LEN(k$)

' A FUNCTION in the chain runs program code: it sees the target as it was, and its own
' change to the target is replaced by the whole result.
w$ = "ab"
w$ = w$ + peek$() + "|"
PRINT w$
w$ = w$ + "<" + change$() + ">"
PRINT w$

' A number variable is not a string target.
x = 1
pr.s$ = "a"
TRY
  x = x + pr.s$
CATCH
  PRINT ERR$
END TRY
PRINT x

' More than one target takes the full way and each gets the text.
later$ = "set later"
m1$ = "m"
m1$, m2$ = m1$ + "n"
PRINT m1$; " "; m2$
END

FUNCTION peek$()
  peek$ = "(" + w$ + ")"
END FUNCTION

FUNCTION change$()
  w$ = "gone"
  change$ = "c"
END FUNCTION
