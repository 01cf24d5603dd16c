' JSON paths and value texts as a program sees them, and text nested too deep for the
' reader: "" from JSON$, the count so far from JSONCOUNT, never a crash.
USE NET
j$ = "{""a"":{""b"":[10,20,30]}, ""s"": ""x\u00e9y"", ""n"": null, ""t"": true, ""e"": {}}"
PRINT JSON$(j$, "a.b[1]"); " "; JSON$(j$, "a.b.1"); " ["; JSON$(j$, "a.c"); "]"
PRINT JSON$(j$, "s"); " ["; JSON$(j$, "n"); "] "; JSON$(j$, "t"); " "; JSON$(j$, "a")
PRINT JSON$("""\ud83d\ude00""", ""); " "; LEN(JSON$("""\ud83d\ude00""", "")); LEN(JSON$("""\ud83d""", ""))
PRINT JSONCOUNT(j$, "a.b"); JSONCOUNT(j$, ""); JSONCOUNT(j$, "e"); JSONCOUNT("[]", ""); JSONCOUNT(j$, "s")
PRINT JSONKEY$(j$, "", 0); " "; JSONKEY$(j$, "", 4); " ["; JSONKEY$(j$, "", 5); "]["; JSONKEY$(j$, "a.b", 0); "]"
PRINT URLENCODE$("a b/c&d=e~"); " "; JSONSTR$("tab" + CHR$(9) + "quote""" + CHR$(1))
DIM parts$()
PRINT JSONSPLIT("[1, ""two"", null, [3]]", "", parts$); parts$(1); " "; parts$(2); " ["; parts$(3); "] "; parts$(4)
PRINT JSONSPLIT("{""k"": ""v"", ""w"": 2}", "", parts$); parts$(1); parts$(2)
PRINT JSONSPLIT("5", "", parts$); UBOUND(parts$)
deep$ = STRING$(100000, "[")
PRINT "["; JSON$(deep$, ""); "]"; JSONCOUNT("[1,2," + deep$, ""); JSONCOUNT(STRING$(512, "[") + STRING$(512, "]"), "")
PRINT JSONSPLIT("[1,2," + deep$, "", parts$)
