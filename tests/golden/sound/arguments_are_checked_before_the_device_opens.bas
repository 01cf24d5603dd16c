USE SOUND
SUB report(what$)
  PRINT what$; ": "; ERR$; " ="; ERRCODE
END SUB
' Nothing has sounded yet: asking is answered without a device.
PRINT SOUNDPLAYING(); SOUNDPLAYING(8); STOPSOUND(); STOPSOUND(3); SETVOLUME(0); SETVOLUME(100.4)
TRY
  x = STOPSOUND(9)
CATCH
  CALL report("channel 9")
END TRY
TRY
  x = SOUNDPLAYING(-1)
CATCH
  CALL report("channel -1")
END TRY
TRY
  x = SETVOLUME(101)
CATCH
  CALL report("volume 101")
END TRY
TRY
  x = SETVOLUME(-0.6)
CATCH
  CALL report("volume -1")
END TRY
TRY
  x = TONE(0, 100)
CATCH
  CALL report("0 Hz")
END TRY
TRY
  x = TONE(20000.6, 100)
CATCH
  CALL report("20001 Hz")
END TRY
TRY
  x = TONE(440, -1)
CATCH
  CALL report("-1 ms")
END TRY
TRY
  x = TONE(440, 100, 50, "Organ")
CATCH
  CALL report("organ")
END TRY
TRY
  x = TONE(440, 100, 50, "")
CATCH
  CALL report("no wave")
END TRY
TRY
  x = TONE(440, 100, 50, 2)
CATCH
  CALL report("wave 2")
END TRY
TRY
  x = PLAYSAMPLE(1)
CATCH
  CALL report("handle 1")
END TRY
TRY
  x = PLAYSAMPLE(0, 50)
CATCH
  CALL report("handle 0")
END TRY
TRY
  x = LOADSAMPLE("no such sound.wav")
CATCH
  CALL report("missing file")
END TRY
TRY
  x = PLAYSAMPLE("no such sound.wav", 50, 1)
CATCH
  CALL report("missing path")
END TRY
TRY
  x = LOADSAMPLE(5)
CATCH
  CALL report("number")
END TRY
