PRINTER "socket://"
LPRINT "page one"; 
LPRINT 42
PRINT "done"
