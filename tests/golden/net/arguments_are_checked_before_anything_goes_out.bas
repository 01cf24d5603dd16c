' NET arguments are checked before anything goes out, each error with ERRCODE 3;
' nothing here needs a peer (the ports named are refused or never reached).
USE NET
SUB report(what$)
  PRINT what$; ": "; ERR$; " ="; ERRCODE
END SUB
DIM d(3)
DIM bad(2)
bad(1) = 256
u = UDPOPEN()
PRINT u; NETCONNECTED(u); "["; NETFROM$(u); "]["; NETRECEIVE$(u); "]"; NETRECVN(u, fresh, 4)
PRINT HTTPSTATUS(); "["; HTTPRESPONSE$("Content-Type"); "]"; HTTPHEADER(); HTTPHEADER("X-A: 1"); HTTPHEADER("")
PRINT MQTTTOPIC$(1); MQTTTOPIC$(99); ISRETAINED(1); ISRETAINED(-3); MQTTCLOSE(1); MQTTCLOSE(42)
TRY
  e$ = HTTPGET$("ftp://example.invalid/")
CATCH
  CALL report("HTTPGET$ scheme")
END TRY
TRY
  e$ = HTTPGET$("http://127.0.0.1:1/", 99)
CATCH
  CALL report("HTTPGET$ timeout")
END TRY
TRY
  e$ = HTTPGET$(5)
CATCH
  CALL report("HTTPGET$ url kind")
END TRY
TRY
  e$ = HTTPGET$("http://127.0.0.1:70000/")
CATCH
  CALL report("HTTPGET$ bad port")
END TRY
TRY
  e$ = HTTPPOST$("http://127.0.0.1:1/", 7)
CATCH
  CALL report("HTTPPOST$ body kind")
END TRY
TRY
  n = HTTPSAVE("http://127.0.0.1:1/", "x.bin", 600001)
CATCH
  CALL report("HTTPSAVE timeout")
END TRY
TRY
  e$ = HTTPREQUEST$("G3T", "http://127.0.0.1:1/")
CATCH
  CALL report("HTTPREQUEST$ digit")
END TRY
TRY
  e$ = HTTPREQUEST$(STRING$(16, "A"), "http://127.0.0.1:1/")
CATCH
  CALL report("HTTPREQUEST$ 16 letters")
END TRY
TRY
  e$ = HTTPREQUEST$("", "http://127.0.0.1:1/")
CATCH
  CALL report("HTTPREQUEST$ empty")
END TRY
TRY
  n = HTTPHEADER("NoColon")
CATCH
  CALL report("HTTPHEADER colon")
END TRY
TRY
  n = HTTPHEADER("X-A: 1", "http://")
CATCH
  CALL report("HTTPHEADER server")
END TRY
TRY
  e$ = JSON$("[1]", "a[0")
CATCH
  CALL report("JSON$ path")
END TRY
TRY
  n = JSONCOUNT("[1]", "[")
CATCH
  CALL report("JSONCOUNT path")
END TRY
TRY
  e$ = JSONKEY$("{}", "x[1", 0)
CATCH
  CALL report("JSONKEY$ path")
END TRY
TRY
  n = JSONSPLIT(5, "", parts$)
CATCH
  CALL report("JSONSPLIT kinds")
END TRY
TRY
  n = JSONSPLIT("[1]", "[2", parts$)
CATCH
  CALL report("JSONSPLIT path")
END TRY
TRY
  n = JSONSPLIT("[1]", "", nums)
CATCH
  CALL report("JSONSPLIT number array")
END TRY
TRY
  h = TCPOPEN("127.0.0.1", 0)
CATCH
  CALL report("TCPOPEN port 0")
END TRY
TRY
  h = TCPOPEN("127.0.0.1", 80, 99)
CATCH
  CALL report("TCPOPEN timeout")
END TRY
TRY
  h = TCPOPEN("127.0.0.1", 1)
CATCH
  CALL report("TCPOPEN refused")
