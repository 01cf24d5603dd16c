' Each refusal of a channel statement, with its message and the file error class.
FUNCTION shut8()
  CLOSE #8
  shut8 = 1
END FUNCTION
SUB try_it(n)
  TRY
    SELECT CASE n
    CASE 1: PRINT #7, "x"
    CASE 2: INPUT #7, a
    CASE 3: LINE INPUT #7, a$
    CASE 4: PRINT #256, "x"
    CASE 5: INPUT #300, a
    CASE 6: CLOSE #1, #1
    CASE 7: OPEN #0: NAME "a.txt"
    CASE 8: OPEN 5 FOR OUTPUT AS #2
    CASE 9: OPEN "missing.txt" FOR INPUT AS #2
    CASE 10: OPEN #2: NAME "missing.txt"
    CASE 11: OPEN #2: NAME "made.txt", CREATE NEW
    CASE 12: OPEN "w.txt" FOR OUTPUT AS #3
    CASE 13: CLOSE #0
    CASE 14: OPEN "r.txt" FOR RANDOM AS #4 LEN = 1
    CASE 15: x = LOF(0)
    CASE 16: x = EOF(12)
    CASE 17: OPEN "b.txt" FOR INPUT AS #3
    CASE 18: INPUT #3, v
    CASE 19: PRINT #5, "x"
    CASE 20: ASK #3: RECORD r
    CASE 21: SET #3: RECORD 2
    CASE 22: ERASE #5
    CASE 23: OPEN "c.txt" FOR OUTPUT AS #6
    CASE 24: LINE INPUT #6, a$
    CASE 25: CLOSE "x"
    CASE 26: OPEN "s.txt" FOR OUTPUT AS #8: PRINT #8, "a"; shut8()
    END SELECT
    PRINT n; "ok"
  CATCH
    PRINT n; ERR$; ERRCODE
  END TRY
END SUB
OPEN "made.txt" FOR OUTPUT AS #1
OPEN "b.txt" FOR OUTPUT AS #5
PRINT #5, "word"
FOR i = 1 TO 12
  CALL try_it(i)
NEXT i
CALL try_it(12)
FOR i = 13 TO 17
  CALL try_it(i)
NEXT i
CLOSE #5
OPEN "b.txt" FOR INPUT AS #5
FOR i = 18 TO 26
  CALL try_it(i)
NEXT i
DIM q(2)
TRY
  k = 5
  x = q(k)
CATCH
  PRINT "general"; ERRCODE
END TRY
PRINT #8, "closed"
