TYPE PT
  x
  y
END TYPE
SUB show(n)
  t$ = "tab" + CHR$(9) + "q" + CHR$(34)
  PRINT n
END SUB
DIM nums(1 TO 25)
DIM p AS PT
p.x = 3
long$ = STRING$(310, "z")
CALL show(1)
CALL show(2)
PRINT "done"
