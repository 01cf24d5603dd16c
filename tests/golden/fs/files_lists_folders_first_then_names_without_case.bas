SUB listing(pattern$)
  n = FILES("tree", names$, pattern$)
  PRINT "["; pattern$; "]"; n;
  FOR i = 1 TO n
    PRINT " "; names$(i);
  NEXT
  PRINT
END SUB
x = MKDIR("tree/zz")
x = MKDIR("tree/Aa")
n = FILES("tree", all$)
PRINT n; LBOUND(all$); UBOUND(all$)
FOR i = 1 TO n
  PRINT all$(i)
NEXT
CALL listing("")
CALL listing("*.BAS")
CALL listing("#?.(bas|txt)")
CALL listing("data?.csv")
CALL listing("(bas")
CALL listing("*")
CALL listing("?.txt")
CALL listing("#?")
CALL listing("*a*")
CALL listing("ża*")
CALL listing("?aba.txt")
CALL listing("??aba.txt")
CALL listing("x.(dat|(TX|BA)t)")
n = FILES("tree/", slash$)
PRINT n
