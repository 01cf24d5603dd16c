SUB tidy(optional$ = "x")
END SUB
SUB needs(code)
END SUB
ONSTOP "Tidy"
PRINT "defaults only: accepted"
ONSTOP "needs"
