// Connecting, sending and receiving on a NetStream, and the send and receive callbacks the
// TLS library runs over the stream's socket. The receive callback waits through the socket
// layer, so the idle hook keeps windows alive during a handshake or a slow answer.
#include "devices/tls_stream.h"

#include <mbedtls/net_sockets.h>

#include <cstdlib>
#include <cstring>

#include "devices/net_socket.h"
#include "devices/tls_setup.h"

// A connection starts as a plain TCP socket; when TLS is asked for, a session is laid over it and
// its handshake finished before the caller gets the stream. From then on tls_active picks the
// path: bytes go straight to the socket layer, or through the session, which calls back into
// tls_bio_send and tls_bio_recv with the stream as context. The session keeps that pointer, so a
// TLS stream must stay at one address until it is ended. Failures during set-up close whatever was
// opened and leave socket at -1.
static int tls_bio_send(void* context, const unsigned char* bytes, size_t length)
{
    NetStream* stream = static_cast<NetStream*>(context);
    if (net_send_all(stream->socket, reinterpret_cast<const char*>(bytes), length) != 0)
        return MBEDTLS_ERR_NET_SEND_FAILED;
    return (int)length;
}

static int tls_bio_recv(void* context, unsigned char* buffer, size_t size)
{
    NetStream* stream = static_cast<NetStream*>(context);
    // The time-out code travels up through the library unchanged, which is how run_handshake and
    // tls_stream_recv can tell a silent peer from a broken connection.
    if (!net_wait_readable(stream->socket, stream->timeout_ms))
        return MBEDTLS_ERR_SSL_TIMEOUT;
    // The socket layer takes an int length, so a request above 1 GiB is cut to 1 GiB; the library
    // asks again for what is still missing.
    int want = size > 0x40000000 ? 0x40000000 : (int)size;
    int n = net_recv(stream->socket, reinterpret_cast<char*>(buffer), want);
    // A 0 from the socket is passed on as it is: the library turns it into
    // MBEDTLS_ERR_SSL_CONN_EOF, which tls_stream_recv reports as the end of the stream.
    return n < 0 ? MBEDTLS_ERR_NET_RECV_FAILED : n;
}

static bool tls_retry_code(int code)
{
    return code == MBEDTLS_ERR_SSL_WANT_READ || code == MBEDTLS_ERR_SSL_WANT_WRITE;
}

// The close notification may fail on a peer that is gone; the text of the failure that
// made us close must survive it.
static void end_session(NetStream* stream)
{
    // Plain streams and sessions already ended stop here, so the context is freed once only.
    if (!stream->tls_active)
        return;
    char kept[sizeof g_net_error];
    std::memcpy(kept, g_net_error, sizeof kept);
    mbedtls_ssl_close_notify(&stream->ssl);
    mbedtls_ssl_free(&stream->ssl);
    stream->tls_active = 0;
    std::memcpy(g_net_error, kept, sizeof kept);
}

// The session ends before the socket closes, because the close notification still has to go out
// over that socket.
static int fail_after_session(NetStream* stream)
{
    end_session(stream);
    net_close_socket(stream->socket);
    stream->socket = -1;
    return -1;
}

static int run_handshake(NetStream* stream, const char* host)
{
    int code;
    do {
        code = mbedtls_ssl_handshake(&stream->ssl);
    } while (tls_retry_code(code));
    if (code == 0)
        return 0;
    // Library codes are negative; the code is negated and the minus sign printed by hand, so
    // -0x2700 reads as "-0x2700" and not as a long two's complement number.
    if (code == MBEDTLS_ERR_SSL_TIMEOUT)
        net_set_error("TLS: %s did not answer in time", host);
    else
        net_set_error("TLS handshake with %s failed (code -0x%04X)", host, (unsigned)-code);
    return -1;
}

