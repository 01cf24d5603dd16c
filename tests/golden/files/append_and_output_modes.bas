' FOR OUTPUT truncates, FOR APPEND adds at the end; reading drops CR and needs no final LF.
SUB show(name$)
  OPEN name$ FOR INPUT AS #9
  DO UNTIL EOF(9)
    LINE INPUT #9, l$
    PRINT "<"; l$; ">"
  LOOP
  CLOSE #9
END SUB
OPEN "log.txt" FOR OUTPUT AS #1
PRINT #1, "first"
CLOSE #1
OPEN "log.txt" FOR APPEND AS #1
PRINT #1, "second"
CLOSE #1
CALL show("log.txt")
OPEN "log.txt" FOR OUTPUT AS #1
PRINT #1, "only"
CLOSE #1
CALL show("log.txt")
OPEN "log.txt" FOR OUTPUT AS #1
PRINT #1, "c"; CHR$(13); "r"; CHR$(13)
PRINT #1, "last line without a line feed";
CLOSE #1
CALL show("log.txt")
OPEN "log.txt" FOR APPEND AS #1
PRINT EOF(1); MORE #1; END #1
CLOSE #1
