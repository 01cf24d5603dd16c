PRINT limit
PRINT limit(1)
CONST limit = 3
PRINT limit
