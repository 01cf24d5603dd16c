DIM t$(1 TO 4)
t$(1) = "Hi" : t$(2) = "żółw" : t$(3) = CHR$(1) + CHR$(255) : t$(4) = "a" + CHR$(13) + CHR$(10)
FOR i = 1 TO 4
  n = STRBYTES(t$(i), b)
  PRINT n; LBOUND(b); UBOUND(b);
  FOR j = 1 TO n
    PRINT b(j);
  NEXT
  PRINT BYTES$(b, n) = t$(i)
NEXT
DIM keep(1 TO 2)
keep(1) = 7 : keep(2) = 8
PRINT STRBYTES("", keep); keep(1); keep(2)
DIM h(1 TO 2)
h(1) = 72 : h(2) = 105
PRINT BYTES$(h, 2); "|"; BYTES$(h, 1); "|"; BYTES$(h, 0); "|"
h(1) = 0
TRY
  PRINT BYTES$(h, 2)
CATCH
  PRINT ERR$
END TRY
h(1) = 72 : h(2) = 0
TRY
  PRINT BYTES$(h, 2)
CATCH
  PRINT ERR$
END TRY
h(2) = 256
TRY
  PRINT BYTES$(h, 2)
CATCH
  PRINT ERR$
END TRY
TRY
  PRINT BYTES$(h, 3)
CATCH
  PRINT ERR$
END TRY
TRY
  PRINT BYTES$(h, "2")
CATCH
  PRINT ERR$
END TRY
TRY
  PRINT STRBYTES(65, h)
CATCH
  PRINT ERR$
END TRY
