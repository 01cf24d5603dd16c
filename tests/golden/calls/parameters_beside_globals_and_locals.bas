' Parameters read as plain steps: beside a global of the same name, with a LOCAL added
' after them, and through references in recursion.
x = 100
FUNCTION f(x)
  IF x < 1 THEN RETURN x
  LOCAL y
  y = x * 2
  RETURN f(x - 1) + y
END FUNCTION
PRINT "f"; f(3); "x"; x
SUB twice(v)
  v = v * 2
  IF v < 10 THEN CALL twice(v)
END SUB
k = 1
CALL twice(k)
PRINT "k"; k
FUNCTION pick(a, b, c)
  IF c > 0 THEN RETURN b
  RETURN a
END FUNCTION
PRINT "pick"; pick(1, 2, 3); pick(1, 2, 0)
