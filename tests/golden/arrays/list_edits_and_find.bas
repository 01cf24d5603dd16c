OPTION BASE 1
SUB show(label$, a())
  PRINT label$; LBOUND(a); "to"; UBOUND(a); ":";
  FOR i = LBOUND(a) TO UBOUND(a)
    PRINT a(i);
  NEXT
  PRINT
END SUB
SUB show_text(label$, a$())
  PRINT label$; SIZE(a$); ":";
  FOR i = LBOUND(a$) TO UBOUND(a$)
    PRINT " ["; a$(i); "]";
  NEXT
  PRINT
END SUB
DIM l() = {}
CALL show("empty", l)
PRINT "APPEND gives"; APPEND(l, 5)
x = APPEND(l, 9)
CALL show("appended", l)
x = INSERT(l, 2, 7)
CALL show("inserted in the middle", l)
x = INSERT(l, 1, 1)
CALL show("inserted first", l)
x = INSERT(l, 5, 11)
CALL show("inserted at the end", l)
x = INSERT(l, 2.6, 3)
CALL show("position rounded", l)
x = REMOVE(l, 1)
CALL show("removed first", l)
x = REMOVE(l, UBOUND(l))
CALL show("removed last", l)
x = REMOVE(l, 2)
CALL show("removed middle", l)
FOR i = 1 TO 20
  x = APPEND(l, i * 10)
NEXT
PRINT "grown:"; SIZE(l); l(SIZE(l))
DIM f() = {5, 7, 7}
PRINT "FIND 7:"; FIND(f, 7); " from 3:"; FIND(f, 7, 3); " 9:"; FIND(f, 9)
PRINT "from 0:"; FIND(f, 5, 0); " from 99:"; FIND(f, 5, 99); " from 2.5:"; FIND(f, 7, 2.5)
DIM t$() = {"a", "", "B"}
PRINT "text:"; FIND(t$, "B"); FIND(t$, ""); FIND(t$, "b")
x = APPEND(t$, "")
x = INSERT(t$, 1, "first")
CALL show_text("text list", t$)
DIM z() = {}
PRINT "none in empty:"; FIND(z, 1)
x = INSERT(z, 1, 42)
CALL show("first by INSERT", z)
x = REMOVE(z, 1)
CALL show("emptied", z)
x = APPEND(z, 8)
CALL show("refilled", z)
OPTION BASE 0
DIM zero() = {}
x = APPEND(zero, 3)
x = APPEND(zero, 4)
CALL show("base 0", zero)
PRINT "FIND missing:"; FIND(zero, 9)
TYPE bag
  names$()
  n
END TYPE
DIM b AS bag
x = APPEND(b.names$, "p")
x = APPEND(b.names$, "q")
CALL show_text("field list", b.names$)
PRINT "FIND in field:"; FIND(b.names$, "q")
