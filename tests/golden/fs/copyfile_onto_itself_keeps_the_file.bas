SUB copy(a$, b$)
  TRY
    x = COPYFILE(a$, b$)
    PRINT a$; " -> "; b$; " ="; x; FILESIZE(a$); FILESIZE(b$)
  CATCH
    PRINT ERR$; " ="; ERRCODE
  END TRY
END SUB
CALL copy("data.txt", "data.txt")
CALL copy("data.txt", "./data.txt")
CALL copy("data.txt", "sub/../data.txt")
CALL copy("data.txt", "copy.txt")
CALL copy("copy.txt", "copy.txt")
CALL copy("data.txt", "kopia-ż.txt")
CALL copy("kopia-ż.txt", "./kopia-ż.txt")
CALL copy("big.txt", "copy.txt")
CALL copy("data.txt", "sub")
CALL copy("missing.txt", "x.txt")
CALL copy("sub", "x.txt")
CALL copy("data.txt", "nowhere/x.txt")
PRINT FILEEXISTS("x.txt")
