A.bas
