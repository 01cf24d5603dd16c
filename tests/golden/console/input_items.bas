INPUT a$, b$, c
PRINT "["; a$; "]["; b$; "]"; c
INPUT a$, b$
PRINT "["; a$; "]["; b$; "]"
INPUT a$, b$
PRINT "["; a$; "]["; b$; "]"
INPUT a$, b$, c$
PRINT "["; a$; "]["; b$; "]["; c$; "]"
INPUT x, y
PRINT x; y
INPUT e$
PRINT "["; e$; "]"
INPUT h
PRINT h
