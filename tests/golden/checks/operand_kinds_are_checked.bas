PRINT UCASE$(5)
PRINT LEFT$("abc", "1")
x = "a" + 1
x$ = "a" & 1
PRINT -"a"
PRINT "a" = 1
PRINT "a" * 2
PRINT MID$("abc", 1, "2")
PRINT LEN(INT(5))
PRINT "a" + "b"; 1 + 2; "a" & "b"; "a" < "b"
