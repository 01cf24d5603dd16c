' Cuts of a variable stay right after every kind of change to its text.
t$ = "abcdef"
PRINT t$(2:3); "|"; t$(5:99); "|"; t$(4:2); "|"
t$(2:2) = "ż"
PRINT t$(2:3); "|"; t$(6:7)
t$ = "xyz"
PRINT t$(3:3)
t$ = t$ & "ó!"
PRINT t$(4:5)
SWAP t$, u$
PRINT "["; t$(1:1); "]"; u$(1:2)
READ t$
PRINT t$(2:2)
DATA "qrs"
