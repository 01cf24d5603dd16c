USE DB
db = DBOPEN("kinds.db")
n = DBEXEC(db, "CREATE TABLE v(label TEXT, x)")
n = DBEXEC(db, "INSERT INTO v VALUES ('integral', ?)", 3)
n = DBEXEC(db, "INSERT INTO v VALUES ('fraction', ?)", 3.5)
n = DBEXEC(db, "INSERT INTO v VALUES ('large', ?)", 1E16)
n = DBEXEC(db, "INSERT INTO v VALUES ('below limit', ?)", 8999999999999999)
n = DBEXEC(db, "INSERT INTO v VALUES ('negative', ?)", -42)
n = DBEXEC(db, "INSERT INTO v VALUES ('text of digits', ?)", "3")
n = DBEXEC(db, "INSERT INTO v VALUES ('empty text', ?)", "")
n = DBEXEC(db, "INSERT INTO v VALUES ('utf-8', ?)", "zażółć ✓")
n = DBEXEC(db, "INSERT INTO v VALUES ('null', NULL)")
n = DBEXEC(db, "INSERT INTO v VALUES (?1, ?1)", "same twice")
q = DBQUERY(db, "SELECT label, typeof(x), x FROM v ORDER BY rowid")
DO WHILE DBNEXT(q)
  PRINT DBVALUE$(q, 1); ": "; DBVALUE$(q, 2); " ["; DBVALUE$(q, "X"); "]"
LOOP
' An array after the SQL gives one parameter per element, in order.
DIM p$(1 TO 2)
p$(1) = "from array" : p$(2) = "second"
DIM nums(2)
nums(0) = 10 : nums(1) = 20.25 : nums(2) = 30
n = DBEXEC(db, "CREATE TABLE a(x, y, z, w, u)")
PRINT DBEXEC(db, "INSERT INTO a VALUES (?, ?, ?, ?, ?)", p$, nums)
q = DBQUERY(db, "SELECT * FROM a WHERE x = ? AND z = ?", p$(1), nums(0))
IF DBNEXT(q) THEN PRINT DBROW$(q, ";")
q = DBQUERY(db, "SELECT typeof(x), typeof(y), typeof(z), typeof(w), typeof(u) FROM a")
IF DBNEXT(q) THEN PRINT DBROW$(q)
' The array in first or second place is not expanded.
TRY
  PRINT DBEXEC(db, p$)
CATCH
  PRINT ERR$
END TRY
TYPE pair
  a
  b
END TYPE
DIM pt AS pair
DIM pts(1 TO 2) AS pair
TRY
  PRINT DBEXEC(db, "SELECT ?", pts)
CATCH
  PRINT ERR$
END TRY
TRY
  PRINT DBEXEC(db, "SELECT ?", pt)
CATCH
  PRINT ERR$
END TRY
TRY
  PRINT DBEXEC("x", "SELECT 1")
CATCH
  PRINT ERR$; " "; ERRCODE
END TRY
TRY
  PRINT DBEXEC(db, 5)
CATCH
  PRINT ERR$
END TRY
DBCLOSE(db)
