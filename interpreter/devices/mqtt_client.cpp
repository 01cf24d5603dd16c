// The MQTT connections: connecting and the CONNACK, sending packets, reading what the broker
// sent and parsing it into the message queue, keep-alive pings, closing. Reading stops
// while MQTT_HOLD_MAX bytes wait unparsed or untaken, so a broker that floods a program
// which takes no messages cannot grow its memory without bound.
#include "devices/mqtt_client.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>

#include "core/errors.h"
#include "devices/mqtt_packet.h"
#include "devices/net_nowait.h"
#include "devices/net_socket.h"
#include "devices/tls_stream.h"

namespace {

// One received PUBLISH, held from parsing until mqtt_receive moves its strings out to the caller.
struct MqttMessage {
    std::string topic;
    std::string payload;
    int retain;
};

// One slot of the connection table. A non-NULL stream marks the slot as taken, while connected
// says whether traffic may still flow. After a loss connected is 0 but the stream stays, so the
// handle remains valid and queued messages can still be taken until mqtt_close.
struct MqttConn {
    NetStream* stream = nullptr;  // in use while not NULL
    int connected = 0;
    int has_will = 0;
    int sub_refused = 0;
    long long last_send = 0;  // seconds since 1970
    unsigned packet_id = 0;
    std::string rx;           // received bytes not yet parsed
    std::deque<MqttMessage> queue;
    // Must equal the topic and payload sizes summed over the queue. take_publish adds,
    // mqtt_receive subtracts, and mqtt_read_available uses it to decide whether to read on.
    size_t queued_bytes = 0;
};

// First bytes of the packets sent: the packet type in the high four bits, flags in the low four.
// SUBSCRIBE and UNSUBSCRIBE carry the flag value 2 because the protocol demands it.
enum : unsigned char {
    MQTT_CONNECT = 0x10,
    MQTT_PUBLISH = 0x30,
    MQTT_PUBACK = 0x40,
    MQTT_SUBSCRIBE = 0x82,
    MQTT_UNSUBSCRIBE = 0xA2,
    MQTT_PINGREQ = 0xC0,
    MQTT_DISCONNECT = 0xE0,
};

}  // namespace

// Indexed directly by handle. Entry 0 is never handed out, so 0 can mean "no free record" in
// free_record.
static MqttConn g_mqtt_conns[MQTT_CONN_MAX + 1];

constexpr int MQTT_TIMEOUT_MS = 10000;
constexpr int MQTT_KEEPALIVE_S = 60;
// Half the keep-alive promised in CONNECT. Pings go out only from mqtt_receive and
// mqtt_is_connected, so the margin covers a program that calls them irregularly.
constexpr long long MQTT_PING_AFTER_S = 30;
constexpr int MQTT_READ_PIECE = 4096;
// What may wait in the client, unparsed or queued, before it stops reading: twice the
// largest packet, so that with nothing queued a whole packet always fits.
constexpr size_t MQTT_HOLD_MAX = 524288;

// Indexed by the CONNACK return code minus 1, so the order is fixed by the protocol.
static const char* const REFUSAL_TEXTS[] = {
    "unsupported protocol version", "client ID rejected", "broker unavailable",
    "wrong user name or password", "not authorized",
};

static void mqtt_trace(const char* format, unsigned char type, size_t length)
{
    if (std::getenv("QOR_MQTT_DEBUG"))
        stream_printf(stderr, format, type, (unsigned long)length);
}

static MqttConn* conn_of(int handle)
{
    // The range test must come first, since it guards the array index. A connection that was lost
    // still passes; callers that send check connected themselves.
    if (handle < 1 || handle > MQTT_CONN_MAX || !g_mqtt_conns[handle].stream) {
        net_set_error("invalid MQTT handle (use MQTTCONNECT)");
        return nullptr;
    }
    return &g_mqtt_conns[handle];
}

static int mqtt_send_packet(MqttConn* c, unsigned char header, const std::string& body)
{
    std::string packet;
    if (!mqtt_build_packet(&packet, header, body)) {
        net_set_error("MQTT: message too big");
        return -1;
    }
    mqtt_trace("MQTT -> typ %02X, %lu bajtow\n", header, packet.size());
    // A failed send marks the connection as lost, whereas a packet that could not be built leaves
    // connected alone. mqtt_publish relies on that difference to choose its error text.
    if (tls_stream_send(c->stream, packet.data(), packet.size()) != 0) {
        c->connected = 0;
        return -1;
    }
    // Any packet sent counts as a sign of life to the broker, so a program that publishes often
    // needs no pings.
    c->last_send = (long long)std::time(nullptr);
    return 0;
}

