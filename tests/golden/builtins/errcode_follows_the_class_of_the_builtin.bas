USE GUI
USE GAME
USE GPIO
USE SOUND
USE NET
USE DB
USE SERIAL
SUB report(what$)
  PRINT what$; ": "; ERR$; " ="; ERRCODE
END SUB
TRY
  x = LEN(INT(5))
CATCH
  CALL report("general")
END TRY
TRY
  x = FILESIZE("a.txt")
CATCH
  CALL report("files")
END TRY
TRY
  x = EOF(1)
CATCH
  CALL report("files")
END TRY
TRY
  x = CSVREAD("a.csv", rows$)
CATCH
  CALL report("files")
END TRY
TRY
  x$ = REXXSEND$("PORT", "cmd")
CATCH
  CALL report("ARexx")
END TRY
TRY
  x$ = HTTPGET$("x")
CATCH
  CALL report("NET")
END TRY
TRY
  x = JSONSPLIT(5, "", parts$)
CATCH
  CALL report("NET")
END TRY
TRY
  x = DBNEXT(1)
CATCH
  CALL report("DB")
END TRY
TRY
  x = SERIALCOUNT(1)
CATCH
  CALL report("SERIAL")
END TRY
TRY
  x = SERIALSENDN(1, d, 1)
CATCH
  CALL report("SERIAL")
END TRY
TRY
  x = I2CREAD(1, 2)
CATCH
  CALL report("GPIO")
END TRY
TRY
  x = WINDOW("title")
CATCH
  CALL report("GUI")
END TRY
TRY
  x = DROPPED(names$)
CATCH
  CALL report("GUI")
END TRY
TRY
  x = CANVAS(10, 10)
CATCH
  CALL report("GAME")
END TRY
TRY
  x = HITANY(1, 2, 3, 4, 5, 6)
CATCH
  CALL report("GAME")
END TRY
TRY
  x = TONE(0, 10)
CATCH
  CALL report("SOUND")
END TRY
