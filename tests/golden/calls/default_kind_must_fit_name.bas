SUB greet(name$ = 5)
END SUB
CALL greet
