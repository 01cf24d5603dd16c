// NetStream: a byte stream over one TCP connection, plain or TLS (1.2 or 1.3, client side,
// every peer verified against the trusted roots and its host name). Used by TCPOPEN with
// "tls://", the HTTP client and MQTT. Failures return -1 (or NULL) and leave their text in
// g_net_error; nothing here raises.
#pragma once

#include <cstddef>
#include <cstdint>

#include <mbedtls/ssl.h>

struct NetStream {
    int32_t socket;      // -1 after a failed connect
    int32_t tls_active;  // 1 while ssl is initialised
    int32_t timeout_ms;  // how long a receive waits for data
    mbedtls_ssl_context ssl;
};

// Sets up a stream in place (cleared here); 0, or -1 with nothing left open.
int tls_stream_connect(NetStream* stream, const char* host, int port, int tls, int timeout_ms);
// A heap stream for its opener (TCPOPEN, MQTT), closed with tls_stream_close; NULL on failure.
NetStream* tls_stream_open(const char* host, int port, int tls, int timeout_ms);
// 0 when every byte is sent, else -1.
int tls_stream_send(NetStream* stream, const char* bytes, size_t length);
// Bytes received (> 0), 0 at the end of the stream, -1 on failure or time-out.
int tls_stream_recv(NetStream* stream, char* buffer, int size);
// 1 when decrypted bytes wait in the TLS layer or the socket is readable now, else 0.
int tls_stream_readable(NetStream* stream);
// Ends a stream set up in place: close notification, session freed, socket closed.
void tls_stream_end(NetStream* stream);
// Ends a heap stream from tls_stream_open and frees it; NULL is allowed.
void tls_stream_close(NetStream* stream);
// Releases the shared TLS state at the end of a run (after every stream is closed).
void tls_shutdown();
