FUNCTION f(x)
  PRINT "F runs with"; x
  f = x * 10
END FUNCTION
FUNCTION add(a, b, c = 100)
  add = a + b + c
END FUNCTION
FUNCTION greet$(who$)
  greet$ = "hello " + who$
END FUNCTION
FUNCTION nothing()
  nothing = 7
END FUNCTION
SUB work(a)
END SUB
PRINT CALLFUNC("f", 2)
PRINT CALLFUNC("ADD", 1, 2); CALLFUNC("add", 1, 2, 3)
n$ = "gre" + "et$"
PRINT CALLFUNC$(n$, "there")
PRINT CALLFUNC("Nothing")
DATA "unknown", "work", "greet$", "empty", "number", "f$", "count"
FOR k = 1 TO 7
  READ case$
  TRY
    SELECT CASE case$
    CASE "unknown"
      x = CALLFUNC("nosuch", 1)
    CASE "work"
      x = CALLFUNC("work", 1)
    CASE "greet$"
      x = CALLFUNC("greet$", "x")
    CASE "empty"
      x = CALLFUNC("")
    CASE "number"
      x = CALLFUNC(42)
    CASE "f$"
      x$ = CALLFUNC$("f", 1)
    CASE "count"
      x = CALLFUNC("add", 1)
    END SELECT
    PRINT case$; ": not refused"
  CATCH
    PRINT ERR$
  END TRY
NEXT
PRINT CALLFUNC$("work")