static void mqtt_close_conn(int handle)
{
    MqttConn* c = &g_mqtt_conns[handle];
    // Clearing connected beforehand suppresses the DISCONNECT, which is how mqtt_close_all lets a
    // will take effect. The reset after the close drops unread messages and, by clearing stream,
    // frees the handle for reuse.
    if (c->connected)
        mqtt_send_packet(c, MQTT_DISCONNECT, std::string());
    tls_stream_close(c->stream);
    *c = MqttConn();
}

static int free_record()
{
    for (int h = 1; h <= MQTT_CONN_MAX; h++)
        if (!g_mqtt_conns[h].stream)
            return h;
    return 0;
}

static bool given(const char* text)
{
    return text && *text;
}

// Builds the CONNECT body: protocol name, level 4 (MQTT 3.1.1), flags, keep-alive, then the
// strings. The protocol fixes their order as client ID, will topic, will message, user, password,
// and each one present must match its flag bit. False when a string does not fit its length field.
static bool connect_body(std::string* body, const char* client_id, const char* user,
                         const char* password, const char* will_topic, const char* will_message)
{
    // 0x02 asks for a clean session. With a user, a password and a will the flags become 0x02 +
    // 0x80 + 0x40 + 0x24 = 0xE6.
    unsigned char flags = 0x02;
    if (given(user))
        flags |= 0x80;
    // MQTT 3.1.1 forbids a password without a user name, so a password given alone is left out.
    if (given(user) && given(password))
        flags |= 0x40;
    // 0x04 announces the will and 0x20 has the broker retain it. The will QoS bits stay 0.
    if (given(will_topic))
        flags |= 0x04 | 0x20;
    mqtt_put_string(body, "MQTT", 4);
    *body += (char)4;
    *body += (char)flags;
    mqtt_put_u16(body, MQTT_KEEPALIVE_S);
    bool ok = mqtt_put_string(body, client_id, std::strlen(client_id));
    if (given(will_topic)) {
        const char* message = will_message ? will_message : "";
        ok = ok && mqtt_put_string(body, will_topic, std::strlen(will_topic)) &&
             mqtt_put_string(body, message, std::strlen(message));
    }
    if (flags & 0x80)
        ok = ok && mqtt_put_string(body, user, std::strlen(user));
    if (flags & 0x40)
        ok = ok && mqtt_put_string(body, password, std::strlen(password));
    return ok;
}

// Reads exactly the 4 bytes of the CONNACK, each read waiting up to the stream's time-out.
static int read_connack(MqttConn* c, const char* host, unsigned char ack[4])
{
    int have = 0;
    while (have < 4) {
        // Asking only for the missing bytes keeps whatever follows the CONNACK in the stream,
        // where mqtt_read_available picks it up later.
        int n = tls_stream_recv(c->stream, (char*)ack + have, 4 - have);
        if (n <= 0) {
            net_set_error("MQTT: %s closed the connection (broker busy, port blocked, or not an "
                          "MQTT broker?)", host);
            return -1;
        }
        have += n;
    }
    if (ack[0] != 0x20) {
        net_set_error("MQTT: %s is not an MQTT broker", host);
        return -1;
    }
    if (ack[3] != 0) {
        // Code 0 was accepted as success before this, so the index runs from 0 to 4; code 5 gives
        // "not authorized".
        const char* reason = ack[3] <= 5 ? REFUSAL_TEXTS[ack[3] - 1] : "unknown reason";
        net_set_error("MQTT: broker refused: %s", reason);
        return -1;
    }
    return 0;
}

int mqtt_connect(const char* host, int port, const char* client_id, const char* user,
                 const char* password, int tls, const char* will_topic, const char* will_message)
{
    int h = free_record();
    if (h == 0) {
        net_set_error("Too many MQTT connections (max %d) - use MQTTCLOSE", MQTT_CONN_MAX);
        return -1;
    }
    if (net_startup() != 0)
        return -1;
    MqttConn* c = &g_mqtt_conns[h];
    *c = MqttConn();
    std::string body;
    // Built before the stream is opened, so a failure here leaves the record free with nothing to
    // close.
    if (!connect_body(&body, client_id, user, password, will_topic, will_message)) {
        net_set_error("MQTT: message too big");
        return -1;
    }
    c->stream = tls_stream_open(host, port, tls, MQTT_TIMEOUT_MS);
    if (!c->stream)
        return -1;
    // Set before the broker has accepted, so that a refused connection is still closed with a
    // DISCONNECT.
    c->connected = 1;
    c->has_will = given(will_topic);
    if (mqtt_send_packet(c, MQTT_CONNECT, body) != 0) {
        net_set_error("MQTT: %s closed the connection at once (broker busy, or port %d blocked?)",
                      host, port);
        mqtt_close_conn(h);
        return -1;
    }
    unsigned char ack[4];
    if (read_connack(c, host, ack) != 0) {
        // The refusal's text must outlive the goodbye sent on the way out.
        char kept[sizeof g_net_error];
        std::memcpy(kept, g_net_error, sizeof kept);
        mqtt_close_conn(h);
        std::memcpy(g_net_error, kept, sizeof kept);
        return -1;
    }
    return h;
}

