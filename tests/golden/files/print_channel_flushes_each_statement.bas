' Text printed to a channel is in the file as soon as the PRINT ends, even while it stays open.
OPEN #1: NAME "left.txt", CREATE NEWOLD, ACCESS OUTPUT
PRINT #1, "kept";
PRINT #1, " text"
PRINT MORE #1; EOF(1); LOF(1)
OPEN "left.txt" FOR INPUT AS #2
LINE INPUT #2, l$
PRINT "["; l$; "]"; EOF(2)
