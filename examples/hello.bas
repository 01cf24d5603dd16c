' The first program: a greeting and a small table of squares.
PRINT "Hello from quorlin!"
FOR i = 1 TO 5
  PRINT i; "squared is"; i * i
NEXT i
END
