PRINT z
PRINT z + 1
PRINT "["; z$; "]"
PRINT z$
a = 1
PRINT a
INPUT b
PRINT b
