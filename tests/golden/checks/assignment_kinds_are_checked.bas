TYPE point
  x, y
END TYPE
n = "text"
s$ = 5
s$ = "abc"
s$(1:1) = 7
DIM p AS point
t$ = p
m = p
FUNCTION f$(a)
  f$ = a + 1
END FUNCTION
x = f$(1)
DIM q AS point
q = n
PRINT q + 1
PRINT p + 1
