USE DB
TRY
  db = DBOPEN("")
CATCH
  PRINT ERR$
END TRY
TRY
  db = DBOPEN("no such folder/x.db")
CATCH
  PRINT ERR$; " ("; ERRCODE; ")"
END TRY
db = DBOPEN("errors.db")
TRY
  n = DBEXEC(db, "SELEC 1")
CATCH
  PRINT ERR$
END TRY
n = DBEXEC(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT NOT NULL)")
n = DBEXEC(db, "INSERT INTO t VALUES (1, 'a')")
TRY
  n = DBEXEC(db, "INSERT INTO t VALUES (?, ?)", 1, "again")
CATCH
  PRINT ERR$
END TRY
TRY
  n = DBEXEC(db, "INSERT INTO t(id) VALUES (2)")
CATCH
  PRINT ERR$
END TRY
TRY
  q = DBQUERY(db, "SELECT missing FROM t")
CATCH
  PRINT ERR$
END TRY
' An error while stepping ends the query.
q = DBQUERY(db, "SELECT CASE WHEN id > 1 THEN json('{bad') ELSE id END FROM (SELECT 1 AS id UNION SELECT 2) ORDER BY id")
PRINT DBNEXT(q); DBVALUE(q, 1)
TRY
  PRINT DBNEXT(q)
CATCH
  PRINT ERR$
END TRY
TRY
  PRINT DBNEXT(q)
CATCH
  PRINT ERR$
END TRY
' SQLite's messages are cut to 299 bytes, never inside a character.
long$ = "x" + STRING$(150, "ż")
TRY
  n = DBEXEC(db, "SELECT * FROM " + long$)
CATCH
  PRINT LEN(ERR$); " "; RIGHT$(ERR$, 3)
END TRY
' The statement that failed is gone: the database closes and the file stays usable.
DBCLOSE(db)
db = DBOPEN("errors.db")
q = DBQUERY(db, "SELECT count(*) FROM t")
PRINT DBNEXT(q); DBVALUE(q, 1)