END TRY
TRY
  h = TCPSERVER(65536)
CATCH
  CALL report("TCPSERVER port")
END TRY
TRY
  h = UDPOPEN(-1)
CATCH
  CALL report("UDPOPEN port")
END TRY
TRY
  h = NETACCEPT(2)
CATCH
  CALL report("NETACCEPT free handle")
END TRY
TRY
  n = NETSEND(65, "x")
CATCH
  CALL report("NETSEND handle 65")
END TRY
TRY
  n = NETSEND(0, "x")
CATCH
  CALL report("NETSEND handle 0")
END TRY
TRY
  n = NETSEND(u, "x")
CATCH
  CALL report("NETSEND on UDP")
END TRY
TRY
  n = NETACCEPT(u)
CATCH
  CALL report("NETACCEPT on UDP")
END TRY
TRY
  n = UDPSEND(u, "127.0.0.1", 0, "x")
CATCH
  CALL report("UDPSEND port")
END TRY
TRY
  n = UDPSEND(u, "127.0.0.1", 9, 5)
CATCH
  CALL report("UDPSEND text kind")
END TRY
TRY
  n = NETSENDN(u, d, -1)
CATCH
  CALL report("NETSENDN count")
END TRY
TRY
  n = NETSENDN(u, d, 1)
CATCH
  CALL report("NETSENDN on UDP")
END TRY
TRY
  n = NETSENDN("u", d, 1)
CATCH
  CALL report("NETSENDN handle text")
END TRY
TRY
  n = NETRECVN(u, d, 0)
CATCH
  CALL report("NETRECVN count 0")
END TRY
TRY
  n = NETRECVN(u, d, 65537)
CATCH
  CALL report("NETRECVN count 65537")
END TRY
TRY
  n = NETRECVN(u, s$, 1)
CATCH
  CALL report("NETRECVN text array")
END TRY
TRY
  n = UDPSENDN(u, 5, 9, d, 1)
CATCH
  CALL report("UDPSENDN address")
END TRY
TRY
  n = UDPSENDN(u, "127.0.0.1", 0, d, 1)
CATCH
  CALL report("UDPSENDN port")
END TRY
TRY
  n = UDPSENDN(u, "127.0.0.1", 9, d, 65508)
CATCH
  CALL report("UDPSENDN size")
END TRY
TRY
  n = UDPSENDN(u, "127.0.0.1", 9, bad, 2)
CATCH
  CALL report("UDPSENDN byte")
END TRY
TRY
  m = MQTTCONNECT("127.0.0.1", 1883, "id", "user")
CATCH
  CALL report("MQTTCONNECT four")
END TRY
TRY
  m = MQTTCONNECT("127.0.0.1", 1883, "id", "u", "p", "will")
CATCH
  CALL report("MQTTCONNECT six")
END TRY
TRY
  m = MQTTCONNECT("127.0.0.1", 1883, "id", "u", "p", "", "gone")
CATCH
  CALL report("MQTTCONNECT will")
END TRY
TRY
  m = MQTTCONNECT("mqtt://127.0.0.1", 0)
CATCH
  CALL report("MQTTCONNECT port")
END TRY
TRY
  m = MQTTCONNECT("127.0.0.1", 1)
CATCH
  CALL report("MQTTCONNECT refused")
END TRY
TRY
  n = MQTTPUBLISH(1, "t", "m")
CATCH
  CALL report("MQTTPUBLISH handle")
END TRY
TRY
  n = MQTTSUBSCRIBE(9, "t")
CATCH
  CALL report("MQTTSUBSCRIBE handle")
END TRY
TRY
  e$ = MQTTRECEIVE$(0)
CATCH
  CALL report("MQTTRECEIVE$ handle")
END TRY
TRY
  n = MQTTCONNECTED(2)
CATCH
  CALL report("MQTTCONNECTED handle")
END TRY
PRINT NETCLOSE(u)
TRY
  n = NETCLOSE(u)
CATCH
  CALL report("NETCLOSE twice")
END TRY
