DIM addresses$() = {"ftp://x", "file:", "socket://", "socket://?raw", "socket://printer?bin", "socket://host:0", "socket://host:x", "socket://host:70000", "ipp://printer/ipp/print"}
FOR i = LBOUND(addresses$) TO UBOUND(addresses$)
  PRINTER addresses$(i)
  LPRINT "text"
  TRY
    LPRINT END
    PRINT "sent"
  CATCH
    PRINT ERR$
  END TRY
NEXT i
PRINTER "file:out.pdf"
LPRINT "written"
LPRINT END
PRINT FILEEXISTS("out.pdf")
KILL "out.pdf"
