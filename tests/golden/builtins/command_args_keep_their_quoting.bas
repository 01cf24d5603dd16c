PRINT "["; COMMAND$; "]"
PRINT "["; PROGDIR$; "]"
