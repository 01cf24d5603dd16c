// A small MQTT 3.1.1 client for up to eight brokers at once, plain or TLS: connect with a
// clean session, publish at QoS 0, subscribe asking for QoS 1, and a queue of the messages
// that arrived. Nothing runs in the background: traffic is read only when the program asks
// for a message or for the connection state. Failures return -1 with their text in
// g_net_error.
#pragma once

#include <string>

constexpr int MQTT_CONN_MAX = 8;

// A handle 1..8, or -1. user, password, will_topic and will_message may be NULL.
int mqtt_connect(const char* host, int port, const char* client_id, const char* user,
                 const char* password, int tls, const char* will_topic, const char* will_message);
int mqtt_publish(int handle, const char* topic, const char* message, int retain);
int mqtt_subscribe(int handle, const char* topic, int unsubscribe);
// 1 with the oldest message taken, 0 when none waits, -1 for a bad handle or a refused
// subscription.
int mqtt_receive(int handle, std::string* topic, std::string* payload, int* retain);
// 1 or 0, or -1 for a bad handle.
int mqtt_is_connected(int handle);
// 1 when the handle is in use (its messages can still be read after a loss).
int mqtt_in_use(int handle);
void mqtt_close(int handle);
// End of a run: connections with a will are dropped without DISCONNECT, so the broker
// publishes the will; the others say goodbye first.
void mqtt_close_all();
