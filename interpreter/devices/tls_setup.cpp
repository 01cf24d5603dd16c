// The run's one TLS set-up: a CTR-DRBG seeded from the system's entropy, PSA crypto fed by
// that DRBG, and the client configuration that requires every peer to chain to a trusted
// root and match its host name. Also the hooks the library asks of the program: its clock
// and its PSA random source. Released by tls_shutdown at the end of the run.
#include "devices/tls_setup.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/platform_time.h>
#include <mbedtls/sha256.h>
#include <mbedtls/x509_crt.h>
#include <psa/crypto.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include "devices/net_socket.h"
#include "devices/tls_stream.h"
#include "platform/sys.h"

// Builds the shared TLS state on first need and hands out its configuration. tls_setup_ready
// starts the random generator, PSA crypto and the client configuration in turn and marks each in
// g_tls, so a call after a failure resumes at the stage that failed, and tls_shutdown frees just
// what was made. The order matters: PSA draws its random bytes from the DRBG through
// mbedtls_psa_external_get_random, which refuses until that is seeded. The configuration points at
// the DRBG and the roots inside g_tls, so connections must be finished before tls_shutdown.
struct TlsGlobal {
    mbedtls_ctr_drbg_context drbg;
    mbedtls_ssl_config config;
    mbedtls_x509_crt roots;
    bool drbg_seeded;
    bool psa_started;
    bool config_made;
    bool ready;
};

static TlsGlobal g_tls;

// The same in every run: it only separates this program's DRBG stream from others'.
static const unsigned char TLS_PERSONALIZATION[7] = {'q', 'u', 'o', 'r', 'l', 'i', 'n'};

static constexpr int JITTER_READS_MAX = 100000;
static constexpr int JITTER_SAMPLES = 256;
static constexpr size_t DRBG_PIECE = 1024;

// Carries over from one round to the next, so that each round also depends on the read counts of
// those before it.
static uint32_t g_jitter_sum;

// One 32-byte round of timer-jitter output, for a system whose random source failed.
static void jitter_round(unsigned char out[32])
{
    mbedtls_sha256_context ctx;
    mbedtls_sha256_init(&ctx);
    mbedtls_sha256_starts(&ctx, 0);
    for (int i = 0; i < JITTER_SAMPLES; i++) {
        int64_t start = sys_time_of_day_us(), now;
        uint32_t reads = 0;
        // Spins until the microsecond clock moves; how many reads that takes varies with the
        // machine's timing, and this is what gets hashed. The limit ends the loop when the clock
        // stands still.
        do {
            now = sys_time_of_day_us();
            reads++;
        } while (now == start && reads < (uint32_t)JITTER_READS_MAX);
        g_jitter_sum += reads;
        mbedtls_sha256_update(&ctx, (const unsigned char*)&now, 8);
        mbedtls_sha256_update(&ctx, (const unsigned char*)&reads, 4);
        mbedtls_sha256_update(&ctx, (const unsigned char*)&g_jitter_sum, 4);
    }
    uint32_t ticks = (uint32_t)std::clock();
    mbedtls_sha256_update(&ctx, (const unsigned char*)&ticks, 4);
    // Feeds the first eight bytes of the running hash state back into the hash. The field is
    // private to the library, so this line depends on its internal layout.
    mbedtls_sha256_update(&ctx, (const unsigned char*)ctx.MBEDTLS_PRIVATE(state), 8);
    mbedtls_sha256_finish(&ctx, out);
    mbedtls_sha256_free(&ctx);
}

static int tls_entropy_source(void*, unsigned char* buffer, size_t length)
{
    // The jitter rounds are only the fallback. They fill any length, cutting the last round short:
    // 48 bytes take one whole round and 16 bytes of a second.
    if (sys_random_bytes(buffer, length) == 0)
        return 0;
    for (size_t done = 0; done < length;) {
        unsigned char round[32];
        jitter_round(round);
        size_t piece = length - done < sizeof round ? length - done : sizeof round;
        std::memcpy(buffer + done, round, piece);
        done += piece;
    }
    return 0;
}

mbedtls_ms_time_t mbedtls_ms_time(void)
{
    return (mbedtls_ms_time_t)(sys_time_of_day_us() / 1000);
}

