' The first program: prints a greeting and the arguments it was given.
PRINT "Hello from quorlin!"
IF COMMAND$ <> "" THEN PRINT "Arguments: "; COMMAND$
END
