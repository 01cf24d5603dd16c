DIM names$(5)
names$(1) = "five.txt" : names$(2) = "empty.txt" : names$(3) = "box"
names$(4) = "missing.txt" : names$(5) = "box/inside.txt"
FOR i = 1 TO 5
  n$ = names$(i)
  PRINT n$; ":"; FILEEXISTS(n$); ISFOLDER(n$);
  TRY
    PRINT FILESIZE(n$)
  CATCH
    PRINT " "; ERR$; " ="; ERRCODE
  END TRY
NEXT
d$ = FILEDATE$("five.txt")
PRINT LEN(d$); MID$(d$, 9, 1) = " "; MID$(d$, 12, 1); MID$(d$, 15, 1)
PRINT VAL(LEFT$(d$, 8)) > 20000101; VAL(MID$(d$, 10, 2)) < 24
PRINT LEN(FILEDATE$("box"))
TRY
  PRINT FILEDATE$("missing.txt")
CATCH
  PRINT ERR$
END TRY
