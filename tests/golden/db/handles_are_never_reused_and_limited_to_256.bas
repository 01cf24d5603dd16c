USE DB
db = DBOPEN(":memory:")
q = DBQUERY(db, "SELECT 1 UNION SELECT 2")
PRINT db; q
DBCLOSE(q)
DBCLOSE(q)
TRY
  PRINT DBNEXT(q)
CATCH
  PRINT ERR$
END TRY
q = DBQUERY(db, "SELECT 1")
q2 = DBQUERY(db, "SELECT 2")
PRINT q; q2
' Closing a database finishes its queries.
DBCLOSE(db)
DBCLOSE(db)
TRY
  n = DBNEXT(q2)
CATCH
  PRINT ERR$
END TRY
TRY
  n = DBEXEC(db, "SELECT 1")
CATCH
  PRINT ERR$
END TRY
TRY
  DBCLOSE(999)
CATCH
  PRINT ERR$; " "; ERRCODE
END TRY
TRY
  DBCLOSE(0)
CATCH
  PRINT ERR$
END TRY
' 256 handles at once; the next is refused, and a freed slot takes a new number.
DIM h(1 TO 256)
FOR i = 1 TO 256
  h(i) = DBOPEN(":memory:")
NEXT
PRINT h(1); h(256)
TRY
  extra = DBOPEN(":memory:")
CATCH
  PRINT ERR$
END TRY
TRY
  extra = DBQUERY(h(1), "SELECT 1")
CATCH
  PRINT ERR$
END TRY
DBCLOSE(h(100))
extra = DBOPEN(":memory:")
PRINT extra
TRY
  n = DBEXEC(h(100), "SELECT 1")
CATCH
  PRINT ERR$
END TRY
PRINT DBEXEC(extra, "CREATE TABLE t(x)")
