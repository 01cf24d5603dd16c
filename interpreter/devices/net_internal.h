// What the NET built-in files share: the connection table of TCPOPEN, TCPSERVER and
// UDPOPEN, the receive buffer, the argument checks every row uses and the handlers of each
// group of rows. For the net_ files only.
#pragma once

#include <cstdint>

#include "core/value.h"
#include "devices/tls_stream.h"

enum NetConnKind : int32_t {
    NETCONN_FREE = 0,
    NETCONN_TCP = 1,
    NETCONN_SERVER = 2,
    NETCONN_UDP = 3,
};

struct NetConn {
    int32_t kind;
    int32_t socket;     // -1 for a TLS connection, whose socket lives in the stream
    int32_t closed;     // 1 once a send or receive found the TCP connection gone
    NetStream* stream;  // the TLS stream of a "tls://" connection, else NULL
    char peer[64];      // the accepted client, or the last datagram's sender
};

constexpr int NET_CONN_MAX = 64;
constexpr int NET_RECV_BUFFER_SIZE = 65536;

extern NetConn g_net_conns[NET_CONN_MAX + 1];
extern char g_net_recv_buffer[NET_RECV_BUFFER_SIZE];

[[noreturn]] void net_raise_error();
// The record of a handle in use, else "%s: invalid connection handle".
NetConn* net_conn_of(int32_t handle, const char* name);
// The time-out argument at index when given (else 15000 ms), checked to be 100-600000.
int net_timeout_arg(const Value* args, int count, int index, const char* name);
// A port argument, rounded, that must lie in low..65535, else message is raised.
int net_port_arg(const Value* args, int index, int low, const char* name, const char* message);
// Receives what is there now, up to size bytes, into g_net_recv_buffer; the count, 0 when
// nothing was there. A TCP connection found gone is marked closed; UDP keeps the sender.
int net_conn_receive(NetConn* c, int size);
// One datagram to host:port; raises the socket layer's text on failure.
void net_conn_send_datagram(NetConn* c, const char* host, int port, const char* bytes,
                            int length);
// The bytes to a TCP connection; a closed connection or a failed send raises message
// (and marks it closed).
void net_conn_send(NetConn* c, const char* bytes, size_t length, const char* message);
void net_close_conns();

// The groups of rows of net_builtin.
void net_conn_builtin(Value* result, int id, Value* args, int count, const char* name);
void net_mqtt_builtin(Value* result, int id, Value* args, int count, const char* name);
void net_mqtt_forget_all();

enum NetBuiltinId : int {
    ID_HTTPGET = 328,
    ID_HTTPPOST = 329,
    ID_HTTPSAVE = 330,
    ID_HTTPSTATUS = 331,
    ID_HTTPHEADER = 332,
    ID_HTTPRESPONSE = 333,
    ID_HTTPREQUEST = 334,
    ID_JSON = 335,
    ID_JSONCOUNT = 336,
    ID_URLENCODE = 337,
    ID_JSONKEY = 338,
    ID_JSONSTR = 339,
    ID_TCPOPEN = 340,
    ID_TCPSERVER = 341,
    ID_NETACCEPT = 342,
    ID_NETSEND = 343,
    ID_NETRECEIVE = 344,
    ID_NETCONNECTED = 345,
    ID_UDPOPEN = 346,
    ID_UDPSEND = 347,
    ID_NETFROM = 348,
    ID_NETCLOSE = 349,
    ID_NETSENDN = 350,
    ID_NETRECVN = 351,
    ID_UDPSENDN = 352,
    ID_JSONSPLIT = 353,
    ID_MQTTCONNECT = 354,
    ID_MQTTPUBLISH = 355,
    ID_MQTTSUBSCRIBE = 356,
    ID_MQTTUNSUBSCRIBE = 357,
    ID_MQTTRECEIVE = 358,
    ID_MQTTTOPIC = 359,
    ID_ISRETAINED = 360,
    ID_MQTTCONNECTED = 361,
    ID_MQTTCLOSE = 362,
};
