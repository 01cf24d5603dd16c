mode$ = ""
FUNCTION meddle(a$, b$)
  SELECT CASE mode$
  CASE "append"
    x = APPEND(w$, "extra")
  CASE "insert"
    x = INSERT(w$, 1, "extra")
  CASE "remove"
    x = REMOVE(w$, 1)
  CASE "split"
    x = SPLIT("p,q", w$)
  CASE "resort"
    SORT(w$)
  CASE "redim"
    REDIM w$(1 TO 2)
  CASE "caught"
    TRY
      x = APPEND(w$, "extra")
    CATCH
      refused = refused + 1
    END TRY
  CASE "other"
    x = APPEND(other$, a$)
    SORT(other$)
  CASE ELSE
  END SELECT
  meddle = 0
  IF a$ < b$ THEN meddle = -1
  IF a$ > b$ THEN meddle = 1
END FUNCTION
SUB show(label$, a$())
  PRINT label$; SIZE(a$); ":";
  FOR i = LBOUND(a$) TO UBOUND(a$)
    PRINT " "; a$(i);
  NEXT
  PRINT
END SUB
DIM modes$() = {"append", "insert", "remove", "split", "resort", "redim"}
FOR m = 0 TO 5
  x = SPLIT("c,a,d,b", w$)
  mode$ = modes$(m)
  TRY
    SORT(w$, "meddle")
    PRINT mode$; ": not refused"
  CATCH
    PRINT mode$; ": "; ERR$
  END TRY
  CALL show(" left", w$)
NEXT
x = SPLIT("c,a,d,b", w$)
mode$ = "caught"
refused = 0
SORT(w$, "meddle")
CALL show("caught inside, still sorted", w$)
PRINT "refusals caught:"; refused
DIM other$() = {}
mode$ = "other"
SORT(w$, "meddle")
CALL show("another list may change", other$)
mode$ = "append"
x = APPEND(w$, "after")
CALL show("free again", w$)
mode$ = ""
SORT(w$, "meddle")
CALL show("sorted again", w$)
