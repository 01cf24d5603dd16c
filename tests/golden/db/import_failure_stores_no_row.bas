USE DB
db = DBOPEN("fail.db")
n = DBEXEC(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT)")
TRY
  PRINT DBIMPORT(db, "t", "dup.csv")
CATCH
  PRINT ERR$
END TRY
q = DBQUERY(db, "SELECT count(*) FROM t")
IF DBNEXT(q) THEN PRINT "rows:"; DBVALUE(q, 1)
' The row number is the record's place in the file, blank lines and all.
n = DBEXEC(db, "CREATE TABLE u(id INTEGER UNIQUE, name TEXT)")
TRY
  PRINT DBIMPORT(db, "u", "blank_lines.csv")
CATCH
  PRINT ERR$
END TRY
' Inside the program's own transaction the import rolls back to its savepoint only.
n = DBEXEC(db, "BEGIN; INSERT INTO t VALUES (100, 'kept')")
TRY
  PRINT DBIMPORT(db, "t", "dup.csv")
CATCH
  PRINT ERR$
END TRY
n = DBEXEC(db, "COMMIT")
q = DBQUERY(db, "SELECT group_concat(id || '=' || name) FROM t")
IF DBNEXT(q) THEN PRINT DBVALUE$(q, 1)
' The database is not left inside a transaction.
PRINT DBEXEC(db, "BEGIN; COMMIT")
