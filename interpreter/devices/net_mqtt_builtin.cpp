// The MQTT built-ins of the NET module: the argument rules of MQTTCONNECT, and per handle
// the topic and retain flag of the message MQTTRECEIVE$ returned last, for MQTTTOPIC$ and
// ISRETAINED. The protocol itself is the MQTT client's.
#include <cstdio>
#include <ctime>
#include <string>

#include "core/builtin_dispatch.h"
#include "core/errors.h"
#include "devices/mqtt_client.h"
#include "devices/net_internal.h"

// Turns the arguments of the MQTT built-ins into calls of the MQTT client and their return codes
// into values or errors. The two arrays, indexed by connection handle, remember the last message's
// topic and retain flag. A receive first clears its handle's entry and refills it only when a
// message came; closing a connection and the shutdown clear it too. Reading the topic or flag
// therefore touches no network.
static std::string g_mqtt_topics[MQTT_CONN_MAX + 1];
static int g_mqtt_retained[MQTT_CONN_MAX + 1];

static void forget_message(int h)
{
    // MQTTCLOSE passes the program's number unchecked, so the range is tested before the arrays
    // are indexed.
    if (h >= 1 && h <= MQTT_CONN_MAX) {
        // The swap frees the topic's memory, which assigning an empty string may keep.
        std::string().swap(g_mqtt_topics[h]);
        g_mqtt_retained[h] = 0;
    }
}

void net_mqtt_forget_all()
{
    for (int h = 1; h <= MQTT_CONN_MAX; h++)
        forget_message(h);
}

static int checked(int code)
{
    // Only -1 is an error; other codes, such as a new handle or the 1 for a received message, pass
    // through.
    if (code == -1)
        net_raise_error();
    return code;
}

static int handle_arg(const Value* args, const char* name)
{
    return round_to_int(arg_number(args, 0, name));
}

static double mqtt_connect_args(const Value* args, int count, const char* name)
{
    const char* broker = arg_string(args, 0, name);
    int port = net_port_arg(args, 1, 1, name,
                            "MQTTCONNECT: port must be 1-65535 (usually 1883, TLS 8883)");
    // Optional arguments come in pairs after the client id: five include user and password, seven
    // also the will. Four or six would leave a pair half given.
    if (count == 4)
        raise_runtime_error("MQTTCONNECT: give both user name and password");
    if (count == 6)
        raise_runtime_error("MQTTCONNECT: give both the will topic and the will message");
    int tls = 0;
    if (std::string(broker).compare(0, 8, "mqtts://") == 0) {
        tls = 1;
        broker += 8;
    } else if (std::string(broker).compare(0, 7, "mqtt://") == 0) {
        broker += 7;
    }
    const char* id = count > 2 ? arg_string(args, 2, name) : "";
    const char* user = count >= 5 ? arg_string(args, 3, name) : nullptr;
    const char* password = count >= 5 ? arg_string(args, 4, name) : nullptr;
    const char* will_topic = count == 7 ? arg_string(args, 5, name) : nullptr;
    const char* will_message = count == 7 ? arg_string(args, 6, name) : nullptr;
    // An empty topic together with an empty message is let through.
    if (will_topic && !*will_topic && *will_message)
        raise_runtime_error("MQTTCONNECT: the will message needs a topic");
    // Declared outside the block below because id may point into it until mqtt_connect is called.
    // The prefix and at most eight hex digits fit easily.
    char made_id[64];
    if (!*id) {
        unsigned long ticks = (unsigned long)(uint32_t)((uint32_t)std::clock() ^
                                                        (uint32_t)std::time(nullptr));
        std::snprintf(made_id, sizeof made_id, "quorlin-%lx", ticks);
        id = made_id;
    }
    return checked(mqtt_connect(broker, port, id, user, password, tls, will_topic, will_message));
}

static void mqtt_receive_message(Value* result, const Value* args, const char* name)
{
    int h = handle_arg(args, name);
    // Cleared before receiving, so that after an empty or failed receive the topic and flag of an
    // older message are not taken for the new one's.
    if (mqtt_in_use(h))
        forget_message(h);
    std::string topic, payload;
    int retain = 0;
    // Anything but 1 leaves payload empty, so the program sees "" both for no message and for an
    // empty one; the topic tells them apart.
    if (checked(mqtt_receive(h, &topic, &payload, &retain)) == 1) {
        g_mqtt_topics[h] = topic;
        g_mqtt_retained[h] = retain;
    }
    make_string_value(result, payload.c_str());
}

void net_mqtt_builtin(Value* result, int id, Value* args, int count, const char* name)
{
    double value = 0;
    switch (id) {
    case ID_MQTTCONNECT:
        value = mqtt_connect_args(args, count, name);
        break;
    case ID_MQTTPUBLISH: {
        int h = handle_arg(args, name);
        const char* topic = arg_string(args, 1, name);
        const char* message = arg_string(args, 2, name);
        // Any non-zero number sets the flag; left out, it is 0.
        int retain = count > 3 && arg_number(args, 3, name) != 0;
        checked(mqtt_publish(h, topic, message, retain));
        break;
    }
    case ID_MQTTSUBSCRIBE:
    case ID_MQTTUNSUBSCRIBE: {
        int h = handle_arg(args, name);
        checked(mqtt_subscribe(h, arg_string(args, 1, name), id == ID_MQTTUNSUBSCRIBE));
        break;
    }
    case ID_MQTTRECEIVE:
        mqtt_receive_message(result, args, name);
        // Returns instead of breaking, because the assignment after the switch would replace the
        // string result with a number.
        return;
    case ID_MQTTTOPIC: {
        int h = handle_arg(args, name);
        // A handle out of range gives an empty topic, not an error, and ISRETAINED likewise gives
        // 0.
        make_string_value(result, h >= 1 && h <= MQTT_CONN_MAX ? g_mqtt_topics[h].c_str() : "");
        return;
    }
    case ID_ISRETAINED: {
        int h = handle_arg(args, name);
        value = h >= 1 && h <= MQTT_CONN_MAX ? g_mqtt_retained[h] : 0;
        break;
    }
    case ID_MQTTCONNECTED:
        value = checked(mqtt_is_connected(handle_arg(args, name)));
        break;
    case ID_MQTTCLOSE: {
        int h = handle_arg(args, name);
        mqtt_close(h);
        // Forgotten after the close, so a later connection given the same handle does not start
        // with the old topic.
        forget_message(h);
        break;
    }
    default:
        raise_runtime_error("%s: not a NET function", name);
    }
    *result = number_value(value);
}
