// SHA-256, HMAC-SHA-256 and their digest texts behind SHA256$ and HMAC$, and the Unix time
// behind UNIXTIME. Plain functions over bytes; no TLS state is touched.
#pragma once

#include <cstddef>

void crypto_sha256(const unsigned char* bytes, size_t length, unsigned char out[32]);
void crypto_hmac_sha256(const unsigned char* key, size_t key_length, const unsigned char* message,
                        size_t message_length, unsigned char out[32]);
// New heap text (free with std::free): lower-case hex, or standard Base64 with '=' padding;
// NULL when out of memory.
char* crypto_digest_text(const unsigned char* bytes, size_t length, int base64);
// Whole seconds since 1970-01-01 UTC.
double unix_time_now();
