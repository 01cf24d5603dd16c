PRINTER "ftp://x"
LPRINT "x"
TRY
  LPRINT END
  PRINT "not reached"
CATCH
  PRINT "caught"
END TRY
LPRINT END
PRINT "nothing pending"
