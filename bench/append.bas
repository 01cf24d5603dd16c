' A text built piece by piece: 200,000 one-character pieces appended to one string,
' then every 1000th character read back.
r$ = ""
FOR i = 1 TO 200000
  r$ = r$ + LEFT$(STR$(i), 1)
NEXT i
sum = 0
FOR i = 1 TO LEN(r$) STEP 1000
  sum = sum + ASC(r$(i:i))
NEXT i
PRINT "result"; LEN(r$) + sum
