DIM names$(2)
SUB total(values())
END SUB
CALL total(names$)
