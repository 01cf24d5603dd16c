PRINT i i
x = 
IF 1 THEN
DO
FOR = 3
NEXT j
y$ = 1 + "a"
CALL nosuch(1)
END IF
PRINT i i
x = 
IF 1 THEN
DO
FOR = 3
NEXT j
y$ = 1 + "a"
CALL nosuch(1)
END IF
PRINT i i
x = 
IF 1 THEN
DO
FOR = 3
NEXT j
y$ = 1 + "a"
