' INPUT # takes comma items, quoted items and blank-separated numbers across lines.
OPEN "data.txt" FOR OUTPUT AS #1
PRINT #1, "1 2 3"
PRINT #1, "hello world"
PRINT #1, CHR$(34); "x, y"; CHR$(34); ",,5"
PRINT #1, "7,  eight  ,9"
CLOSE #1
OPEN "data.txt" FOR INPUT AS #1
INPUT #1, a, b
INPUT #1, c
PRINT a; b; c
INPUT #1, s$
PRINT "["; s$; "]"
INPUT #1, q$, e$, n
PRINT "["; q$; "]["; e$; "]"; n
INPUT #1, n, w$, m
PRINT n; "["; w$; "]"; m
PRINT EOF(1)
TRY
  INPUT #1, z
CATCH
  PRINT ERR$; ERRCODE
END TRY
CLOSE #1
