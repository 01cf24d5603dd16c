REM fine
PRINT "unclosed
