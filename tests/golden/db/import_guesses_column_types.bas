USE DB
db = DBOPEN("import.db")
PRINT DBIMPORT(db, "products", "products.csv")
SUB list_rows(db, sql$)
  q = DBQUERY(db, sql$)
  DO WHILE DBNEXT(q)
    PRINT DBROW$(q, "|")
  LOOP
END SUB
list_rows(db, "SELECT name, type FROM pragma_table_info('products')")
list_rows(db, "SELECT typeof(id), typeof(price), typeof(code), typeof(note), typeof(empty), typeof(""column"") FROM products")
list_rows(db, "SELECT * FROM products")
PRINT DBIMPORT(db, "Köln ""sales""", "semicolons.csv", ";")
list_rows(db, "SELECT name, type FROM pragma_table_info('Köln ""sales""')")
list_rows(db, "SELECT name, amount, typeof(amount) FROM ""Köln """"sales""""""")
TRY
  PRINT DBIMPORT(db, "e", "empty.csv")
CATCH
  PRINT ERR$
END TRY
TRY
  PRINT DBIMPORT(db, "m", "missing.csv")
CATCH
  PRINT ERR$; " "; ERRCODE
END TRY
TRY
  PRINT DBIMPORT(db, "", "products.csv")
CATCH
  PRINT ERR$
END TRY
TRY
  PRINT DBIMPORT(db, "x", "products.csv", CHR$(34))
CATCH
  PRINT ERR$
END TRY
TRY
  PRINT DBIMPORT(db, "x", "products.csv", 44)
CATCH
  PRINT ERR$
END TRY
list_rows(db, "SELECT count(*) FROM sqlite_master WHERE name IN ('e', 'm', 'x')")
