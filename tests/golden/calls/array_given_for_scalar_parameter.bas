DIM a(3)
SUB bump(n)
END SUB
CALL bump(a)
