' SELECT CASE dispatch over single values, lists, ranges, IS and ELSE.
s = 0
FOR i = 1 TO 30000000
  SELECT CASE i MOD 10
    CASE 0
      s = s + 1
    CASE 1, 2
      s = s + 3
    CASE 3 TO 5
      s = s + 5
    CASE IS >= 8
      s = s + 7
    CASE ELSE
      s = s - 2
  END SELECT
NEXT i
PRINT "result"; s
