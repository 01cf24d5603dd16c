PRINT "before"
SUB raise_it(t$)
  ERROR t$
END SUB
CALL raise_it("disk is full")
PRINT "not reached"
