' A large numeric array: indexed stores and loads in several fill and sum passes.
n = 1000000
DIM a(n)
total = 0
FOR pass = 1 TO 20
  FOR i = 1 TO n
    a(i) = (i * pass) MOD 1000
  NEXT i
  FOR i = 1 TO n
    total = total + a(i)
  NEXT i
NEXT pass
PRINT "result"; total
