USE DB
db = DBOPEN(":memory:")
n = DBEXEC(db, "CREATE TABLE t(a, b, c)")
FUNCTION looked_up$(k)
  q = DBQUERY(db, "SELECT 'value ' || ?", k)
  n = DBNEXT(q)
  looked_up$ = DBVALUE$(q, 1)
END FUNCTION
FUNCTION closes(h)
  DBCLOSE(h)
  closes = 1
END FUNCTION
' Each call keeps its own values while another DB call runs inside an argument.
PRINT DBEXEC(db, "INSERT INTO t VALUES (?, ?, ?)", "first text", looked_up$(2), "third text")
q = DBQUERY(db, "SELECT * FROM t")
IF DBNEXT(q) THEN PRINT DBROW$(q, "|")
' Arguments are evaluated before the handle is looked up.
TRY
  PRINT DBEXEC(db, "INSERT INTO t VALUES (?, ?, ?)", 1, 2, closes(db))
CATCH
  PRINT ERR$
END TRY
db2 = DBOPEN(":memory:")
q = DBQUERY(db2, "SELECT 1 UNION SELECT 2")
n = DBNEXT(q)
TRY
  PRINT DBVALUE(q, closes(q))
CATCH
  PRINT ERR$
END TRY
