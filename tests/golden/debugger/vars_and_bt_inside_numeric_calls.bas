FUNCTION leaf(n)
  LOCAL t
  t = n * 2
  RETURN t
END FUNCTION
FUNCTION outer(n)
  RETURN leaf(n) + leaf(n + 1)
END FUNCTION
g = 1
PRINT outer(3)
PRINT "done"
