// Digest texts with the Base64 test vectors of RFC 4648 (every padding case), and the Unix
// time against the C library's. The digests themselves are checked by the golden programs
// of SHA256$ and HMAC$.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "devices/tls_digest.h"

namespace {

std::string digest_text(const std::string& bytes, int base64)
{
    char* text = crypto_digest_text(reinterpret_cast<const unsigned char*>(bytes.data()),
                                    bytes.size(), base64);
    std::string out = text;
    std::free(text);
    return out;
}

TEST(CryptoDigestText, hex_and_base64_of_the_rfc4648_vectors)
{
    struct Case {
        const char* bytes;
        const char* hex;
        const char* base64;
    } cases[] = {
        {"", "", ""},
        {"f", "66", "Zg=="},
        {"fo", "666f", "Zm8="},
        {"foo", "666f6f", "Zm9v"},
        {"foob", "666f6f62", "Zm9vYg=="},
        {"fooba", "666f6f6261", "Zm9vYmE="},
        {"foobar", "666f6f626172", "Zm9vYmFy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(digest_text(c.bytes, 0), c.hex) << c.bytes;
        EXPECT_EQ(digest_text(c.bytes, 1), c.base64) << c.bytes;
    }
    EXPECT_EQ(digest_text(std::string("\xfb\xff\xbf", 3), 1), "+/+/");
}

TEST(CryptoDigestText, unix_time_is_whole_seconds_of_the_system_clock)
{
    double before = (double)std::time(nullptr);
    double now = unix_time_now();
    double after = (double)std::time(nullptr);
    EXPECT_EQ(now, (double)(long long)now);
    // The C library may read a coarser clock: a second either way.
    EXPECT_GE(now, before - 1);
    EXPECT_LE(now, after + 1);
}

}  // namespace
