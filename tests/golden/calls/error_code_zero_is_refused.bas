ERROR "bad", 0
