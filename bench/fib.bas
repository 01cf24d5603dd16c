' Recursive calls: argument passing, IF and RETURN.
FUNCTION fib(n)
  IF n < 2 THEN RETURN n
  RETURN fib(n - 1) + fib(n - 2)
END FUNCTION

PRINT "result"; fib(35)
