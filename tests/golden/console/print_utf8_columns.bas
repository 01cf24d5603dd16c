PRINT "zażółć", "|"
PRINT "zażółć"; TAB(9); "|"
PRINT "€€€€€€€€€€€€€€€€", "|"
