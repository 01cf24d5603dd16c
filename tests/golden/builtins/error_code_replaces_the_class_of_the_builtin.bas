USE NET
FUNCTION failing$(code)
  IF code = 0 THEN ERROR "no code given"
  ERROR "code given", code
END FUNCTION
FUNCTION dividing$()
  d = 1 / 0
END FUNCTION
TRY
  x$ = HTTPGET$(failing$(42))
CATCH
  PRINT ERR$; ERRCODE
END TRY
TRY
  x = LEN(failing$(0))
CATCH
  PRINT ERR$; ERRCODE
END TRY
TRY
  x = LEN(dividing$())
CATCH
  PRINT ERR$; ERRCODE
END TRY
TRY
  x$ = HTTPGET$("x")
CATCH
  PRINT ERR$; ERRCODE
END TRY
