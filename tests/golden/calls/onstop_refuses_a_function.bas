FUNCTION tidy()
  tidy = 1
END FUNCTION
ONSTOP "tidy"
