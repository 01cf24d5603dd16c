DEF half(t$) = t$ + "/2"
PRINT half("x")
