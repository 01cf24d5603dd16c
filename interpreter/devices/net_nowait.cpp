// Non-blocking receives on a NetStream. The TLS stream's receive waits up to the stream's
// time-out; with a time-out of 0 its wait is a single poll, and the time-out it then
// reports means only that the rest of a record has not come yet.
#include "devices/net_nowait.h"

#include <cstring>

#include "devices/net_socket.h"

static const char TIMEOUT_TEXT[] = "No answer from server (timeout)";

int net_stream_recv_nowait(NetStream* stream, char* buffer, int size)
{
    if (!tls_stream_readable(stream))
        return NET_NOTHING_YET;
    if (!stream->tls_active)
        return net_recv(stream->socket, buffer, size);
    char kept[sizeof g_net_error];
    std::memcpy(kept, g_net_error, sizeof kept);
    int32_t timeout = stream->timeout_ms;
    stream->timeout_ms = 0;
    int n = tls_stream_recv(stream, buffer, size);
    stream->timeout_ms = timeout;
    if (n < 0 && std::strcmp(g_net_error, TIMEOUT_TEXT) == 0) {
        std::memcpy(g_net_error, kept, sizeof kept);
        return NET_NOTHING_YET;
    }
    return n;
}
