' Numeric expressions with no calls in them, and the cases where they must fall back
' to the full evaluation or stop with the right message.
a = 7 : b = 2 : z = 0
PRINT a + b * 3 - -a; a / b; a \ b; a MOD b; -a MOD b; a ^ b
PRINT (a > b) + (a = 7) * 2 + (a <> b) * 4; NOT z; NOT a
PRINT "short circuit"; z AND (a / z); a OR (a / z); (z OR a) AND b
DIM v(3)
v(1) = 10 : v(2) = 20 : v(3) = v(1) + v(2)
PRINT "elements"; v(3); v(v(1) / 10 + 1) * 2
DIM grid(2, 3)
grid(2, 3) = 6
PRINT "grid"; grid(2, 3) + grid(1, 1)
s$ = "b" : t$ = "a"
PRINT "texts"; s$ > t$; s$ = "b"; s$ + t$
DIM w$(2)
w$(1) = "x"
PRINT "text element"; w$(1) < "y"
TRY
  PRINT v(4) + 1
CATCH
  PRINT ERR$
END TRY
TRY
  PRINT grid(1) + 1
CATCH
  PRINT ERR$
END TRY
TRY
  PRINT a MOD z
CATCH
  PRINT ERR$
END TRY
TRY
  big = 10 ^ 300
  PRINT big * big
CATCH
  PRINT ERR$
END TRY
' A variable that changes kind between runs of the same statement.
FOR i = 1 TO 2
  IF i = 2 THEN q$ = "now text"
  PRINT "round"; i; q$ = ""
NEXT i
PRINT 5 MOD 3; -5 MOD 3; 5.5 MOD 2; -5.5 MOD 2; 1E15 MOD 7; 0 MOD 5
