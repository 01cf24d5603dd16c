// The TLS state every stream shares: the random generator, PSA crypto and one client
// configuration with the trusted roots, made at the first TLS connection of a run. For the
// tls_ files only; the rest of the interpreter uses tls_stream.h.
#pragma once

#include <mbedtls/ssl.h>

// 0 when the shared state is ready (making it on first use); -1 with the error text.
int tls_setup_ready();
// The shared client configuration; valid after tls_setup_ready succeeded.
const mbedtls_ssl_config* tls_setup_config();
