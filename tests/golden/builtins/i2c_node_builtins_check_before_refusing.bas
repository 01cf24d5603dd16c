USE GPIO
SUB try_send(address, count)
  TRY
    x = I2CSENDN(address, bytes, count)
  CATCH
    PRINT "send"; address; count; ": "; ERR$; ERRCODE
  END TRY
END SUB
DIM bytes(3)
CALL try_send(300, 1)
CALL try_send(-1, 1)
CALL try_send(1, 0)
CALL try_send(1, 256)
CALL try_send(300, 0)
CALL try_send(1, 2)
CALL try_send(255.4, 3.6)
CALL try_send(255.6, 1)
CALL try_send(1, 0.4)
CALL try_send(1, 5)
TRY
  x = I2CSENDN("a", bytes, 1)
CATCH
  PRINT ERR$
END TRY
TRY
  x = I2CRECVN(1, bytes, "x")
CATCH
  PRINT ERR$
END TRY
TRY
  x = I2CSENDN(1, nothing, 1)
CATCH
  PRINT ERR$
END TRY
TRY
  x = I2CRECVN(1, received, 4)
CATCH
  PRINT ERR$
END TRY
TRY
  REM I2CRECVN with two arguments is refused before the run
CATCH
  PRINT ERR$
END TRY
