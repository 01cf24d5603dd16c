' PUT # and GET # through FIELD on a RANDOM file; gaps are filled with blank records.
OPEN "r.dat" FOR RANDOM AS #1 LEN = 10
FIELD #1, 4 AS code$, 6 AS qty
code$ = "AB": qty = 42
PUT #1, 5
ASK #1: FILESIZE n, RECORD r
PRINT n; r; LOF(1)
code$ = "LONGER": qty = -3.5
PUT #1
code$ = "x": qty = 0
GET #1, 5
PRINT "["; code$; "]"; qty
GET #1
PRINT "["; code$; "]"; qty
GET #1, 2
PRINT "["; code$; "]"; qty
CLOSE #1
OPEN "r.dat" FOR INPUT AS #1
LINE INPUT #1, all$
PRINT "["; all$; "]"
CLOSE #1
