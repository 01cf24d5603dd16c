q$ = CHR$(34)
DIM f$(1 TO 9)
f$(1) = "plain" : f$(2) = "" : f$(3) = " lead" : f$(4) = "trail "
f$(5) = "in side" : f$(6) = "a,b" : f$(7) = "say " + q$ + "hi" + q$
f$(8) = "two" + CHR$(10) + "lines" : f$(9) = "cr" + CHR$(13)
FOR i = 1 TO 9
  DIM one$(1 TO 1)
  one$(1) = f$(i)
  PRINT i; "["; CSVLINE$(one$); "]"
NEXT
PRINT CSVLINE$(f$, ";")
DIM n(1 TO 3)
n(1) = 1.5 : n(2) = -2 : n(3) = 1000000
PRINT CSVLINE$(n); " "; CSVLINE$(n, ".")
DIM s$(1 TO 2)
s$(1) = "a;b" : s$(2) = "c,d"
PRINT CSVLINE$(s$, ";")
DIM e$(1 TO 3)
PRINT "["; CSVLINE$(e$); "]"
DIM bad$(4)
bad$(0) = q$ : bad$(1) = "||" : bad$(2) = CHR$(10) : bad$(3) = "" : bad$(4) = CHR$(13)
FOR i = 0 TO 4
  TRY
    PRINT CSVLINE$(s$, bad$(i))
  CATCH
    PRINT ERR$
  END TRY
NEXT
TRY
  PRINT CSVLINE$(s$, 1)
CATCH
  PRINT ERR$
END TRY
DIM m$(2, 2)
TRY
  PRINT CSVLINE$(m$)
CATCH
  PRINT ERR$
END TRY
