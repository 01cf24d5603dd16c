// The NET built-ins that take array names: bytes sent from and received into number arrays
// (the binary road, where NETSEND and NETRECEIVE$ stop at a NUL byte), and JSONSPLIT into
// a string list. Each evaluates its own arguments.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/builtin_dispatch.h"
#include "core/errors.h"
#include "core/eval.h"
#include "devices/json_path.h"
#include "devices/net.h"
#include "devices/net_internal.h"
#include "devices/net_socket.h"

// Runs the NET built-ins that need an array itself and not its value, so they receive the
// unevaluated argument nodes and walk them through next. Each handler evaluates its scalar
// arguments, checks them, and only then converts between the array and a temporary byte block or
// the shared receive buffer. The connection work is done by the same helpers as the text
// built-ins. Temporaries sit in owning objects, so an error raised halfway still releases them.
constexpr int SEND_BYTES_MAX = 16777216;
constexpr int DATAGRAM_BYTES_MAX = 65507;
constexpr size_t SPLIT_ITEMS_MAX = 8388608;

using HeapBytes = std::unique_ptr<char, void (*)(void*)>;

// An evaluated argument, released however the handler leaves.
struct HeldValue {
    Value v{};
    // A copy would release the same value a second time, so copying is ruled out.
    HeldValue(const HeldValue&) = delete;
    HeldValue& operator=(const HeldValue&) = delete;
    // Evaluates straight into v, which is zeroed beforehand.
    explicit HeldValue(Node* arg) { eval_value(&v, arg); }
    ~HeldValue() { value_release(&v); }
};

static double send_bytes(Node* first, const char* name)
{
    int h = eval_int_arg(first, name, "the handle");
    Node* array_arg = first->next;
    int n = eval_int_arg(array_arg->next, name, "the number of bytes");
    // The range is checked before array_to_bytes, which is asked for a block of n bytes.
    if (n < 0 || n > SEND_BYTES_MAX)
        raise_runtime_error("NETSENDN: the number of bytes must be 0-16777216");
    NetConn* c = net_conn_of(h, name);
    if (c->kind != NETCONN_TCP)
        raise_runtime_error("NETSENDN needs a TCP connection (UDP: UDPSENDN)");
    HeapBytes bytes(array_to_bytes(array_arg, n, name), std::free);
    // Needed besides the check inside net_conn_send: with n = 0 nothing is sent, and this line
    // alone reports the closed connection.
    if (c->closed)
        raise_runtime_error("NETSENDN: connection is closed");
    if (n > 0)
        net_conn_send(c, bytes.get(), (size_t)n, "NETSENDN: connection is closed");
    return n;
}

static double receive_bytes(Node* first, const char* name)
{
    int h = eval_int_arg(first, name, "the handle");
    Node* array_arg = first->next;
    int n = eval_int_arg(array_arg->next, name, "the number of bytes");
    // The upper limit is the size of g_net_recv_buffer, into which net_conn_receive writes up to n
    // bytes without a check of its own.
    if (n < 1 || n > NET_RECV_BUFFER_SIZE)
        raise_runtime_error("NETRECVN: the number of bytes must be 1-%ld",
                            (long)NET_RECV_BUFFER_SIZE);
    NetConn* c = net_conn_of(h, name);
    if (c->kind == NETCONN_SERVER)
        raise_runtime_error("NETRECVN: use NETACCEPT on a server handle");
    // The array is checked (or made) before anything is taken from the connection, so
    // that a wrong array loses no bytes.
    bytes_to_array(array_arg, nullptr, 0, name);
    // 0 stands both for nothing there yet and for a connection that is gone; NETCONNECTED tells
    // them apart. In either case no bytes are copied into the array.
    int got = net_conn_receive(c, n);
    if (got > 0)
        bytes_to_array(array_arg, g_net_recv_buffer, got, name);
    return got;
}

static double send_datagram_bytes(Node* first, const char* name)
{
    int h = eval_int_arg(first, name, "the handle");
    Node* host_arg = first->next;
    // Held for the whole handler, because the text is used only at the send, after the other
    // arguments have been evaluated.
    HeldValue host(host_arg);
    if (host.v.kind != VAL_STRING)
        raise_runtime_error("UDPSENDN: the address must be a string");
    int port = eval_int_arg(host_arg->next, name, "the port");
    Node* array_arg = host_arg->next->next;
    int n = eval_int_arg(array_arg->next, name, "the number of bytes");
    NetConn* c = net_conn_of(h, name);
    if (c->kind != NETCONN_UDP)
        raise_runtime_error("UDPSENDN needs a handle from UDPOPEN");
    if (port < 1 || port > 65535)
        raise_runtime_error("UDPSENDN: port must be 1-65535");
    // 65507 is the largest payload of a UDP datagram over IPv4: 65535 less 20 bytes of IP header
    // and 8 of UDP header. Zero is allowed, as an empty datagram is a valid one.
    if (n < 0 || n > DATAGRAM_BYTES_MAX)
        raise_runtime_error("UDPSENDN: a datagram has 0-65507 bytes");
    HeapBytes bytes(array_to_bytes(array_arg, n, name), std::free);
    // Sent even when n is 0, unlike the TCP case, where an empty send would mean nothing.
    net_conn_send_datagram(c, value_text(&host.v), port, bytes.get(), n);
    return n;
}

static double json_split_into(Node* first, const char* name)
{
    HeldValue json(first);
    HeldValue path(first->next);
    // Both kinds are checked before value_text reads either value as a string.
    if (json.v.kind != VAL_STRING || path.v.kind != VAL_STRING)
        raise_runtime_error("JSONSPLIT: json$ and path$ must be strings");
    JsonPathStatus status;
    const char* p = json_find_path(value_text(&json.v), value_text(&path.v), &status);
    if (status == JSON_PATH_BAD_INDEX)
        raise_runtime_error("%s: bad path - expected ] after the index", name);
    Node* array_arg = first->next->next;
    // Checks the array argument before the pieces are split and copied, so a wrong argument costs
    // no work and leaves no heap texts behind.
    string_array_of_arg(array_arg, name);
    std::vector<std::string> parts;
    json_split(p, SPLIT_ITEMS_MAX, &parts);
    // The array takes over heap texts; an empty one is stored as the empty string.
    std::vector<char*> items;
    items.reserve(parts.size());
    // Each copy ends at the first NUL byte of its part, as BASIC strings do.
    for (const std::string& part : parts)
        items.push_back(mem_strdup(part.c_str()));
    // Swapping with an empty vector gives the memory back now, where clear() would keep the
    // capacity; the parts and their copies then do not both stay in memory while the array is
    // filled.
    std::vector<std::string>().swap(parts);
    // From here the texts belong to the array, so they are not freed in this function; items only
    // held the pointers.
    array_set_strings(array_arg, items.data(), (int)items.size(), name);
    return (double)items.size();
}

void net_builtin_arrays(Value* result, int id, Node* first_argument, const char* name)
{
    g_net_idle_hook = net_idle_pump;
    double value = 0;
    switch (id) {
    case ID_NETSENDN:
        value = send_bytes(first_argument, name);
        break;
    case ID_NETRECVN:
        value = receive_bytes(first_argument, name);
        break;
    case ID_UDPSENDN:
        value = send_datagram_bytes(first_argument, name);
        break;
    case ID_JSONSPLIT:
        value = json_split_into(first_argument, name);
        break;
    default:
        raise_runtime_error("%s: not a NET function", name);
    }
    *result = number_value(value);
}
