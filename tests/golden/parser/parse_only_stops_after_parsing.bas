SUB greet(name$)
  PRINT "Hello, "; name$
END SUB
greet("you")
