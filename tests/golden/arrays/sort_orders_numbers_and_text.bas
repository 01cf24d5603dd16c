SUB show(label$, a())
  PRINT label$;
  FOR i = LBOUND(a) TO UBOUND(a)
    PRINT a(i);
  NEXT
  PRINT
END SUB
SUB show_text(label$, a$())
  PRINT label$;
  FOR i = LBOUND(a$) TO UBOUND(a$)
    PRINT " "; a$(i);
  NEXT
  PRINT
END SUB
DIM a() = {3, 1, 2}
r = SORT(a)
CALL show("ascending:", a)
PRINT "result:"; r
SORT(a, 1)
CALL show("descending:", a)
SORT(a, 0)
CALL show("option 0:", a)
DIM d() = {5, -1, 5, 0, -7.5, 2, 5, 1E10, -1}
SORT(d)
CALL show("duplicates:", d)
SORT(d, -1)
CALL show("descending:", d)
DIM n$() = {"b", "B", "a", "", "ab", "A", "10", "9"}
SORT(n$)
CALL show_text("bytewise:", n$)
SORT(n$, 1)
CALL show_text("descending:", n$)
DIM one() = {4}
SORT(one)
CALL show("one:", one)
DIM none() = {}
SORT(none)
PRINT "empty:"; SIZE(none)
DIM b(3 TO 6)
b(3) = 9: b(4) = 7: b(5) = 8: b(6) = 6
SORT(b)
CALL show("lower bound 3:", b)
DIM big(1 TO 1000)
FOR i = 1 TO 1000
  big(i) = (i * 7919) MOD 1000
NEXT
SORT(big)
ok = 1
FOR i = 1 TO 1000
  IF big(i) <> i - 1 THEN ok = 0
NEXT
PRINT "1000 sorted:"; ok
