SUB total(values())
END SUB
x = 1
CALL total(x)
