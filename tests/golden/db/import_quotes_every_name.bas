USE DB
db = DBOPEN(":memory:")
n = DBEXEC(db, "CREATE TABLE keep(x); INSERT INTO keep VALUES (1)")
table$ = "t""); DROP TABLE keep; --"
PRINT DBIMPORT(db, table$, "tricky.csv")
q = DBQUERY(db, "SELECT name FROM sqlite_master ORDER BY name")
DO WHILE DBNEXT(q)
  PRINT "table ["; DBVALUE$(q, 1); "]"
LOOP
q = DBQUERY(db, "SELECT name, type FROM pragma_table_info(?)", table$)
DO WHILE DBNEXT(q)
  PRINT "column ["; DBVALUE$(q, 1); "] "; DBVALUE$(q, 2)
LOOP
' The same file again: the existing table is found by the same quoted name.
PRINT DBIMPORT(db, table$, "tricky.csv")
' A bare name exports as a table; the tricky one is exported through a query.
PRINT DBEXPORT(db, "SELECT * FROM ""t""""); DROP TABLE keep; --""", "back.csv")
OPEN "back.csv" FOR INPUT AS #1
LINE INPUT #1, l$
PRINT l$
CLOSE #1
q = DBQUERY(db, "SELECT count(*) FROM keep")
IF DBNEXT(q) THEN PRINT "keep:"; DBVALUE(q, 1)
