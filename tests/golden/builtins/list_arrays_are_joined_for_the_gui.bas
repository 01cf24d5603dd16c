USE GUI
DIM items$(2)
items$(0) = "a" : items$(2) = "b"
DIM grid$(1, 1)
DIM numbers(2)
TRY
  x = RADIO(items$, 1)
CATCH
  PRINT ERR$
END TRY
TRY
  x = DROPDOWN(numbers)
CATCH
  PRINT ERR$
END TRY
TRY
  x = RADIO(grid$)
CATCH
  PRINT ERR$
END TRY
TRY
  x = DROPDOWN(grid$)
CATCH
  PRINT ERR$
END TRY
TRY
  x = ADDITEM(1, grid$)
CATCH
  PRINT ERR$
END TRY
TRY
  x = ADDITEM(grid$, items$)
CATCH
  PRINT ERR$
END TRY
TRY
  x = LABEL(grid$)
CATCH
  PRINT ERR$
END TRY
