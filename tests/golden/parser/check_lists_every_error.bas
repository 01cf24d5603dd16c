x = )
PRINT 1
FOR i = 1 TO
  y = (
  PRINT i
NEXT
z = 1 : w = )
GOTO 10
