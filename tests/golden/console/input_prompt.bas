INPUT PROMPT "Name: ": n$
PRINT "Hello "; n$
LINE INPUT PROMPT "Line> ": l$
PRINT l$
INPUT PROMPT 5: n$
