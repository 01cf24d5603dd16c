USE DB
db = DBOPEN("stock.db")
n = DBEXEC(db, "CREATE TABLE stock(id INTEGER PRIMARY KEY, sku VARCHAR(20), qty DECIMAL(8,2), label NVARCHAR, extra_note BLOB DEFAULT 'none')")
n = DBEXEC(db, "INSERT INTO stock(sku, qty) VALUES ('old', 1)")
PRINT DBIMPORT(db, "stock", "stock.csv")
PRINT DBIMPORT(db, "stock", "more.csv")
q = DBQUERY(db, "SELECT id, sku, typeof(sku), qty, typeof(qty), label, typeof(label), extra_note, typeof(extra_note) FROM stock ORDER BY id")
DO WHILE DBNEXT(q)
  PRINT DBROW$(q, "|")
LOOP
' A header column that the table lacks is SQLite's error; nothing is stored.
TRY
  PRINT DBIMPORT(db, "stock", "wrong.csv")
CATCH
  PRINT ERR$
END TRY
q = DBQUERY(db, "SELECT count(*) FROM stock")
IF DBNEXT(q) THEN PRINT DBVALUE(q, 1)
