// MQTT 3.1.1 packets as bytes: building one (fixed header, remaining length, body) and
// reading the fixed header of one from the bytes received so far. No sockets here, so the
// encoding and the length rules are tested on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The largest incoming packet body the client takes (256 KiB).
constexpr size_t MQTT_PACKET_MAX = 262144;
// The most a remaining length can say in four bytes.
constexpr size_t MQTT_REMAINING_MAX = 268435455;

// A "string" field: two length bytes, big-endian, then the bytes. false when over 65535.
bool mqtt_put_string(std::string* buffer, const char* text, size_t length);
bool mqtt_put_string(std::string* buffer, const std::string& text);
void mqtt_put_u16(std::string* buffer, unsigned value);

// The whole packet: the fixed-header byte, the remaining length, the body. false when the
// body is too long for a remaining length.
bool mqtt_build_packet(std::string* out, unsigned char header, const std::string& body);

enum MqttHeaderState {
    MQTT_HEADER_MORE = 0,      // the length bytes, or the body, are not all in yet
    MQTT_HEADER_COMPLETE = 1,  // the whole packet is in
    MQTT_HEADER_TOO_BIG = -1,  // the body is over MQTT_PACKET_MAX
    MQTT_HEADER_BAD_LENGTH = -2,  // the remaining length needs a fifth byte
};

struct MqttHeader {
    unsigned char type;      // the fixed-header byte
    size_t remaining;        // the body's length
    size_t header_length;    // the fixed-header byte and the length bytes
};

// Reads the fixed header at bytes[0, length). remaining and header_length are set once
// the length bytes are in, also when the body is not.
MqttHeaderState mqtt_read_header(const unsigned char* bytes, size_t length, MqttHeader* out);
