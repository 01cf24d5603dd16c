CALL "ab" < "b"
