' The record size given to OPEN must lie between 2 and 1000000 before rounding.
FOR i = 1 TO 5
  READ recsize
  TRY
    OPEN "r.dat" FOR RANDOM AS #1 LEN = recsize
    PRINT recsize; "accepted"
    CLOSE #1
  CATCH
    PRINT recsize; ERR$
  END TRY
NEXT i
DATA 1.5, 2, 1000000, 1000000.2, 0
