FUNCTION early()
  TRY
    RETURN 7
  CATCH
    PRINT "not here"
  END TRY
END FUNCTION
TRY
  PRINT "outer"
  TRY
    ERROR "inner"
    PRINT "not here"
  CATCH
    PRINT "inner catch"
    ERROR "from inner catch"
  END TRY
  PRINT "not here"
CATCH
  PRINT "outer catch"
END TRY
TRY
  TRY
    PRINT "no error"
  CATCH
    PRINT "not here"
  END TRY
  ERROR "after inner"
CATCH
  PRINT "outer catch after inner ended"
END TRY
TRY
  PRINT "early"; early()
  ERROR "after RETURN out of a TRY"
CATCH
  PRINT "outer catch after RETURN"
END TRY
TRY
  FOR i = 1 TO 5
    TRY
      IF i = 3 THEN EXIT FOR
    CATCH
    END TRY
  NEXT
  PRINT "left the loop at"; i
  ERROR "after EXIT FOR out of a TRY"
CATCH
  PRINT "outer catch after EXIT FOR"
END TRY
TRY
  ERROR "first"
CATCH
  PRINT "last catch"
  ERROR "from the last catch"
END TRY
PRINT "not reached"
