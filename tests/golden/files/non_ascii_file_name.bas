' A file name with letters outside ASCII is opened, written and read back.
name$ = "données_ü€.txt"
OPEN name$ FOR OUTPUT AS #1
PRINT #1, "grüße"
CLOSE #1
OPEN #1: NAME name$, ACCESS INPUT
LINE INPUT #1, l$
PRINT l$; LOF(1)
CLOSE
