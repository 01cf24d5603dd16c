PRINT #0, "console"
PRINT #0: "also console";
PRINT #-0.4, " rounds to 0"
PRINT #255.6, "x"
