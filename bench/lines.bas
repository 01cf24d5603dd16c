' 1,000,000 lines written through a channel and read back: each PRINT # statement
' reaches the file before the next one (the language promises it), so the writing
' costs one write per line in every language that keeps that promise.
OPEN "bench_lines.txt" FOR OUTPUT AS #1
FOR i = 1 TO 1000000
  PRINT #1, "line " + STR$(i)
NEXT i
CLOSE #1
total = 0
count = 0
OPEN "bench_lines.txt" FOR INPUT AS #1
DO UNTIL EOF(1)
  LINE INPUT #1, l$
  count = count + 1
  total = total + LEN(l$) + VAL(MID$(l$, 6))
LOOP
CLOSE #1
KILL "bench_lines.txt"
PRINT "result"; total + count
