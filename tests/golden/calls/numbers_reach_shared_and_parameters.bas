' Numeric statements through every road to a variable: SHARED names and arrays of an
' EXTERNAL procedure, by-reference parameters, array parameters, LOCAL arrays.
DIM table(3)
total = 5
CALL add_up(table)
PRINT "total"; total; "table"; table(1); table(2); table(3)
k = 1
CALL bump(k)
CALL bump(table(2))
PRINT "k"; k; "table(2)"; table(2)
CALL local_array
TRY
  CALL peeks
CATCH
  PRINT ERR$
END TRY
PRINT "fn"; twice_sum(table, 3)
END

EXTERNAL SUB add_up(t())
  SHARED total, table()
  FOR i = 1 TO 3
    t(i) = i * 10
    total = total + t(i)
  NEXT i
  table(3) = table(3) + 1
END SUB

SUB bump(v)
  v = v + 100
END SUB

SUB local_array
  LOCAL w(2)
  FOR i = 0 TO 2
    w(i) = i * i
  NEXT i
  PRINT "local"; w(0) + w(1) + w(2)
END SUB

EXTERNAL SUB peeks
  x = total + 1
END SUB

EXTERNAL FUNCTION twice_sum(a(), n)
  s = 0
  FOR m = 1 TO n
    s = s + a(m) * 2
  NEXT m
  RETURN s
END FUNCTION