int mqtt_publish(int handle, const char* topic, const char* message, int retain)
{
    MqttConn* c = conn_of(handle);
    if (!c)
        return -1;
    if (!*topic) {
        net_set_error("MQTTPUBLISH: topic cannot be empty");
        return -1;
    }
    if (!c->connected) {
        net_set_error("MQTT: connection lost");
        return -1;
    }
    std::string body;
    if (!mqtt_put_string(&body, topic, std::strlen(topic))) {
        net_set_error("MQTT: message too big");
        return -1;
    }
    // The payload has no length of its own: it runs to the end of the packet. At QoS 0 no packet
    // ID stands between topic and payload.
    body += message;
    if (mqtt_send_packet(c, retain ? MQTT_PUBLISH | 1 : MQTT_PUBLISH, body) != 0) {
        // If the connection still stands, the packet was too big and the text set by
        // mqtt_send_packet is kept.
        if (!c->connected)
            net_set_error("MQTT: connection lost");
        return -1;
    }
    return 0;
}

int mqtt_subscribe(int handle, const char* topic, int unsubscribe)
{
    MqttConn* c = conn_of(handle);
    if (!c)
        return -1;
    if (!*topic) {
        net_set_error("MQTT: topic cannot be empty");
        return -1;
    }
    if (!c->connected) {
        net_set_error("MQTT: connection lost");
        return -1;
    }
    // Packet ID 0 is not allowed by the protocol, so the count runs 1 to 65535 and then starts
    // again at 1.
    c->packet_id = c->packet_id >= 0xFFFF ? 1 : c->packet_id + 1;
    std::string body;
    mqtt_put_u16(&body, c->packet_id);
    if (!mqtt_put_string(&body, topic, std::strlen(topic))) {
        net_set_error("MQTT: message too big");
        return -1;
    }
    // The requested QoS, 1, follows the topic in SUBSCRIBE only; UNSUBSCRIBE has no such byte.
    if (!unsubscribe)
        body += (char)1;
    if (mqtt_send_packet(c, unsubscribe ? MQTT_UNSUBSCRIBE : MQTT_SUBSCRIBE, body) != 0) {
        net_set_error("MQTT: connection lost");
        return -1;
    }
    return 0;
}

static void mqtt_read_available(MqttConn* c)
{
    char piece[MQTT_READ_PIECE];
    // The limit is tested before each read, so the total can pass it by up to one piece less a
    // byte. Taking messages lowers queued_bytes and lets reading resume.
    while (c->connected && c->rx.size() + c->queued_bytes < MQTT_HOLD_MAX) {
        int n = net_stream_recv_nowait(c->stream, piece, sizeof piece);
        if (n == NET_NOTHING_YET)
            return;
        if (n <= 0) {
            c->connected = 0;
            return;
        }
        c->rx.append(piece, (size_t)n);
    }
}

// Queues one PUBLISH and acknowledges it at QoS 1. packet points into c->rx, so nothing here may
// change that buffer. A body too short for its topic is dropped silently.
static void take_publish(MqttConn* c, const unsigned char* packet, const MqttHeader& h)
{
    const unsigned char* body = packet + h.header_length;
    size_t remaining = h.remaining;
    if (remaining < 2)
        return;
    // Big-endian length: bytes 01 04 mean 260, so the body must hold at least 262 bytes.
    size_t topic_length = ((size_t)body[0] << 8) | body[1];
    if (remaining < topic_length + 2)
        return;
    // Type byte 0x33, for example, gives QoS 1 and the retain bit set. Above QoS 0 a two-byte
    // packet ID follows the topic and must not end up in the payload.
    int qos = (h.type >> 1) & 3;
    size_t at = 2 + topic_length;
    bool has_id = qos > 0 && remaining >= at + 2;
    unsigned id = has_id ? ((unsigned)body[at] << 8) | body[at + 1] : 0;
    if (has_id)
        at += 2;
    MqttMessage m;
    m.topic.assign((const char*)body + 2, topic_length);
    m.payload.assign((const char*)body + at, remaining - at);
    m.retain = h.type & 1;
    c->queued_bytes += m.topic.size() + m.payload.size();
    c->queue.push_back(std::move(m));
    // The message is queued first, so it is kept even when sending the acknowledgement fails.
    if (qos == 1 && has_id) {
        std::string ack;
        mqtt_put_u16(&ack, id);
        mqtt_send_packet(c, MQTT_PUBACK, ack);
    }
}

