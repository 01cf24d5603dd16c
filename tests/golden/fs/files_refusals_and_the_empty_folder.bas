x = MKDIR("empty")
DIM n$(3)
n$(1) = "old"
PRINT FILES("empty", n$); LBOUND(n$); UBOUND(n$); "["; n$(1); "]"
TRY
  x = FILES("missing", m$)
CATCH
  PRINT ERR$; " ="; ERRCODE
END TRY
TRY
  x = FILES(5, m$)
CATCH
  PRINT ERR$
END TRY
TRY
  x = FILES("", m$, 7)
CATCH
  PRINT ERR$
END TRY
TRY
  x = FILES("", count)
CATCH
  PRINT ERR$
END TRY
