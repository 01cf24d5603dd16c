DO
  FOR i = 1 TO 5
    IF i = 3 THEN EXIT DO
  NEXT
LOOP
PRINT i
FOR i = 1 TO 3
  DO
    EXIT FOR
  LOOP
  PRINT "not here"
NEXT
PRINT i
n = 0
DO WHILE n < 3
  n = n + 1
LOOP
DO
  n = n + 1
LOOP UNTIL n >= 10
PRINT n
