TYPE Point
  x
  y
END TYPE
DIM p AS Point
SUB shift(q AS Point)
  q.x = q.x + 1
END SUB
FUNCTION spoiled(q AS Point)
  q.y = 100
  spoiled = q.y
END FUNCTION
p.x = 1
p.y = 2
CALL shift(p)
PRINT p.x; p.y
PRINT spoiled(p); p.y
