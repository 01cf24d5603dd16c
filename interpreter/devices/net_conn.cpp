// The connections of the NET module: the table of 64 handles and the TCP, TLS, server and
// UDP built-ins on it. Receives never wait; a TCP connection found gone on a receive is
// not an error but is marked closed, so NETCONNECTED turns 0 and the next NETSEND fails.
#include <cstring>
#include <string>

#include "core/builtin_dispatch.h"
#include "core/errors.h"
#include "devices/net_internal.h"
#include "devices/net_nowait.h"
#include "devices/net_socket.h"

// Keeps open sockets and TLS streams in a table indexed by handle and carries out the connection
// built-ins on it. Opening makes the socket or stream first and then gives it a slot; every later
// call turns its handle into a record, checks the kind and works on that record. Slot 0 is never
// handed out, so 0 can mean "no client" in NETACCEPT. Sends and receives pick TLS or the plain
// socket by whether the record has a stream. The receive buffer is shared by all connections, so
// its bytes must be used before the next receive.
NetConn g_net_conns[NET_CONN_MAX + 1];
char g_net_recv_buffer[NET_RECV_BUFFER_SIZE];

constexpr int TIMEOUT_DEFAULT_MS = 15000;
constexpr int TIMEOUT_MIN_MS = 100;
constexpr int TIMEOUT_MAX_MS = 600000;

void net_raise_error()
{
    raise_runtime_error("%s", net_last_error());
}

NetConn* net_conn_of(int32_t handle, const char* name)
{
    // The range test comes first, as the handle is a number from the program and indexes the
    // table.
    if (handle < 1 || handle > NET_CONN_MAX || g_net_conns[handle].kind == NETCONN_FREE)
        raise_runtime_error("%s: invalid connection handle", name);
    return &g_net_conns[handle];
}

static NetConn* conn_arg(const Value* args, int index, const char* name)
{
    return net_conn_of(round_to_int(arg_number(args, index, name)), name);
}

int net_timeout_arg(const Value* args, int count, int index, const char* name)
{
    // With index 2, a call with two arguments gets the default and one with three is read and
    // checked.
    if (count <= index)
        return TIMEOUT_DEFAULT_MS;
    int32_t ms = round_to_int(arg_number(args, index, name));
    if (ms < TIMEOUT_MIN_MS || ms > TIMEOUT_MAX_MS)
        raise_runtime_error("%s: timeout must be 100-600000 ms", name);
    return ms;
}

int net_port_arg(const Value* args, int index, int low, const char* name, const char* message)
{
    // Rounded before the check, so the range applies to the port really used.
    int32_t port = round_to_int(arg_number(args, index, name));
    if (port < low || port > 65535)
        raise_runtime_error("%s", message);
    return port;
}

static void close_conn(NetConn* c)
{
    // A TLS record has socket -1 and its stream closes the real socket, so exactly one of the two
    // is closed. Resetting the record afterwards makes its kind NETCONN_FREE, which invalidates
    // the handle and frees the slot.
    if (c->stream)
        tls_stream_close(c->stream);
    else
        net_close_socket(c->socket);
    *c = NetConn{};
}

// The first free handle for what was just opened; when none is free it is closed again.
static int alloc_conn(int32_t kind, int32_t sock, NetStream* stream)
{
    // The lowest free number wins, so handles are reused: with 1, 2 and 3 open, closing 2 makes
    // the next open return 2. A program that keeps an old handle may then reach the new
    // connection.
    for (int h = 1; h <= NET_CONN_MAX; h++) {
        if (g_net_conns[h].kind != NETCONN_FREE)
            continue;
        g_net_conns[h] = NetConn{};
        g_net_conns[h].kind = kind;
        g_net_conns[h].socket = sock;
        g_net_conns[h].stream = stream;
        return h;
    }
    // The caller has handed over the socket or stream and has no handle for it, so it is closed
    // through a temporary record before the error; otherwise it would stay open with nothing
    // pointing to it.
    NetConn gone{kind, sock, 0, stream, ""};
    close_conn(&gone);
    raise_runtime_error("Too many open connections (max %d) - use NETCLOSE", NET_CONN_MAX);
}

