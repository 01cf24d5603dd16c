' Appends through every road to a string: by-reference parameters (two of them to the
' same variable), SHARED names of an EXTERNAL procedure, elements, TYPE fields and
' elements of structure arrays; then the texts stay right for LEN, MID$ and cuts,
' with UTF-8 characters added before, between and after plain ones.
s$ = "a"
CALL add_to(s$)
CALL add_to(s$)
PRINT s$
CALL add_twice(s$, s$)
PRINT s$
' A piece that is the target itself, under another name or as the same element.
al$ = "q"
CALL alias_twice(al$)
PRINT al$
DIM list$(3)
list$(2) = "L"
CALL add_to(list$(2))
PRINT list$(2)

shared$ = "sh"
CALL external_adds
PRINT shared$; " "; LEN(shared$)

FOR i = 1 TO 3
  FOR j = 1 TO i
    list$(i) = list$(i) + CHR$(96 + j)
  NEXT j
NEXT i
k = 3
list$(k) = list$(k) & "!"
list$(k - 1) = list$(k - 1) + "?"
PRINT list$(1); " "; list$(2); " "; list$(3)
list$(k) = list$(k) + list$(3) + list$(2)
PRINT list$(3)
DIM grid$(2, 2)
FOR r = 1 TO 2
  FOR c = 1 TO 2
    grid$(r, c) = grid$(r, c) + STR$(r) + STR$(c)
    grid$(r, c) = grid$(r, c) + "."
  NEXT c
NEXT r
PRINT grid$(1, 1); grid$(1, 2); grid$(2, 1); grid$(2, 2)

TYPE person
  name$, age
  tags$(2)
END TYPE
DIM p AS person
p.name$ = "Ann"
p.name$ = p.name$ + " " + "Lee"
p.tags$(1) = p.tags$(1) + "x"
p.tags$(1) = p.tags$(1) + "y"
DIM team(2) AS person
team(2).name$ = team(2).name$ & "Bo"
team(2).name$ = team(2).name$ & "b"
q = p
p.name$ = p.name$ + "!"
p.tags$(2) = p.tags$(2) + "t"
p.tags$(2) = p.tags$(2) + p.tags$(2) + p.tags$(1)
PRINT p.name$; "|"; q.name$; "|"; p.tags$(1); "|"; p.tags$(2); "|"; team(2).name$; "|"; team(1).name$; "|"

' UTF-8: the characters, not the bytes, are counted and cut.
u$ = "ab"
u$ = u$ + "ż"
PRINT LEN(u$); " "; MID$(u$, 3, 1); " "; u$(3:3); " "; u$(2:3)
u$ = u$ + "cd"
PRINT LEN(u$); " "; u$(4:5); " "; MID$(u$, 4); " "; u$(3:4)
v$ = ""
FOR i = 1 TO 40
  v$ = v$ + "x"
NEXT i
PRINT v$(39:40); " "; LEN(v$)
v$ = v$ + "é" + "y"
PRINT v$(40:42); " "; LEN(v$); " "; v$(41:41)
FOR i = 1 TO 10
  v$ = v$ + "z"
NEXT i
PRINT v$(41:44); " "; LEN(v$); " "; RIGHT$(v$, 3)
w$ = "źó"
FOR i = 1 TO 3
  w$ = w$ + "ł" + "a"
NEXT i
PRINT w$; " "; LEN(w$); " "; w$(3:4); " "; MID$(w$, 7, 2)
END

SUB add_to(t$)
  t$ = t$ + "+"
END SUB

SUB alias_twice(p$)
  al$ = al$ + p$ + "." + p$
  al$ = al$ + al$
END SUB

SUB add_twice(x$, y$)
  x$ = x$ + y$ + "="
END SUB

EXTERNAL SUB external_adds
  SHARED shared$
  FOR n = 1 TO 3
    shared$ = shared$ + STR$(n)
  NEXT n
  shared$ &= "."
END SUB
