FUNCTION shown(x)
  PRINT "<"; x; ">";
  shown = x
END FUNCTION
LOCATE shown(2), shown(5)
PRINT "a", "b"
COLOR shown(1), shown(2)
PRINT
