USE DB
db = DBOPEN("export.db")
n = DBEXEC(db, "CREATE TABLE items(id INTEGER, name TEXT, price REAL, note TEXT)")
n = DBEXEC(db, "INSERT INTO items VALUES (1, 'plain', 2.5, NULL)")
n = DBEXEC(db, "INSERT INTO items VALUES (2, ?, 0.1 + 0.2, ' lead')", "a,b ""c""")
n = DBEXEC(db, "INSERT INTO items VALUES (3, ?, 1.0 / 3, 'trail ')", "two" + CHR$(10) + "lines")
n = DBEXEC(db, "INSERT INTO items VALUES (4, 'zażółć; ✓', 1e300 * 10, '')")
n = DBEXEC(db, "INSERT INTO items VALUES (5, 'cr' || char(13), 123456789012.5, 7)")
n = DBEXEC(db, "INSERT INTO items VALUES (6, 'small', 1.25e-7, 2.0)")
SUB show_file(path$)
  OPEN path$ FOR INPUT AS #1
  DO WHILE NOT EOF(1)
    LINE INPUT #1, l$
    PRINT "> "; l$
  LOOP
  CLOSE #1
END SUB
PRINT DBEXPORT(db, "items", "items.csv")
show_file("items.csv")
PRINT DBEXPORT(db, "SELECT name AS ""the name"", price * 2 FROM items WHERE id IN (1, 4) ORDER BY id DESC", "query.csv", ";")
show_file("query.csv")
PRINT DBEXPORT(db, "SELECT * FROM items WHERE id > 99", "none.csv")
show_file("none.csv")
' DBVALUE$ keeps the interpreter's own number text; the file keeps every digit.
q = DBQUERY(db, "SELECT price FROM items WHERE id = 3")
IF DBNEXT(q) THEN PRINT DBVALUE$(q, 1)
' The round trip: the file read back equals the table.
PRINT DBIMPORT(db, "copy", "items.csv")
q = DBQUERY(db, "SELECT count(*) FROM (SELECT id, name, price, coalesce(note, '') FROM items EXCEPT SELECT id, name, price, note FROM copy)")
IF DBNEXT(q) THEN PRINT "rows that differ:"; DBVALUE(q, 1)
TRY
  PRINT DBEXPORT(db, "", "x.csv")
CATCH
  PRINT ERR$
END TRY
TRY
  PRINT DBEXPORT(db, "nosuchtable", "x.csv")
CATCH
  PRINT ERR$
END TRY
TRY
  PRINT DBEXPORT(db, "items", "no such folder/x.csv")
CATCH
  PRINT ERR$
END TRY
PRINT FILEEXISTS("x.csv")
