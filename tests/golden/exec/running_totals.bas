' Running totals: s = s + x and s = s - x, on new and old variables, with texts,
' through a by-reference parameter, and their errors.
FOR i = 1 TO 4
  fresh = fresh + i
  down = down - i * 2
NEXT i
PRINT "fresh"; fresh; "down"; down
t$ = "a"
FOR i = 1 TO 3
  t$ = t$ + "b"
NEXT i
PRINT t$
SUB grow(v)
  FOR i = 1 TO 3
    v = v + 10
  NEXT i
END SUB
k = 1
CALL grow(k)
PRINT "k"; k
DIM arr(2)
arr(1) = 5
acc = 0
FOR i = 0 TO 2
  acc = acc + arr(i)
  acc = acc - 1
NEXT i
PRINT "acc"; acc
big = 1E308
TRY
  big = big + 1E308
CATCH
  PRINT ERR$; " - big is still"; big
END TRY
TRY
  acc = acc + 1 / 0
CATCH
  PRINT ERR$; " - acc is still"; acc
END TRY
