' a comment line, then a blank one

a = 1 : b = 2
FOR i = 1 TO 2 : c = c + i : NEXT
PRINT a + b + c
