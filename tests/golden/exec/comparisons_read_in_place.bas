' Comparisons of variables, elements and fields, read where they lie: UTF-8 and
' number texts compare by their bytes; a right operand that changes the left one
' (through a FUNCTION, in an index or on its own) is compared with the left's value
' from before; the errors come as the operands' reads and kinds give them.
TYPE person
  name$, age
  tags$(2)
END TYPE
DIM p AS person
DIM q AS person
p.name$ = "Émile"
q.name$ = "Emile"
p.tags$(1) = "10"
q.tags$(2) = "9"
DIM w$() = {"abc", "abd", "", "ab", "日本", "日", "10", "9", "1e1", "10", "abc"}
a$ = "abc"
b$ = "abd"
SUB row(label$, x$, y$)
  PRINT label$; " "; x$ = y$; x$ <> y$; x$ < y$; x$ > y$; x$ <= y$; x$ >= y$
END SUB
FOR i = 0 TO 9
  PRINT i; w$(i) = w$(i + 1); w$(i) <> w$(i + 1); w$(i) < w$(i + 1);
  PRINT w$(i) > w$(i + 1); w$(i) <= w$(i + 1); w$(i) >= w$(i + 1)
NEXT i
PRINT "vars"; a$ = b$; a$ < b$; a$ = w$(0); w$(10) = a$;
PRINT a$ >= "abc"; "abd" > a$; "" < a$; a$ < ""
PRINT "fields"; p.name$ = q.name$; p.name$ > q.name$; p.name$ < "F"; q.name$ = "Emile";
PRINT p.tags$(1) < q.tags$(2); p.tags$(2) = q.tags$(1); p.tags$(2) = ""
PRINT "mixed"; w$(0) = p.name$; q.name$ < w$(1); p.tags$(1) = w$(6); w$(7) = q.tags$(2)
CALL row("row", w$(4), w$(5))
n = 3
m = 3
DIM k(1 TO 3)
k(2) = 3
PRINT "numbers"; n = m; n < k(2); k(2) = m; k(1) < n; 2 < n
FUNCTION swap_a$()
  a$ = "zzz"
  swap_a$ = "abd"
END FUNCTION
PRINT "before change"; a$ < swap_a$(); a$
a$ = "abc"
FUNCTION bump(i)
  w$(i) = "zzz"
  bump = i + 1
END FUNCTION
PRINT "index changes it"; w$(0) < w$(bump(0)); w$(0)
w$(0) = "abc"
PRINT "literal left"; "abc" = w$(bump(0)); w$(0)
w$(0) = "abc"
FUNCTION rename$()
  p.name$ = "Aaron"
  rename$ = "Zed"
END FUNCTION
PRINT "field changed"; p.name$ > rename$(); p.name$
' A field's kind is known only when it is read: the kinds meet in the comparison.
FUNCTION loud(i)
  PRINT "(loud ran)";
  loud = i
END FUNCTION
DIM tests$(1 TO 9)
tests$(1) = "p.age < a$"
tests$(2) = "a$ = p.age"
tests$(3) = "p.age = w$(bump(1))"
tests$(4) = "w$(99) = w$(bump(1))"
tests$(5) = "w$(1) = w$(99)"
tests$(6) = "w$(loud(99)) = w$(loud(1))"
tests$(7) = "p.tags$ = a$"
tests$(8) = "w$ = a$"
tests$(9) = "p.age = n"
FOR t = 1 TO 9
  TRY
    SELECT CASE t
    CASE 1
      x = p.age < a$
    CASE 2
      x = a$ = p.age
    CASE 3
      x = p.age = w$(bump(1))
    CASE 4
      x = w$(99) = w$(bump(1))
    CASE 5
      x = w$(1) = w$(99)
    CASE 6
      x = w$(loud(99)) = w$(loud(1))
    CASE 7
      x = p.tags$ = a$
    CASE 8
      x = w$ = a$
    CASE 9
      x = p.age = n
    END SELECT
    PRINT tests$(t); ": no error"; x
  CATCH
    PRINT tests$(t); ": "; ERR$
  END TRY
NEXT t
PRINT "w$(1) after"; " "; w$(1); " "; w$(2)
IF w$(1) = "abd" THEN PRINT "if reads it" ELSE PRINT "if misses"
w$(1) = "d"
w$(2) = "a"
DO WHILE w$(2) < w$(1)
  w$(2) = CHR$(ASC(w$(2)) + 1)
LOOP
PRINT "loop ended at "; w$(2)
