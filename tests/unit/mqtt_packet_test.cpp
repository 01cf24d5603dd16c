// MQTT packet bytes: the remaining length at the edges of each byte count, string fields,
// and reading fixed headers from partial input, oversized and five-byte lengths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/mqtt_packet.h"

namespace {

// Pairs a body length with the exact bytes its remaining length field must take. The lengths sit
// on both sides of the points where the field grows by a byte: 127 and 128, 16383 and 16384,
// 2097151 and 2097152.
struct LengthCase {
    size_t length;
    std::string encoded;
};

TEST(MqttPacket, RemainingLengthUsesSevenBitGroupsLowFirst)
{
    // A group carries seven bits and its top bit says that another follows. 200 is 1 * 128 + 72,
    // so the low group 72 goes first as 0xc8, then 0x01. Encodings that hold a zero byte need the
    // explicit length, or the literal would end there.
    const std::vector<LengthCase> cases = {
        {0, std::string("\x00", 1)},
        {127, "\x7f"},
        {128, std::string("\x80\x01", 2)},
        {200, "\xc8\x01"},
        {16383, "\xff\x7f"},
        {16384, std::string("\x80\x80\x01", 3)},
        {2097151, "\xff\xff\x7f"},
        {2097152, std::string("\x80\x80\x80\x01", 4)},
    };
    for (const LengthCase& c : cases) {
        std::string packet;
        ASSERT_TRUE(mqtt_build_packet(&packet, 0x30, std::string(c.length, 'x')));
        // Byte 0 is the packet type, so the length field starts at index 1.
        EXPECT_EQ(packet.substr(1, c.encoded.size()), c.encoded) << c.length;
        EXPECT_EQ(packet.size(), 1 + c.encoded.size() + c.length);
        MqttHeader h;
        // The limit applies even though the whole packet is present: the two largest lengths must
        // come back as too big.
        EXPECT_EQ(mqtt_read_header((const unsigned char*)packet.data(), packet.size(), &h),
                  c.length <= MQTT_PACKET_MAX ? MQTT_HEADER_COMPLETE : MQTT_HEADER_TOO_BIG);
        // h was not initialised, so the reader has to fill both fields for an oversized packet
        // too.
        EXPECT_EQ(h.remaining, c.length);
        EXPECT_EQ(h.header_length, 1 + c.encoded.size());
    }
}

TEST(MqttPacket, StringsCarryTheirLengthBigEndian)
{
    std::string out;
    ASSERT_TRUE(mqtt_put_string(&out, std::string("MQTT")));
    // The expected text starts with a zero byte, hence the explicit 6: two length bytes and four
    // letters.
    EXPECT_EQ(out, std::string("\x00\x04MQTT", 6));
    out.clear();
    ASSERT_TRUE(mqtt_put_string(&out, std::string(300, 'a')));
    // 300 is 0x012c, so the high byte 0x01 comes before 0x2c.
    EXPECT_EQ(out.substr(0, 2), "\x01\x2c");
    EXPECT_TRUE(mqtt_put_string(&out, std::string(65535, 'a')));
    // 65535 is the largest value two length bytes can hold; one more has to be refused, not
    // wrapped to 0.
    EXPECT_FALSE(mqtt_put_string(&out, std::string(65536, 'a')));
}

struct HeaderCase {
    const char* name;
    std::string bytes;
    MqttHeaderState state;
};

TEST(MqttPacket, HeadersAreReadFromWhatHasArrived)
{
    // The largest allowed length decodes as 0 + 0 * 128 + 16 * 16384 = 262144, and 0x81 in the
    // first group makes it 262145. Four length bytes that all announce another are refused at
    // once, without waiting for the fifth. Split literals such as "\x05" "abc" keep the letters
    // from being read as more hex digits.
    const std::vector<HeaderCase> cases = {
        {"nothing", "", MQTT_HEADER_MORE},
        {"type only", "\x30", MQTT_HEADER_MORE},
        {"ping answer", std::string("\xd0\x00", 2), MQTT_HEADER_COMPLETE},
        {"length bytes cut", "\x30\x80", MQTT_HEADER_MORE},
        {"body cut", "\x30\x05" "abc", MQTT_HEADER_MORE},
        {"body in, more after", "\x30\x02" "abXYZ", MQTT_HEADER_COMPLETE},
        {"largest allowed, body to come", std::string("\x30\x80\x80\x10", 4), MQTT_HEADER_MORE},
        {"one byte over", std::string("\x30\x81\x80\x10", 4), MQTT_HEADER_TOO_BIG},
        {"fifth length byte", "\x30\xff\xff\xff\xff", MQTT_HEADER_BAD_LENGTH},
        {"fifth length byte, not in yet", "\x30\xff\xff\xff\xff\x01", MQTT_HEADER_BAD_LENGTH},
    };
    for (const HeaderCase& c : cases) {
        MqttHeader h{};
        EXPECT_EQ(mqtt_read_header((const unsigned char*)c.bytes.data(), c.bytes.size(), &h),
                  c.state) << c.name;
    }
}

}  // namespace
