DIM a(3)
a(2) = 5
DIM a(3)
PRINT a(2)
DIM b(1 TO 10)
FOR i = 1 TO 10: b(i) = i * i: NEXT
REDIM PRESERVE b(20)
PRINT b(1); b(10); b(20)
DIM m(2, 2)
m(1, 2) = 7
REDIM m(3, 3)
PRINT m(1, 2)
DIM t$() = {"x", "y"}
PRINT t$(0); t$(1)
REDIM PRESERVE m(5)
