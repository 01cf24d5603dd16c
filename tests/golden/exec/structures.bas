TYPE point
  x, y
END TYPE
DIM p AS point
p.x = 3
q = p
q.x = 9
PRINT p.x; q.x
DIM ps(2) AS point
ps(1).y = 4
PRINT ps(1).y
