x = 1
FOR i = 1 TO 3
  x = x + i

PRINT x
