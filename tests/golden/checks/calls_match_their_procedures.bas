SUB s(a)
  PRINT a
END SUB
FUNCTION f(a, b = 2)
  f = a + b
END FUNCTION
CALL f(1)
x = s(1)
x = s
CALL nothere
y = nowhere(1)
z = f(1, 2, 3)
z = f()
CALL s(1, 2)
PRINT LEN("a", "b")
z = f(1) + f(1, 2)
CALL s(1)
DIM arr(3)
arr(1) = 2
PRINT arr(1)
