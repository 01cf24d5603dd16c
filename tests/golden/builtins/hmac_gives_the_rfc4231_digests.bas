' HMAC$ against the HMAC-SHA-256 test cases of RFC 4231; binary keys and messages are made
' with BYTES$ from arrays of byte values (their elements from 0)
FUNCTION repeated$(value, count)
  LOCAL b(count)
  FOR i = 0 TO count - 1
    b(i) = value
  NEXT i
  repeated$ = BYTES$(b, count)
END FUNCTION

FUNCTION counting$(count)
  LOCAL b(count)
  FOR i = 0 TO count - 1
    b(i) = i + 1
  NEXT i
  counting$ = BYTES$(b, count)
END FUNCTION

' the bytes of a hex text
FUNCTION unhex$(h$)
  LOCAL b(LEN(h$) / 2)
  FOR i = 0 TO LEN(h$) / 2 - 1
    b(i) = (INSTR("0123456789abcdef", MID$(h$, 2 * i + 1, 1)) - 1) * 16 + INSTR("0123456789abcdef", MID$(h$, 2 * i + 2, 1)) - 1
  NEXT i
  unhex$ = BYTES$(b, LEN(h$) / 2)
END FUNCTION

PRINT HMAC$(repeated$(11, 20), "Hi There")
PRINT HMAC$("Jefe", "what do ya want for nothing?")
PRINT HMAC$(repeated$(170, 20), repeated$(221, 50))
PRINT HMAC$(counting$(25), repeated$(205, 50))
PRINT LEFT$(HMAC$(repeated$(12, 20), "Test With Truncation"), 32)
PRINT HMAC$(repeated$(170, 131), "Test Using Larger Than Block-Size Key - Hash Key First")
PRINT HMAC$(repeated$(170, 131), "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be hashed before being used by the HMAC algorithm.")
PRINT HMAC$("Jefe", "what do ya want for nothing?", "base64")
' a key longer than the 64-byte block counts as its SHA-256 digest; one of 64 bytes does not
k$ = STRING$(65, "k")
PRINT HMAC$(k$, "message") = HMAC$(unhex$(SHA256$(k$)), "message")
PRINT HMAC$(STRING$(64, "k"), "message") = HMAC$(unhex$(SHA256$(STRING$(64, "k"))), "message")
PRINT HMAC$("", "")
TRY
  PRINT HMAC$("key", "message", "raw")
CATCH
  PRINT ERR$; ERRCODE
END TRY
