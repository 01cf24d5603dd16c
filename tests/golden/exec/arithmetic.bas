PRINT 7 \ 2; -7 \ 2; 7 MOD -2; -7 MOD 2
PRINT 1E15; 0.1 + 0.2; 2 ^ 60; 1 / 3
PRINT (-2) ^ 3; 2 ^ -1; -2 ^ 2
PRINT 1 = 1; NOT 5; NOT 0; 0 AND (1 / 0); 1 OR (1 / 0)
PRINT "a" & "b"; "a" < "B"; "abc" = "abc"
PRINT 5 / 0
