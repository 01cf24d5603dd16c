' Errors inside compiled numeric statements name their own line.
x = 1
y = 0
TRY
  FOR i = 1 TO 3
    x = x + 1
    z = x / (y * i)
  NEXT i
CATCH
  PRINT "caught at line"; ERRLINE; ": "; ERR$
END TRY
DIM v(2)
TRY
  FOR i = 0 TO 5
    v(i) = i
  NEXT i
CATCH
  PRINT "caught at line"; ERRLINE; ": "; ERR$; " with i ="; i
END TRY
big = 1E300
FOR i = 1 TO 3
  big = big * 1E10
NEXT i
PRINT "not reached"
