// SHA-256 through mbed TLS, HMAC-SHA-256 built on it (RFC 2104), the hex and Base64 texts
// of a digest, and the current Unix time.
#include "devices/tls_digest.h"

#include <mbedtls/sha256.h>

#include <cstdlib>
#include <cstring>

#include "platform/sys.h"

// Computes SHA-256 digests and HMACs into 32-byte buffers of the caller and turns bytes into text.
// crypto_hmac_sha256 runs sha256_of_two twice, the second pass hashing the first one's result, and
// crypto_digest_text allocates the exact size that hex_text or base64_text then fills. No state is
// kept between calls.
static constexpr size_t HMAC_BLOCK = 64;

void crypto_sha256(const unsigned char* bytes, size_t length, unsigned char out[32])
{
    // The final 0 selects SHA-256; 1 would mean SHA-224.
    mbedtls_sha256(bytes, length, out, 0);
}

static void sha256_of_two(const unsigned char* first, size_t first_length,
                          const unsigned char* second, size_t second_length,
                          unsigned char out[32])
{
    // Feeding both parts to one context gives the digest of their concatenation without a joined
    // copy.
    mbedtls_sha256_context ctx;
    mbedtls_sha256_init(&ctx);
    mbedtls_sha256_starts(&ctx, 0);
    mbedtls_sha256_update(&ctx, first, first_length);
    mbedtls_sha256_update(&ctx, second, second_length);
    mbedtls_sha256_finish(&ctx, out);
    mbedtls_sha256_free(&ctx);
}

void crypto_hmac_sha256(const unsigned char* key, size_t key_length, const unsigned char* message,
                        size_t message_length, unsigned char out[32])
{
    // The zeros pad a short key to the block size. A key of exactly 64 bytes is used as it is, a
    // longer one is replaced by its digest, and an empty one skips memcpy, so its pointer may be
    // null.
    unsigned char block[HMAC_BLOCK] = {};
    if (key_length > HMAC_BLOCK)
        crypto_sha256(key, key_length, block);
    else if (key_length > 0)
        std::memcpy(block, key, key_length);
    unsigned char pad[HMAC_BLOCK], inner[32];
    for (size_t i = 0; i < HMAC_BLOCK; i++)
        pad[i] = block[i] ^ 0x36;
    sha256_of_two(pad, HMAC_BLOCK, message, message_length, inner);
    for (size_t i = 0; i < HMAC_BLOCK; i++)
        pad[i] = block[i] ^ 0x5c;
    sha256_of_two(pad, HMAC_BLOCK, inner, sizeof inner, out);
}

static void hex_text(const unsigned char* bytes, size_t length, char* out)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < length; i++) {
        *out++ = digits[bytes[i] >> 4];
        *out++ = digits[bytes[i] & 15];
    }
    *out = '\0';
}

static void base64_text(const unsigned char* bytes, size_t length, char* out)
{
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < length; i += 3) {
        // A last group of one or two bytes is filled with '=': the single byte 0x4D becomes TQ==.
        size_t left = length - i;
        unsigned long group = (unsigned long)bytes[i] << 16;
        if (left > 1)
            group |= (unsigned long)bytes[i + 1] << 8;
        if (left > 2)
            group |= bytes[i + 2];
        *out++ = alphabet[(group >> 18) & 63];
        *out++ = alphabet[(group >> 12) & 63];
        *out++ = left > 1 ? alphabet[(group >> 6) & 63] : '=';
        *out++ = left > 2 ? alphabet[group & 63] : '=';
    }
    *out = '\0';
}

char* crypto_digest_text(const unsigned char* bytes, size_t length, int base64)
{
    // Both sizes include the final zero byte: a 32-byte digest needs 65 bytes as hex and 45 as
    // Base64.
    size_t size = base64 ? (length + 2) / 3 * 4 + 1 : length * 2 + 1;
    char* text = static_cast<char*>(std::malloc(size));
    if (!text)
        return nullptr;
    if (base64)
        base64_text(bytes, length, text);
    else
        hex_text(bytes, length, text);
    return text;
}

double unix_time_now()
{
    // The integer division drops the part of a second before the conversion to double.
    return (double)(sys_time_of_day_us() / 1000000);
}
