' Calls of numeric FUNCTIONs inside a numeric expression: every operand is read when
' the full evaluation would read it, whatever the calls change meanwhile.
g = 1
FUNCTION bump(n)
  g = g + n
  RETURN g
END FUNCTION
FUNCTION around(n)
  RETURN g + bump(n) + g
END FUNCTION
PRINT "global around a call"; around(10); g
PRINT "shared around a call"; shared_around(1); g
FUNCTION own(n)
  RETURN n + bump(n) * 2 + n
END FUNCTION
PRINT "own parameter after a call"; own(3); g
PRINT "main program"; g + bump(1) + g
' Two parameters, nested calls as arguments, a DEF, comparisons and logic.
FUNCTION ack(m, n)
  IF m = 0 THEN RETURN n + 1
  IF n = 0 THEN RETURN ack(m - 1, 1)
  RETURN ack(m - 1, ack(m, n - 1))
END FUNCTION
DEF half(x) = x / 2
FUNCTION mix(a, b)
  RETURN (ack(1, a) > half(b)) + (NOT ack(0, b) = 0) * 10 + (ack(1, 1) AND half(a))
END FUNCTION
PRINT "ack"; ack(2, 3); "mix"; mix(3, 4); mix(0, 40)
' A text parameter or a missing argument takes the full call.
FUNCTION width_of(t$, n = 5)
  RETURN LEN(t$) + n
END FUNCTION
FUNCTION widths(k)
  RETURN width_of("ab") + width_of("abc", k) + k
END FUNCTION
PRINT "widths"; widths(1); widths(2)
' Errors keep their lines: in the FUNCTION called, and after a call in the caller.
FUNCTION inv(n)
  RETURN 10 / n
END FUNCTION
FUNCTION after(n)
  RETURN inv(n + 1) + 1 / n
END FUNCTION
TRY
  PRINT after(1); after(-1)
CATCH
  PRINT "error"; ERRLINE; " "; ERR$
END TRY
TRY
  PRINT after(0)
CATCH
  PRINT "error"; ERRLINE; " "; ERR$
END TRY
' Recursion through such calls stops at the same depth.
FUNCTION deep(n)
  RETURN deep(n + 1) + 1
END FUNCTION
TRY
  PRINT deep(0)
CATCH
  PRINT "error"; ERRLINE; " "; ERR$
END TRY
FUNCTION depth(n)
  IF n = 0 THEN RETURN 0
  RETURN depth(n - 1) + 1
END FUNCTION
PRINT "depth"; depth(999)
END
EXTERNAL FUNCTION shared_around(n)
  SHARED g
  RETURN g * 100 + bump(n) + g
END FUNCTION