// Takes the complete packets off the front of rx and leaves a partial one for the next call. The
// bytes are erased once after the loop, which keeps the packet pointers valid meanwhile and avoids
// shifting the buffer for each packet.
static void mqtt_parse_packets(MqttConn* c)
{
    size_t at = 0;
    while (c->rx.size() - at >= 2) {
        const unsigned char* packet = (const unsigned char*)c->rx.data() + at;
        MqttHeader h;
        MqttHeaderState state = mqtt_read_header(packet, c->rx.size() - at, &h);
        if (state == MQTT_HEADER_MORE)
            break;
        if (state != MQTT_HEADER_COMPLETE) {
            c->connected = 0;
            if (state == MQTT_HEADER_TOO_BIG)
                net_set_error("MQTT: message too big");
            break;
        }
        mqtt_trace("MQTT <- typ %02X, tresc %lu bajtow\n", h.type, h.remaining);
        // Type 9 is SUBACK: two bytes of packet ID, then the return code, where 0x80 means
        // refused. One code is enough to check because mqtt_subscribe sends one topic per packet.
        if ((h.type >> 4) == 9 && h.remaining > 2 && packet[h.header_length + 2] == 0x80)
            c->sub_refused = 1;
        else if ((h.type & 0xF0) == MQTT_PUBLISH)
            take_publish(c, packet, h);
        at += h.header_length + h.remaining;
    }
    c->rx.erase(0, at);
}

static void ping_when_due(MqttConn* c)
{
    if (c->connected && (long long)std::time(nullptr) - c->last_send >= MQTT_PING_AFTER_S)
        mqtt_send_packet(c, MQTT_PINGREQ, std::string());
}

int mqtt_receive(int handle, std::string* topic, std::string* payload, int* retain)
{
    MqttConn* c = conn_of(handle);
    if (!c)
        return -1;
    mqtt_read_available(c);
    mqtt_parse_packets(c);
    ping_when_due(c);
    // A refusal is reported once, ahead of waiting messages, which stay queued for the next call.
    if (c->sub_refused) {
        c->sub_refused = 0;
        net_set_error("MQTT: the broker refused the subscription (topic not allowed?)");
        return -1;
    }
    if (c->queue.empty())
        return 0;
    MqttMessage& m = c->queue.front();
    // Must come before the moves, which leave the sizes of both strings unspecified.
    c->queued_bytes -= m.topic.size() + m.payload.size();
    *topic = std::move(m.topic);
    *payload = std::move(m.payload);
    *retain = m.retain;
    c->queue.pop_front();
    return 1;
}

int mqtt_is_connected(int handle)
{
    MqttConn* c = conn_of(handle);
    if (!c)
        return -1;
    // Reading is what reveals that the broker has closed the connection; messages that arrive on
    // the way are queued for mqtt_receive.
    mqtt_read_available(c);
    mqtt_parse_packets(c);
    if (!c->connected)
        return 0;
    ping_when_due(c);
    // Read again because a ping that could not be sent has just cleared it.
    return c->connected;
}

int mqtt_in_use(int handle)
{
    return handle >= 1 && handle <= MQTT_CONN_MAX && g_mqtt_conns[handle].stream != nullptr;
}

void mqtt_close(int handle)
{
    if (mqtt_in_use(handle))
        mqtt_close_conn(handle);
}

void mqtt_close_all()
{
    for (int h = 1; h <= MQTT_CONN_MAX; h++) {
        if (!g_mqtt_conns[h].stream)
            continue;
        // Skips the goodbye in mqtt_close_conn: a broker discards the will when it receives a
        // DISCONNECT.
        if (g_mqtt_conns[h].has_will)
            g_mqtt_conns[h].connected = 0;
        mqtt_close_conn(h);
    }
}
