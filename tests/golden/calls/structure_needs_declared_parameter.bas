TYPE Point
  x
END TYPE
DIM p AS Point
FUNCTION extent(v)
  extent = 1
END FUNCTION
PRINT extent(p)
