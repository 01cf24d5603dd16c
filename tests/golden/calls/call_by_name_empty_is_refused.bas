CALL ""
