SUB finish(code)
  PRINT "stopping with"; code
  STOP code
  PRINT "not here"
END SUB
TRY
  CALL finish(2.6)
CATCH
  PRINT "TRY does not catch STOP"
END TRY
PRINT "not reached"
