SUB try_mkdir(p$)
  TRY
    x = MKDIR(p$)
    PRINT "MKDIR "; p$; " ="; x
  CATCH
    PRINT ERR$
  END TRY
END SUB
SUB try_rmdir(p$)
  TRY
    x = RMDIR(p$)
    PRINT "RMDIR "; p$; " ="; x
  CATCH
    PRINT ERR$
  END TRY
END SUB
SUB try_chdir(p$)
  TRY
    x = CHDIR(p$)
    PRINT "CHDIR "; p$; " ="; x
  CATCH
    PRINT ERR$
  END TRY
END SUB
CALL try_mkdir("made")
PRINT ISFOLDER("made"); FILEEXISTS("made")
CALL try_mkdir("made")
CALL try_mkdir("plain.txt")
CALL try_mkdir("nowhere/deeper")
CALL try_chdir("made")
PRINT RIGHT$(CURDIR$, 5)
PRINT INSTR(CURDIR$, CHR$(92))
CALL try_mkdir("inner")
CALL try_chdir("..")
PRINT RIGHT$(CURDIR$, 5) <> "/made"
CALL try_rmdir("made")
CALL try_rmdir("made/inner")
CALL try_rmdir("made")
PRINT ISFOLDER("made")
CALL try_rmdir("made")
CALL try_rmdir("plain.txt")
CALL try_chdir("plain.txt")
CALL try_chdir("missing")
CALL try_mkdir("żółw")
CALL try_chdir("żółw")
PRINT RIGHT$(CURDIR$, 5)
CALL try_chdir("..")
PRINT ISFOLDER("żółw")
CALL try_rmdir("żółw")
PRINT ISFOLDER("żółw")
