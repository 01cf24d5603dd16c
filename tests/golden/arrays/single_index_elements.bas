' One-index elements: addressed by a variable, by an expression, rounded, below
' zero, out of range, and the elements that are not numbers.
DIM b(-2 TO 2)
FOR i = -2 TO 2
  b(i) = i * 10
NEXT i
PRINT "b"; b(-2); b(0); b(2); b(1.5); b(-2.5); b(0.49)
k = 1
b(k + 1) = b(k) + b(-k)
PRINT "sum"; b(2)
PRINT "unset index"; b(never_set)
b(never_set2) = 7
PRINT "stored at 0"; b(0)
TRY
  j = 3
  PRINT b(j)
CATCH
  PRINT ERR$
END TRY
TRY
  b(j) = 1
CATCH
  PRINT ERR$
END TRY
TRY
  b(k * 9) = 1
CATCH
  PRINT ERR$
END TRY
TRY
  PRINT b(-3 + 0)
CATCH
  PRINT ERR$
END TRY
DIM names$(2)
names$(1) = "one"
PRINT "text"; names$(k); LEN(names$(k))
TRY
  PRINT b(k / 0)
CATCH
  PRINT ERR$
END TRY
DIM empty(0)
empty(0) = 5
PRINT "one slot"; empty(0)
