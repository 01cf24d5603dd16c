TYPE point
  x, y
END TYPE
DIM p AS point
p.x = 1
PRINT "x is"; p.x
PRINT "before "; p; "after"
PRINT "not reached"
