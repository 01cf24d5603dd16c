DATA 1, -2, "three"
READ a, b, c$
PRINT a; b; c$
RESTORE
READ d
PRINT d
READ e, f
READ g
