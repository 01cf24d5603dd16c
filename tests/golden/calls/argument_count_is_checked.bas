SUB two(a, b)
  PRINT " ran with"; a; b
END SUB
SUB one_needed(a, b = 1)
  PRINT " ran with"; a; b
END SUB
TRY
  PRINT "two(1)";
  CALL two(1)
CATCH
  PRINT " refused"
END TRY
TRY
  PRINT "two(1, 2)";
  CALL two(1, 2)
CATCH
  PRINT " refused"
END TRY
TRY
  PRINT "two(1, 2, 3)";
  CALL two(1, 2, 3)
CATCH
  PRINT " refused"
END TRY
TRY
  PRINT "one_needed()";
  CALL one_needed
CATCH
  PRINT " refused"
END TRY
TRY
  PRINT "one_needed(5)";
  CALL one_needed(5)
CATCH
  PRINT " refused"
END TRY
TRY
  PRINT "one_needed(5, 6, 7)";
  CALL one_needed(5, 6, 7)
CATCH
  PRINT " refused"
END TRY
CALL two(1, 2, 3)
PRINT "not reached"
