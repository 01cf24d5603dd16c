USE SERIAL
SUB report(what$)
  PRINT what$; ": "; ERR$; " ="; ERRCODE
END SUB
DIM d(3)
' Closing what is not open does nothing.
PRINT SERIALCLOSE(1); SERIALCLOSE(99); SERIALCLOSE(-4)
TRY
  h = SERIALOPEN("COM3", 49)
CATCH
  CALL report("speed 49")
END TRY
TRY
  h = SERIALOPEN("COM3", 4000000.6)
CATCH
  CALL report("speed 4000001")
END TRY
TRY
  h = SERIALOPEN("COM3", 9600, "9N1")
CATCH
  CALL report("9 bits")
END TRY
TRY
  h = SERIALOPEN("COM3", 9600, "8X1")
CATCH
  CALL report("parity X")
END TRY
TRY
  h = SERIALOPEN("COM3", 9600, 8)
CATCH
  CALL report("format 8")
END TRY
TRY
  h = SERIALOPEN("", 9600)
CATCH
  CALL report("no name")
END TRY
TRY
  x = SERIALSEND(1, "hello")
CATCH
  CALL report("send")
END TRY
TRY
  x$ = SERIALRECEIVE$(16.6, 4)
CATCH
  CALL report("receive")
END TRY
TRY
  x$ = SERIALLINE$(0, 100)
CATCH
  CALL report("line")
END TRY
TRY
  x = SERIALCOUNT(2)
CATCH
  CALL report("count")
END TRY
TRY
  x = SERIALSENDN(1, d, -1)
CATCH
  CALL report("-1 bytes")
END TRY
TRY
  x = SERIALRECVN(1, d, 16777217)
CATCH
  CALL report("too many bytes")
END TRY
TRY
  x = SERIALSENDN(1, d, 2)
CATCH
  CALL report("sendn")
END TRY
TRY
  x = SERIALRECVN("1", d, 2)
CATCH
  CALL report("handle text")
END TRY
TRY
  x = SERIALRECVN(1, d, "2")
CATCH
  CALL report("count text")
END TRY
