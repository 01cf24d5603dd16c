SUB inner(d)
  PRINT 10 / d
END SUB
TRY
  PRINT 1 / 0
CATCH
  PRINT "caught"
END TRY
CALL inner(0)
