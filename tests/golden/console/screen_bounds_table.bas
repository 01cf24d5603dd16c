SUB try_locate(row, column)
  TRY
    LOCATE row, column
    PRINT " ok"
  CATCH
    PRINT "refused"; row; column
  END TRY
END SUB
SUB try_color(c)
  TRY
    COLOR c
    PRINT " ok"
  CATCH
    PRINT "refused"; c
  END TRY
END SUB
try_locate(5, 0)
try_locate(0.4, 1)
try_locate(0.5, 1)
try_locate(1, -3)
try_color(-1)
try_color(-0.5)
try_color(15.4)
try_color(15.5)
try_color(16)
TRY
  CLS 16
CATCH
  PRINT "CLS refused"
END TRY
