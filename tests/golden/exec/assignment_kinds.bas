a, b = 7
x += 2
x *= 5
s$ = "ab"
s$ &= "cd"
PRINT a; b; x; s$
t$ = "abcdef"
t$(2:3) = "XYZ"
PRINT t$
t$(20:22) = "!"
PRINT t$
t$(3:1) = "-"
PRINT t$
w$ = "zażółć"
w$(3:4) = "Z"
PRINT w$; w$(2:3)
