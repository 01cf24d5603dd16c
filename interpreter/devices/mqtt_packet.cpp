// MQTT packet bytes: the remaining length in groups of seven bits, least significant group
// first, the top bit set on every byte but the last; string fields with a 16-bit length.
#include "devices/mqtt_packet.h"

// Builds MQTT fields and whole packets into strings, and reads the fixed header back from bytes
// received so far. Text goes through the pointer version, which refuses over 65535 bytes before
// writing, so a refused string leaves the buffer untouched. The reader keeps no state: call it
// again from the packet's first byte as more arrives.
bool mqtt_put_string(std::string* buffer, const char* text, size_t length)
{
    if (length > 0xFFFF)
        return false;
    mqtt_put_u16(buffer, (unsigned)length);
    buffer->append(text, length);
    return true;
}

bool mqtt_put_string(std::string* buffer, const std::string& text)
{
    return mqtt_put_string(buffer, text.data(), text.size());
}

void mqtt_put_u16(std::string* buffer, unsigned value)
{
    *buffer += (char)((value >> 8) & 0xFF);
    *buffer += (char)(value & 0xFF);
}

bool mqtt_build_packet(std::string* out, unsigned char header, const std::string& body)
{
    if (body.size() > MQTT_REMAINING_MAX)
        return false;
    out->clear();
    out->reserve(body.size() + 5);
    *out += (char)header;
    size_t n = body.size();
    // A body of 321 bytes gives 0xC1 0x02: 321 & 0x7F is 65, with the top bit set, then 321 >> 7
    // is 2. An empty body still writes one zero byte.
    do {
        unsigned char digit = (unsigned char)(n & 0x7F);
        n >>= 7;
        if (n > 0)
            digit |= 0x80;
        *out += (char)digit;
    } while (n > 0);
    out->append(body);
    return true;
}

MqttHeaderState mqtt_read_header(const unsigned char* bytes, size_t length, MqttHeader* out)
{
    if (length < 2)
        return MQTT_HEADER_MORE;
    size_t remaining = 0;
    size_t at = 1;
    for (int shift = 0;; shift += 7, at++) {
        // Tested before the length, so four continued bytes are refused without waiting for a
        // fifth.
        if (at > 4)
            return MQTT_HEADER_BAD_LENGTH;
        if (at >= length)
            return MQTT_HEADER_MORE;
        remaining |= (size_t)(bytes[at] & 0x7F) << shift;
        if (!(bytes[at] & 0x80))
            break;
    }
    out->type = bytes[0];
    out->remaining = remaining;
    out->header_length = at + 1;
    if (remaining > MQTT_PACKET_MAX)
        return MQTT_HEADER_TOO_BIG;
    // Cannot wrap, since at < length here.
    return length - out->header_length >= remaining ? MQTT_HEADER_COMPLETE : MQTT_HEADER_MORE;
}
