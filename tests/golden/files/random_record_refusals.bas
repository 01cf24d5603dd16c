' FIELD, PUT and GET refusals: widths, fields that do not fit, numbers too wide, far records.
SUB try_it(n)
  TRY
    SELECT CASE n
    CASE 1: FIELD #1, 5 AS a$, 6 AS b$
    CASE 2: FIELD #1, 0 AS a$
    CASE 3: PUT #2
    CASE 4: FIELD #2, 3 AS a$
    CASE 5: GET #1, 9
    CASE 6: FIELD #1, 3 AS w, 7 AS t$: w = 1234: PUT #1, 1
    CASE 7: w = 123: t$ = "cut after seven": PUT #1, 1: GET #1, 1: PRINT w; "["; t$; "]"
    CASE 8: t$ = "letters": PUT #1, 1: FIELD #1, 3 AS w$, 7 AS w: GET #1, 1
    CASE 9: PUT #1, 0
    CASE 10: PUT #3, 100
    CASE 11: DIM arr(2): FIELD #1, 4 AS arr: PUT #1
    CASE 12: WRITE #1: 1
    CASE 13: READ #1: x
    CASE 14: GET #3, 1
    CASE 15: INPUT #1, x
    CASE 16: PRINT #1, "x"
    END SELECT
    PRINT n; "ok"
  CATCH
    PRINT n; ERR$; ERRCODE
  END TRY
END SUB
OPEN "a.dat" FOR RANDOM AS #1 LEN = 10
OPEN "s.txt" FOR OUTPUT AS #2
OPEN "big.dat" FOR RANDOM AS #3 LEN = 1000000
FIELD #3, 2 AS z$
FOR i = 1 TO 16
  CALL try_it(i)
NEXT i
PRINT LOF(1); LOF(3)