void net_close_conns()
{
    for (int h = 1; h <= NET_CONN_MAX; h++)
        if (g_net_conns[h].kind != NETCONN_FREE)
            close_conn(&g_net_conns[h]);
}

int net_conn_receive(NetConn* c, int size)
{
    if (c->kind == NETCONN_UDP) {
        // The whole datagram is taken: a buffer too small for it fails on Windows.
        int n = net_udp_recv(c->socket, g_net_recv_buffer, NET_RECV_BUFFER_SIZE, c->peer,
                             sizeof c->peer);
        // Only -1 is an error; other negative results mean that no datagram was there and become
        // 0.
        if (n == -1)
            net_raise_error();
        // Cuts the count to what was asked for: of a 1500-byte datagram with size 1000 the caller
        // gets 1000, and the other 500 are not delivered later.
        return n < 0 ? 0 : (n < size ? n : size);
    }
    if (c->closed)
        return 0;
    int n = c->stream ? net_stream_recv_nowait(c->stream, g_net_recv_buffer, size)
                      : net_recv_nowait(c->socket, g_net_recv_buffer, size);
    // Tested before the check for zero and below, so that a connection that is merely quiet is not
    // marked closed.
    if (n == NET_NOTHING_YET)
        return 0;
    if (n <= 0) {
        // The record stays in the table with its socket until NETCLOSE or the shutdown, so the
        // handle remains valid for NETCONNECTED.
        c->closed = 1;
        return 0;
    }
    return n;
}

void net_conn_send(NetConn* c, const char* bytes, size_t length, const char* message)
{
    if (c->closed)
        raise_runtime_error("%s", message);
    int failed = c->stream ? tls_stream_send(c->stream, bytes, length)
                           : net_send_all(c->socket, bytes, length);
    if (failed) {
        // Set before the error, since raise_runtime_error does not return; later sends then fail
        // at the first test without touching the socket.
        c->closed = 1;
        raise_runtime_error("%s", message);
    }
}

void net_conn_send_datagram(NetConn* c, const char* host, int port, const char* bytes,
                            int length)
{
    if (net_udp_send(c->socket, host, port, bytes, length) != 0)
        net_raise_error();
}

static double tcp_open(const Value* args, int count, const char* name)
{
    const char* address = arg_string(args, 0, name);
    int port = net_port_arg(args, 1, 1, name, "TCPOPEN: port must be 1-65535");
    int timeout = net_timeout_arg(args, count, 2, name);
    if (std::strncmp(address, "tls://", 6) == 0) {
        NetStream* stream = tls_stream_open(address + 6, port, 1, timeout);
        if (!stream)
            net_raise_error();
        return alloc_conn(NETCONN_TCP, -1, stream);
    }
    if (std::strncmp(address, "tcp://", 6) == 0)
        address += 6;
    int32_t sock = net_tcp_connect(address, port, timeout);
    if (sock < 0)
        net_raise_error();
    return alloc_conn(NETCONN_TCP, sock, nullptr);
}

static double tcp_server(const Value* args, const char* name)
{
    int port = net_port_arg(args, 0, 1, name, "TCPSERVER: port must be 1-65535");
    int32_t sock = net_tcp_listen(port);
    if (sock < 0)
        net_raise_error();
    return alloc_conn(NETCONN_SERVER, sock, nullptr);
}

static double net_accept_client(const Value* args, const char* name)
{
    NetConn* server = conn_arg(args, 0, name);
    if (server->kind != NETCONN_SERVER)
        raise_runtime_error("NETACCEPT needs a handle from TCPSERVER");
    char peer[64] = "";
    int32_t sock = net_accept(server->socket, peer, sizeof peer);
    // Any failure to accept reads as 0, so a program can poll NETACCEPT in a loop without an error
    // while no client is waiting.
    if (sock < 0)
        return 0;
    int h = alloc_conn(NETCONN_TCP, sock, nullptr);
    // Copied after alloc_conn, which clears the record. Both arrays have 64 bytes, so the whole
    // array fits.
    std::memcpy(g_net_conns[h].peer, peer, sizeof peer);
    return h;
}

