USE DB
db = DBOPEN(":memory:")
n = DBEXEC(db, "CREATE TABLE files(name TEXT, data)")
n = DBEXEC(db, "INSERT INTO files VALUES ('a', 'text'), ('b', 12), ('c', x'00ff10'), ('d', 'after')")
TRY
  PRINT DBEXPORT(db, "files", "files.csv")
CATCH
  PRINT ERR$
END TRY
PRINT "file left:"; FILEEXISTS("files.csv")
' An empty blob is binary data too; text made of the bytes exports.
TRY
  PRINT DBEXPORT(db, "SELECT zeroblob(0) AS empty_blob", "files.csv")
CATCH
  PRINT ERR$
END TRY
PRINT DBEXPORT(db, "SELECT name, hex(data) AS data FROM files", "files.csv")
PRINT "file left:"; FILEEXISTS("files.csv")
' A query that fails part way leaves no file either.
TRY
  PRINT DBEXPORT(db, "SELECT name, CASE WHEN name = 'c' THEN json('{') ELSE 1 END FROM files", "files.csv")
CATCH
  PRINT ERR$
END TRY
PRINT "file left:"; FILEEXISTS("files.csv")
