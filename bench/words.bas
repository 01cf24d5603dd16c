' Word frequencies: a text of 200,000 words drawn from 1,000 made-up ones (the early
' ones more often), cut into a list with SPLIT, sorted, and counted run by run into a
' list of the different words and a list of their counts.
DIM syl$(0 TO 7)
FOR i = 0 TO 7
  syl$(i) = MID$("kalominerusatovi", 2 * i + 1, 2)
NEXT i
DIM vocab$(0 TO 999)
FOR i = 0 TO 999
  n = i
  w$ = ""
  DO
    w$ = w$ + syl$(n MOD 8)
    n = n \ 8
  LOOP WHILE n > 0
  vocab$(i) = w$
NEXT i
k = 1
t$ = vocab$(0)
FOR j = 2 TO 200000
  k = (k * 75 + 74) MOD 65537
  m = k MOD 1000
  t$ = t$ + " " + vocab$((m * m) \ 1000)
NEXT j
count = SPLIT(t$, words$, " ")
SORT(words$)
DIM seen$()
DIM counts()
run = 1
FOR j = 2 TO count
  IF words$(j) = words$(j - 1) THEN
    run = run + 1
  ELSE
    x = APPEND(seen$, words$(j - 1))
    x = APPEND(counts, run)
    run = 1
  END IF
NEXT j
x = APPEND(seen$, words$(count))
x = APPEND(counts, run)
squares = 0
FOR j = LBOUND(counts) TO UBOUND(counts)
  squares = squares + counts(j) * counts(j)
NEXT j
PRINT "result"; squares * 10000 + SIZE(seen$)
