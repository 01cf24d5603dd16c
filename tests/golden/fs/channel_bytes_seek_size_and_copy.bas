SUB attempt(what$)
  PRINT what$; ": "; ERR$; " ="; ERRCODE
END SUB
OPEN "bytes.bin" FOR OUTPUT AS #1
n = STRBYTES("Hello, world", b)
PRINT FILEWRITEN(1, b, n); FILEPOS(1)
PRINT FILESEEK(1, 100); FILEPOS(1)
PRINT FILESEEK(1, 0); FILEPOS(1)
x = STRBYTES("J", j)
PRINT FILEWRITEN(1, j, 1); FILEPOS(1)
PRINT SETFILESIZE(1, 5); FILEPOS(1); LOF(1)
PRINT FILESEEK(1, 100); SETFILESIZE(1, 0); FILEPOS(1); LOF(1)
x = FILEWRITEN(1, b, n)
CLOSE #1
PRINT FILESIZE("bytes.bin")
OPEN "bytes.bin" FOR INPUT AS #2
PRINT FILEREADN(2, r, 5); BYTES$(r, 5); FILEPOS(2)
PRINT FILEREADN(2, r, 100); UBOUND(r); BYTES$(r, 7)
PRINT FILEREADN(2, r, 10); UBOUND(r)
PRINT FILESEEK(2, 7); FILEREADN(2, r, 5); BYTES$(r, 5)
OPEN "copy.bin" FOR OUTPUT AS #3
PRINT FILESEEK(2, 0); FILECOPYN(2, 3, 5); FILECOPYN(2, 3, 1000); FILECOPYN(2, 3, 10)
CLOSE #3
PRINT FILESIZE("copy.bin")
TRY
  x = FILESEEK(2, 2.5)
CATCH
  CALL attempt("seek 2.5")
END TRY
TRY
  x = FILESEEK(2, -1)
CATCH
  CALL attempt("seek -1")
END TRY
TRY
  x = SETFILESIZE(2, 0)
CATCH
  CALL attempt("size of input")
END TRY
TRY
  x = FILECOPYN(2, 2, 1)
CATCH
  CALL attempt("copy to itself")
END TRY
TRY
  x = FILECOPYN(2, 4, 1)
CATCH
  CALL attempt("copy to closed")
END TRY
TRY
  x = FILEWRITEN(2, b, 1)
CATCH
  CALL attempt("write input")
END TRY
TRY
  x = FILEREADN(2, r, 16777217)
CATCH
  CALL attempt("read too many")
END TRY
TRY
  x = FILEREADN("2", r, 1)
CATCH
  CALL attempt("channel text")
END TRY
CLOSE #2
OPEN "rows.csv" FOR INPUT AS #1
DIM f$(1 TO 1)
f$(1) = "kept"
DO
  n = CSVREAD(1, f$)
  IF n = 0 THEN EXIT DO
  PRINT n;
  FOR i = 1 TO n
    PRINT " <"; f$(i); ">";
  NEXT
  PRINT
LOOP
PRINT f$(1)
CLOSE #1
