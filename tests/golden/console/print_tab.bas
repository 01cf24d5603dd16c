PRINT TAB(5); "x"
PRINT "ab"; TAB(3); "c"
PRINT "abcdef"; TAB(3); "z"
PRINT "abc"; TAB(3); "w"
PRINT TAB(0); "t0"
PRINT TAB(-4); "tn"
PRINT TAB(2.6); "r"
PRINT "k"; TAB(6)
PRINT "end"
