' SORT of 1,000,000 numbers from a Park-Miller generator (exact in doubles), then a
' checksum that depends on the order.
n = 1000000
DIM a(1 TO n)
k = 1
FOR i = 1 TO n
  k = (k * 16807) MOD 2147483647
  a(i) = k
NEXT i
SORT(a)
sum = 0
FOR i = 1 TO n
  sum = sum + (a(i) MOD 1000) * (i MOD 1000)
NEXT i
PRINT "result"; sum
