USE DB
db = DBOPEN(":memory:")
n = DBEXEC(db, "CREATE TABLE p(id INTEGER PRIMARY KEY, Name TEXT, price REAL, note)")
n = DBEXEC(db, "INSERT INTO p(Name, price, note) VALUES ('tea', 2.5, NULL), ('cake, ""big""', 10, '0012'), ('x', 0.1, 'abc')")
q = DBQUERY(db, "SELECT id, Name, price, note FROM p ORDER BY id ;  " + CHR$(10) + " ;")
PRINT DBFIELDS(q); " fields: "; DBFIELD$(q, 1); " "; DBFIELD$(q, 2); " "; DBFIELD$(q, 4)
TRY
  PRINT DBVALUE$(q, 1)
CATCH
  PRINT ERR$
END TRY
DO WHILE DBNEXT(q)
  PRINT DBVALUE(q, "ID"); "|"; DBVALUE$(q, "name"); "|"; DBVALUE(q, 3) * 2; "|["; DBVALUE$(q, 4); "]|"; DBROW$(q); "|"; DBROW$(q, CHR$(9))
LOOP
TRY
  PRINT DBNEXT(q)
CATCH
  PRINT ERR$
END TRY
q = DBQUERY(db, "SELECT note, Name FROM p ORDER BY id")
n = DBNEXT(q)
PRINT "null:"; DBVALUE(q, 1); "["; DBVALUE$(q, "note"); "]"
n = DBNEXT(q)
PRINT "leading zeros:"; DBVALUE(q, 1)
n = DBNEXT(q)
TRY
  PRINT DBVALUE(q, "note")
CATCH
  PRINT ERR$
END TRY
n = DBEXEC(db, "INSERT INTO p(note) VALUES ('a long text that no number could ever be read from')")
q = DBQUERY(db, "SELECT note FROM p WHERE id = 4")
n = DBNEXT(q)
TRY
  PRINT DBVALUE(q, 1)
CATCH
  PRINT ERR$
END TRY
FOR i = 0 TO 2 STEP 2
  TRY
    PRINT DBVALUE$(q, i)
  CATCH
    PRINT ERR$
  END TRY
NEXT
TRY
  PRINT DBVALUE$(q, "nothing")
CATCH
  PRINT ERR$
END TRY
TRY
  PRINT DBFIELD$(q, 2)
CATCH
  PRINT ERR$
END TRY
TRY
  PRINT DBROW$(q, ", ")
CATCH
  PRINT ERR$
END TRY
TRY
  q = DBQUERY(db, "SELECT 1; SELECT 2")
CATCH
  PRINT ERR$
END TRY
TRY
  q = DBQUERY(db, " -- nothing")
CATCH
  PRINT ERR$
END TRY
TRY
  q = DBQUERY(db, "SELECT * FROM p WHERE id = ?")
CATCH
  PRINT ERR$
END TRY
TRY
  PRINT DBNEXT(db)
CATCH
  PRINT ERR$
END TRY
TRY
  PRINT DBNEXT(500)
CATCH
  PRINT ERR$
END TRY
' A query's values are bound like DBEXEC's; an AS name is found in any case.
q = DBQUERY(db, "SELECT count(*) AS n FROM p WHERE price > ?", 1)
IF DBNEXT(q) THEN PRINT "dearer than 1:"; DBVALUE(q, "N")
