TYPE point
  x, y
END TYPE
DIM p AS point
p.x = 1
DIM parts$(0)
n = SPLIT("a,b", parts$)
PRINT n; parts$(1); parts$(2)
SUB grow(v)
  v = v + 1
END SUB
CALL grow(k)
PRINT k
FOR i = 1 TO 2
  IF i = 2 THEN EXIT FOR
  PRINT i; p.x + i
NEXT
FUNCTION half(a)
  half = a / 2
END FUNCTION
PRINT half(4); STR$(3) + "!"; LEN(STR$(10))
q = p
PRINT q.x
