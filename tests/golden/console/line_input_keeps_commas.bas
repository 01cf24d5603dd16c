LINE INPUT a$, b$
PRINT "["; a$; "]"
PRINT "["; b$; "]"
LINE INPUT c$
PRINT "["; c$; "]"
