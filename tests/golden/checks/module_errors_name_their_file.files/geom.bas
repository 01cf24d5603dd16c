MODULE geom
PUBLIC twice
count = "none"
LOCAL spare
FUNCTION twice(n)
  twice = n * 2 + "x"
  EXIT FOR
END FUNCTION
END MODULE