static double net_send_text(const Value* args, const char* name)
{
    NetConn* c = conn_arg(args, 0, name);
    const char* text = arg_string(args, 1, name);
    if (c->kind != NETCONN_TCP)
        raise_runtime_error("NETSEND needs a TCP connection (UDP: UDPSEND)");
    // The length is that of the C string, so an empty text sends no bytes, yet a closed connection
    // is still reported.
    net_conn_send(c, text, std::strlen(text), "NETSEND: connection is closed");
    return 0;
}

// What a NUL byte starts is dropped: BASIC strings end there.
static void net_receive_text(Value* result, const Value* args, const char* name)
{
    NetConn* c = conn_arg(args, 0, name);
    if (c->kind == NETCONN_SERVER)
        raise_runtime_error("NETRECEIVE$: use NETACCEPT on a server handle");
    // One byte less than the buffer leaves room for the NUL at index n, also when the maximum of
    // 65535 bytes arrives.
    int n = net_conn_receive(c, NET_RECV_BUFFER_SIZE - 1);
    g_net_recv_buffer[n] = '\0';
    make_string_value(result, g_net_recv_buffer);
}

static double net_connected(const Value* args, const char* name)
{
    NetConn* c = conn_arg(args, 0, name);
    // Reports what earlier sends and receives found and does not probe the network: a peer that
    // has left is noticed only at the next of these. Server and UDP handles give 1 for as long as
    // they are open.
    return c->kind == NETCONN_TCP ? !c->closed : 1;
}

static double udp_open(const Value* args, int count, const char* name)
{
    // Unlike the other ports, 0 is allowed and is the default: the system then picks a free port.
    int port = count > 0 ? net_port_arg(args, 0, 0, name, "UDPOPEN: port must be 0-65535") : 0;
    int32_t sock = net_udp_open(port);
    if (sock < 0)
        net_raise_error();
    return alloc_conn(NETCONN_UDP, sock, nullptr);
}

static double udp_send(const Value* args, const char* name)
{
    NetConn* c = conn_arg(args, 0, name);
    const char* host = arg_string(args, 1, name);
    const char* text = arg_string(args, 3, name);
    if (c->kind != NETCONN_UDP)
        raise_runtime_error("UDPSEND needs a handle from UDPOPEN");
    int port = net_port_arg(args, 2, 1, name, "UDPSEND: port must be 1-65535");
    net_conn_send_datagram(c, host, port, text, (int)std::strlen(text));
    return 0;
}

static double net_close(const Value* args, const char* name)
{
    close_conn(conn_arg(args, 0, name));
    return 0;
}

void net_conn_builtin(Value* result, int id, Value* args, int count, const char* name)
{
    switch (id) {
    case ID_TCPOPEN:
        *result = number_value(tcp_open(args, count, name));
        break;
    case ID_TCPSERVER:
        *result = number_value(tcp_server(args, name));
        break;
    case ID_NETACCEPT:
        *result = number_value(net_accept_client(args, name));
        break;
    case ID_NETSEND:
        *result = number_value(net_send_text(args, name));
        break;
    case ID_NETRECEIVE:
        net_receive_text(result, args, name);
        break;
    case ID_NETCONNECTED:
        *result = number_value(net_connected(args, name));
        break;
    case ID_UDPOPEN:
        *result = number_value(udp_open(args, count, name));
        break;
    case ID_UDPSEND:
        *result = number_value(udp_send(args, name));
        break;
    case ID_NETFROM:
        // Empty for a connection made with TCPOPEN and for a server handle, as peer is filled only
        // by NETACCEPT and by UDP receives.
        make_string_value(result, conn_arg(args, 0, name)->peer);
        break;
    case ID_NETCLOSE:
        *result = number_value(net_close(args, name));
        break;
    default:
        raise_runtime_error("%s: not a NET function", name);
    }
}
