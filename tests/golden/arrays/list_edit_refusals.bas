OPTION BASE 1
TYPE pt
  x
END TYPE
TYPE other
  y
END TYPE
TYPE bag
  names$()
  n
END TYPE
DIM l() = {5, 7, 9}
DIM e() = {}
DIM n$() = {"a"}
DIM pts() AS pt
DIM grid(2, 2)
DIM p AS pt
DIM q AS other
DIM b AS bag
scalar = 1
TRY
  x = APPEND(n$, 5)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = APPEND(n$, 2.5)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = APPEND(l, "seven")
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = APPEND(l, "a text longer than forty-seven bytes is cut right there")
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = APPEND(missing, 1)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = APPEND(scalar, 1)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = APPEND(l(1), 1)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = APPEND(grid, 1)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = APPEND(pts, 1)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = APPEND(pts, q)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = APPEND(l, p)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = APPEND(n$, p)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = APPEND(b.names$, 1)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = APPEND(b.n, 1)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = INSERT(e, 0, 1)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = INSERT(e, 2, 1)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = INSERT(l, 0, 1)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = INSERT(l, 5, 1)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = INSERT(l, "1", 1)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = INSERT(n$, 1, 2)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = REMOVE(e, 1)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = REMOVE(l, 0)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = REMOVE(l, 4)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = REMOVE(missing, 1)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = FIND(pts, 1)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = FIND(l, "7")
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = FIND(n$, 1)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = FIND(l, 7, "2")
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
TRY
  x = FIND(grid, 1)
  PRINT "not refused"
CATCH
  PRINT ERR$
END TRY
x = APPEND(pts, p)
PRINT "records:"; SIZE(pts); "  unchanged:"; SIZE(l); SIZE(e); SIZE(n$)
  REM REMOVE with one argument is refused before the run
