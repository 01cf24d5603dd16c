USE DB
db = DBOPEN(":memory:")
PRINT DBEXEC(db, "")
PRINT DBEXEC(db, "  -- only a comment" + CHR$(10))
PRINT DBEXEC(db, "CREATE TABLE t(a, b); CREATE TABLE u(c);")
PRINT DBEXEC(db, "INSERT INTO t VALUES (?, ?); INSERT INTO u VALUES (?)", 1, 2, 3)
q = DBQUERY(db, "SELECT (SELECT group_concat(a || '/' || b) FROM t), (SELECT group_concat(c) FROM u)")
IF DBNEXT(q) THEN PRINT DBROW$(q)
' Four values for three parameters: both statements run, then the count is wrong.
TRY
  PRINT DBEXEC(db, "INSERT INTO t VALUES (?, ?); INSERT INTO u VALUES (?)", 4, 5, 6, 7)
CATCH
  PRINT ERR$
END TRY
PRINT DBFIELDS(DBQUERY(db, "SELECT 1, 2, 3"))
q = DBQUERY(db, "SELECT count(*) FROM t")
IF DBNEXT(q) THEN PRINT "rows in t:"; DBVALUE(q, 1)
' Too few values: the statement that lacks them does not run.
TRY
  PRINT DBEXEC(db, "INSERT INTO u VALUES (?); INSERT INTO t VALUES (?, ?)", 8, 9)
CATCH
  PRINT ERR$
END TRY
q = DBQUERY(db, "SELECT group_concat(c) FROM u")
IF DBNEXT(q) THEN PRINT DBVALUE$(q, 1)
TRY
  PRINT DBEXEC(db, "SELECT ?")
CATCH
  PRINT ERR$
END TRY
TRY
  PRINT DBEXEC(db, "SELECT 1", "extra")
CATCH
  PRINT ERR$
END TRY
' Rows that a statement returns are stepped through and dropped; changes are counted.
PRINT DBEXEC(db, "SELECT * FROM t; UPDATE t SET b = b + 1; DELETE FROM u WHERE c > 6")
PRINT DBLASTID(db)
