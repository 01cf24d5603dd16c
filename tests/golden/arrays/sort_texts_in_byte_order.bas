' Texts of every length around 8 and 16 bytes, sharing long beginnings, with UTF-8,
' number texts and empty ones: sorted by their bytes, up and down, and still whole
' texts that later appends extend.
SUB show(label$, a$())
  PRINT label$; SIZE(a$); ":";
  FOR i = LBOUND(a$) TO UBOUND(a$)
    PRINT " ["; a$(i); "]";
  NEXT
  PRINT
END SUB
DIM w$() = {"abcdefgh", "abcdefg", "abcdefghi", "abcdefghijklmnop", "abcdefghijklmno", _
  "abcdefghijklmnopq", "abcdefghijklmnopr", "abcdefghijklmnopq", "", "b", "", "abcdefgh"}
SORT(w$)
CALL show("up", w$)
SORT(w$, 1)
CALL show("down", w$)
DIM u$() = {"éclair", "eclair", "Zebra", "zebra", "été", "Été", "ÿ", "~", "日本", "日", "ü", "u", _
  "ä16 bytes exactly", "ä16 bytes exactlz", "ä16 bytes exactl"}
SORT(u$)
CALL show("utf8", u$)
DIM n$() = {"10", "9", "100", "-1", "1e1", " 5", "5", "05", "1.5", "1,5", "+2", "0", "-0"}
SORT(n$)
CALL show("number texts", n$)
SORT(n$, 1)
CALL show("number texts down", n$)
' texts grown by appends, then sorted, then grown again
DIM g$(1 TO 6)
FOR i = 1 TO 6
  FOR j = 1 TO 7 - i
    g$(i) = g$(i) + CHR$(64 + i) + "é"
  NEXT j
NEXT i
g$(3) = g$(3) + "0123456789abcdefghij"
SORT(g$)
FOR i = 1 TO 6
  g$(i) = g$(i) + "+" + STR$(i)
  PRINT i; LEN(g$(i)); " "; g$(i); " "; MID$(g$(i), 2, 3)
NEXT i
' many duplicates: the run counts of a sorted list
DIM many$(0 TO 999)
k = 7
FOR i = 0 TO 999
  k = (k * 75 + 74) MOD 65537
  many$(i) = MID$("kalominerusatoviéü", 1 + k MOD 9, 1 + k MOD 11)
NEXT i
SORT(many$)
ok = 1
runs = 1
FOR i = 1 TO 999
  IF many$(i) < many$(i - 1) THEN ok = 0
  IF many$(i) <> many$(i - 1) THEN runs = runs + 1
NEXT i
PRINT "ordered"; ok; " runs"; runs; " first "; many$(0); " last "; many$(999)
SORT(many$, 1)
PRINT "down first "; many$(0); " last "; many$(999)
