' Zones, semicolons, numbers and TAB written to a file, then read back line by line.
OPEN "out.txt" FOR OUTPUT AS #1
PRINT #1, "a", "b"
PRINT #1, "abcdefghijklmnopq", "z"
PRINT #1, 5; -5; "x";
PRINT #1, TAB(4); "t"
PRINT #1, ,"second zone"
PRINT #1: "é", "after a two-byte letter"
PRINT #1,
PRINT #1, "no line feed";
CLOSE #1
OPEN "out.txt" FOR INPUT AS #2
DO WHILE MORE #2
  LINE INPUT #2, l$
  PRINT "["; l$; "]"
LOOP
PRINT LOF(2)
CLOSE #2
