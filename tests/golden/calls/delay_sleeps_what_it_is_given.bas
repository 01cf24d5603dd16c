SUB cleanup
  PRINT "not here"
END SUB
t = MILLIS
DELAY(0)
PRINT "zero returns at once:"; MILLIS - t < 1000
t = MILLIS
DELAY(60)
e = MILLIS - t
PRINT "60 ms slept:"; e >= 59; e < 10000
ONSTOP "cleanup"
t = MILLIS
DELAY(120)
e = MILLIS - t
PRINT "120 ms in slices:"; e >= 119; e < 10000
DELAY(-5)
