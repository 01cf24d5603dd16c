a = 1: b = 2
SWAP a, b
x$ = "left": y$ = "right"
SWAP x$, y$
PRINT a; b; x$; " "; y$
SWAP a, x$
