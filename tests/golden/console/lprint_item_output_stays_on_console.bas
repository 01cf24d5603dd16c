PRINTER "ftp://x"
FUNCTION noisy(x)
  PRINT "noisy"; x
  noisy = x
END FUNCTION
LPRINT "a"; noisy(3)
PRINT "after"
