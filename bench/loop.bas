' Numeric FOR loop: arithmetic, MOD and assignment to a global.
s = 0
FOR i = 1 TO 60000000
  s = s + (i * 2) MOD 7
NEXT i
PRINT "result"; s
