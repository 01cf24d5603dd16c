SUB greet(name$)
END SUB
n = 5
CALL greet(n)
