PRINT EXEC("exit 3")
PRINT EXEC("exit 0")
PRINT "["; EXEC$("echo hello"); "]"
PRINT "["; EXEC$("exit 2"); "]"
PRINT LEN(EXEC$("echo hello"))