psa_status_t mbedtls_psa_external_get_random(mbedtls_psa_external_random_context_t*,
                                             uint8_t* output, size_t output_size,
                                             size_t* output_length)
{
    *output_length = 0;
    if (!g_tls.drbg_seeded)
        return PSA_ERROR_INSUFFICIENT_ENTROPY;
    for (size_t done = 0; done < output_size;) {
        // The DRBG limits how much one request may ask for, so a large one is split: 2500 bytes
        // are drawn as 1024, 1024 and 452. The output length stays 0 unless every piece succeeds.
        size_t piece = output_size - done < DRBG_PIECE ? output_size - done : DRBG_PIECE;
        if (mbedtls_ctr_drbg_random(&g_tls.drbg, output + done, piece) != 0)
            return PSA_ERROR_INSUFFICIENT_ENTROPY;
        done += piece;
    }
    *output_length = output_size;
    return PSA_SUCCESS;
}

// Certificates the library cannot parse are left out; the others still count.
static void load_trusted_roots(mbedtls_x509_crt* roots)
{
    // Each parse call appends to the same chain, so roots ends up as one list of all the
    // certificates that could be read.
    for (const std::vector<unsigned char>& blob : sys_trusted_roots())
        if (!blob.empty())
            mbedtls_x509_crt_parse(roots, blob.data(), blob.size());
}

static int start_random_generator()
{
    mbedtls_ctr_drbg_init(&g_tls.drbg);
    if (mbedtls_ctr_drbg_seed(&g_tls.drbg, tls_entropy_source, nullptr, TLS_PERSONALIZATION,
                              sizeof TLS_PERSONALIZATION) != 0) {
        // The mark stays false here, so the next tls_setup_ready begins again with a fresh
        // context.
        mbedtls_ctr_drbg_free(&g_tls.drbg);
        net_set_error("TLS: cannot start the random generator");
        return -1;
    }
    g_tls.drbg_seeded = true;
    return 0;
}

static int make_client_config()
{
    mbedtls_ssl_config_init(&g_tls.config);
    if (mbedtls_ssl_config_defaults(&g_tls.config, MBEDTLS_SSL_IS_CLIENT,
                                    MBEDTLS_SSL_TRANSPORT_STREAM,
                                    MBEDTLS_SSL_PRESET_DEFAULT) != 0) {
        mbedtls_ssl_config_free(&g_tls.config);
        net_set_error("TLS: configuration error");
        return -1;
    }
    // Set up only after the defaults have succeeded, so the failure path above has no roots to
    // free and config_made can stand for both objects.
    mbedtls_x509_crt_init(&g_tls.roots);
    load_trusted_roots(&g_tls.roots);
    mbedtls_ssl_conf_ca_chain(&g_tls.config, &g_tls.roots, nullptr);
    // The handshake fails when the peer's chain does not end at a loaded root, which includes the
    // case that no root could be loaded.
    mbedtls_ssl_conf_authmode(&g_tls.config, MBEDTLS_SSL_VERIFY_REQUIRED);
    mbedtls_ssl_conf_rng(&g_tls.config, mbedtls_ctr_drbg_random, &g_tls.drbg);
    g_tls.config_made = true;
    return 0;
}

int tls_setup_ready()
{
    if (g_tls.ready)
        return 0;
    if (!g_tls.drbg_seeded && start_random_generator() != 0)
        return -1;
    if (!g_tls.psa_started) {
        if (psa_crypto_init() != PSA_SUCCESS) {
            net_set_error("TLS: cannot start PSA crypto");
            return -1;
        }
        g_tls.psa_started = true;
    }
    if (!g_tls.config_made && make_client_config() != 0)
        return -1;
    g_tls.ready = true;
    return 0;
}

// Meaningful only after tls_setup_ready has returned 0; before that it points at a configuration
// not yet filled in.
const mbedtls_ssl_config* tls_setup_config() { return &g_tls.config; }

void tls_shutdown()
{
    // The configuration goes first because it refers to the roots and the DRBG.
    if (g_tls.config_made) {
        mbedtls_ssl_config_free(&g_tls.config);
        mbedtls_x509_crt_free(&g_tls.roots);
    }
    if (g_tls.drbg_seeded)
        mbedtls_ctr_drbg_free(&g_tls.drbg);
    if (g_tls.psa_started)
        mbedtls_psa_crypto_free();
    // Clears the marks, so a second call frees nothing and a later tls_setup_ready builds
    // everything anew.
    g_tls = TlsGlobal{};
}
