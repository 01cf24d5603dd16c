' String building with & and one- and three-character substrings of the result.
' The text grows by 100-character pieces so no language pays a quadratic copy.
a$ = "abcdefghijklmnopqrstuvwxyz"
t$ = ""
k = 0
FOR c = 1 TO 200
  w$ = ""
  FOR j = 1 TO 100
    k = (k * 7 + c + j) MOD 26
    w$ = w$ & a$(k + 1:k + 1)
  NEXT j
  t$ = t$ & w$
NEXT c
n = 20000
hits = 0
FOR pass = 1 TO 150
  FOR i = 1 TO n - 2
    IF t$(i:i) < t$(i + 1:i + 1) THEN hits = hits + 1
    IF t$(i:i + 2) = "rti" THEN hits = hits + 100
  NEXT i
NEXT pass
PRINT "result"; hits
