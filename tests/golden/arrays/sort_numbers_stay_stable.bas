' Numbers sorted up and down, equal ones (0 and -0, repeats) keeping their order; a
' compare FUNCTION that ties keeps the order of equal records over many merges.
DIM a() = {3, -0, 0, 2.5, -7, 1E300, -1E300, 0, 3, -0, 2.5, 8}
SORT(a)
FOR i = LBOUND(a) TO UBOUND(a)
  PRINT STR$(a(i)); " ";
NEXT
PRINT
SORT(a, 1)
FOR i = LBOUND(a) TO UBOUND(a)
  PRINT STR$(a(i)); " ";
NEXT
PRINT
DIM key()
DIM tag$()
FUNCTION by_key(x, y)
  by_key = key(x) - key(y)
END FUNCTION
DIM order()
FOR i = 0 TO 39
  x = APPEND(key, (i * 7) MOD 5)
  x = APPEND(tag$, CHR$(65 + i MOD 26) + STR$(i))
  x = APPEND(order, i)
NEXT i
SORT(order, "by_key")
FOR i = 0 TO 39
  PRINT key(order(i)); tag$(order(i));
NEXT i
PRINT
SORT(order, 1)
PRINT order(0); order(39)
