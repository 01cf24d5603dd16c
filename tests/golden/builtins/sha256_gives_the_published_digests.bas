' SHA256$ of the FIPS 180-2 messages, in hex and in Base64, and the form's message
PRINT SHA256$("")
PRINT SHA256$("abc")
PRINT SHA256$("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
PRINT SHA256$(STRING$(1000000, "a"))
PRINT SHA256$("abc", "HEX")
PRINT SHA256$("abc", "")
PRINT SHA256$("abc", "base64")
PRINT SHA256$("", "BASE64")
PRINT LEN(SHA256$("x", "base64")); LEN(SHA256$("x"))
' the bytes of the text are hashed, not its characters
PRINT SHA256$("zażółć")
TRY
  PRINT SHA256$("abc", "b64")
CATCH
  PRINT ERR$; ERRCODE
END TRY
