x = 1
END
SUB s(a, b())
  LOCAL t
  t = a + b(1)
END SUB
DEF fn(q) = q * 2
EXTERNAL FUNCTION e$(n)
  RETURN STR$(n)
END FUNCTION