int tls_stream_connect(NetStream* stream, const char* host, int port, int tls, int timeout_ms)
{
    std::memset(stream, 0, sizeof *stream);
    stream->timeout_ms = timeout_ms;
    stream->socket = net_tcp_connect(host, port, timeout_ms);
    if (stream->socket < 0)
        return -1;
    if (!tls)
        return 0;
    // The context is not initialised yet at this point, so the socket is all there is to undo.
    if (tls_setup_ready() != 0) {
        net_close_socket(stream->socket);
        stream->socket = -1;
        return -1;
    }
    mbedtls_ssl_init(&stream->ssl);
    // Set right after the init and before the first step that can fail, so that fail_after_session
    // frees the context.
    stream->tls_active = 1;
    // The host name is both sent to the server and compared with its certificate, so it must be
    // set before the handshake.
    if (mbedtls_ssl_setup(&stream->ssl, tls_setup_config()) != 0 ||
        mbedtls_ssl_set_hostname(&stream->ssl, host) != 0) {
        net_set_error("TLS: setup failed");
        return fail_after_session(stream);
    }
    // The last argument would be a receive callback with its own time-out; it stays null because
    // tls_bio_recv already waits by timeout_ms.
    mbedtls_ssl_set_bio(&stream->ssl, stream, tls_bio_send, tls_bio_recv, nullptr);
    if (run_handshake(stream, host) != 0)
        return fail_after_session(stream);
    return 0;
}

NetStream* tls_stream_open(const char* host, int port, int tls, int timeout_ms)
{
    NetStream* stream = static_cast<NetStream*>(std::calloc(1, sizeof(NetStream)));
    if (!stream) {
        net_set_error("Out of memory");
        return nullptr;
    }
    if (tls_stream_connect(stream, host, port, tls, timeout_ms) != 0) {
        std::free(stream);
        return nullptr;
    }
    return stream;
}

int tls_stream_send(NetStream* stream, const char* bytes, size_t length)
{
    if (!stream->tls_active)
        return net_send_all(stream->socket, bytes, length);
    const unsigned char* at = reinterpret_cast<const unsigned char*>(bytes);
    while (length > 0) {
        // One write may take only part of the bytes, so the loop moves on by what was accepted.
        // After a retry code the position and length stay as they were, as the library wants the
        // same call repeated.
        int n = mbedtls_ssl_write(&stream->ssl, at, length);
        if (tls_retry_code(n))
            continue;
        if (n < 0) {
            net_set_error("TLS: send failed");
            return -1;
        }
        at += n;
        length -= (size_t)n;
    }
    return 0;
}

static int plain_recv(NetStream* stream, char* buffer, int size)
{
    if (!net_wait_readable(stream->socket, stream->timeout_ms)) {
        net_set_error("No answer from server (timeout)");
        return -1;
    }
    return net_recv(stream->socket, buffer, size);
}

int tls_stream_recv(NetStream* stream, char* buffer, int size)
{
    if (!stream->tls_active)
        return plain_recv(stream, buffer, size);
    for (;;) {
        int n = mbedtls_ssl_read(&stream->ssl, reinterpret_cast<unsigned char*>(buffer),
                                 (size_t)size);
        if (n > 0)
            return n;
        // A TLS 1.3 server may send session tickets between data; the library reports one through
        // its own code, which is neither data nor a failure, so reading goes on.
        if (tls_retry_code(n) || n == MBEDTLS_ERR_SSL_RECEIVED_NEW_SESSION_TICKET)
            continue;
        // A failed socket receive counts as the end of the stream, as a peer's close does.
        if (n == 0 || n == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY || n == MBEDTLS_ERR_SSL_CONN_EOF ||
            n == MBEDTLS_ERR_NET_RECV_FAILED)
            return 0;
        if (n == MBEDTLS_ERR_SSL_TIMEOUT)
            net_set_error("No answer from server (timeout)");
        else
            net_set_error("TLS: receive failed (code -0x%04X)", (unsigned)-n);
        return -1;
    }
}

int tls_stream_readable(NetStream* stream)
{
    // Bytes the session has already decrypted have left the socket, so asking the socket alone
    // would report nothing while data waits.
    if (stream->tls_active && mbedtls_ssl_get_bytes_avail(&stream->ssl) > 0)
        return 1;
    return net_select(stream->socket, 0, 0);
}

void tls_stream_end(NetStream* stream)
{
    end_session(stream);
    net_close_socket(stream->socket);
    stream->socket = -1;
}

void tls_stream_close(NetStream* stream)
{
    if (!stream)
        return;
    tls_stream_end(stream);
    std::free(stream);
}
