TYPE Point
  x
END TYPE
TYPE Size
  w
END TYPE
DIM s AS Size
SUB move(p AS Point)
END SUB
CALL move(s)
