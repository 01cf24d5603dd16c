// PNG encoder: Sub-filtered rows, one fixed-Huffman deflate block from greedy LZ77 over
// hash chains, then the signature and the IHDR, IDAT and IEND chunks. It trades size for
// speed and plainness (no lazy matching, no dynamic tables) and never depends on the
// platform, so the bytes are the same everywhere. Memory fails before the file is touched.
#include "gui/png_write.h"

#include "platform/sys.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
template <class T>
using HeapArray = std::unique_ptr<T[], FreeDeleter>;

// A plain allocation that answers null instead of ending the program: running out of
// memory here is the caller's "Out of memory", not a fatal stop.
template <class T>
HeapArray<T> heap_array(size_t count)
{
    return HeapArray<T>(static_cast<T*>(std::malloc(count * sizeof(T))));
}

// The deflate output: whole bytes in a growing block, the bits of the byte being filled
// in an accumulator. A failed growth is only remembered; the stream is dropped at the end.
struct BitWriter {
    uint8_t* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;
    uint32_t bits = 0;
    int bit_count = 0;  // 0..7 between calls
    bool failed = false;

    BitWriter() = default;
    BitWriter(const BitWriter&) = delete;
    BitWriter& operator=(const BitWriter&) = delete;
    ~BitWriter() { std::free(data); }
};

}  // namespace

static const size_t PNG_FIRST_STREAM_BLOCK = 65536;
// Positions are kept in int32 links, and a PNG chunk holds at most 2^31 - 1 bytes.
static const size_t PNG_MAX_FILTERED = (size_t)1 << 31;
static const size_t PNG_WINDOW = 32768;
static const size_t PNG_MAX_MATCH = 258;
static const int PNG_CHAIN_PROBES = 8;
static const int PNG_HASH_SIZE = 65536;
static const uint8_t PNG_SIGNATURE[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

static const uint16_t PNG_LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,
                                             15, 17, 19, 23, 27, 31, 35, 43,  51,  59,
                                             67, 83, 99, 115, 131, 163, 195, 227, 258};
static const uint8_t PNG_LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
static const uint16_t PNG_DISTANCE_BASE[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
static const uint8_t PNG_DISTANCE_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// ---- Bit output

static void png_put_byte(BitWriter& out, uint8_t byte)
{
    if (out.failed)
        return;
    if (out.length == out.capacity) {
        size_t grown = out.capacity ? out.capacity * 2 : PNG_FIRST_STREAM_BLOCK;
        void* bigger = std::realloc(out.data, grown);
        if (!bigger) {
            out.failed = true;
            return;
        }
        out.data = static_cast<uint8_t*>(bigger);
        out.capacity = grown;
    }
    out.data[out.length++] = byte;
}

// The n low bits of value, least significant first (header fields and extra bits).
static void png_put_bits(BitWriter& out, uint32_t value, int n)
{
    out.bits |= (value & ((1u << n) - 1)) << out.bit_count;
    out.bit_count += n;
    while (out.bit_count >= 8) {
        png_put_byte(out, (uint8_t)(out.bits & 0xFF));
        out.bits >>= 8;
        out.bit_count -= 8;
    }
}

// Lookup tables built once: codes of up to 9 bits bit-reversed, and the length and
// distance code of every match length and distance.
struct PngCodeTables {
    uint16_t reversed9[512];
    uint8_t length_index[PNG_MAX_MATCH + 1];
    uint8_t distance_index[PNG_WINDOW + 1];
};

static const PngCodeTables& png_code_tables()
{
    static const PngCodeTables tables = [] {
        PngCodeTables t{};
        for (uint32_t v = 0; v < 512; ++v)
            for (int k = 0; k < 9; ++k)
                t.reversed9[v] |= (uint16_t)(((v >> k) & 1u) << (8 - k));
        for (size_t length = 3, li = 0; length <= PNG_MAX_MATCH; ++length) {
            while (li + 1 < 29 && PNG_LENGTH_BASE[li + 1] <= length)
                ++li;
            t.length_index[length] = (uint8_t)li;
        }
        for (size_t distance = 1, di = 0; distance <= PNG_WINDOW; ++distance) {
            while (di + 1 < 30 && PNG_DISTANCE_BASE[di + 1] <= distance)
                ++di;
            t.distance_index[distance] = (uint8_t)di;
        }
        return t;
    }();
    return tables;
}

// An n-bit Huffman code (n at most 9) goes into the stream most significant bit first.
static void png_put_code(BitWriter& out, uint32_t code, int n)
{
    png_put_bits(out, (uint32_t)png_code_tables().reversed9[code] >> (9 - n), n);
}

// ---- Fixed Huffman symbols

static void png_put_symbol(BitWriter& out, int symbol)
{
    if (symbol < 144)
        png_put_code(out, 48 + symbol, 8);
    else if (symbol < 256)
        png_put_code(out, 400 + (symbol - 144), 9);
    else if (symbol < 280)
        png_put_code(out, symbol - 256, 7);
    else
        png_put_code(out, 192 + (symbol - 280), 8);
}

static void png_put_match(BitWriter& out, size_t length, size_t distance)
{
    const PngCodeTables& tables = png_code_tables();
    int li = tables.length_index[length];
    png_put_symbol(out, 257 + li);
    if (PNG_LENGTH_EXTRA[li])
        png_put_bits(out, (uint32_t)(length - PNG_LENGTH_BASE[li]), PNG_LENGTH_EXTRA[li]);
    int di = tables.distance_index[distance];
    png_put_code(out, (uint32_t)di, 5);
    if (PNG_DISTANCE_EXTRA[di])
        png_put_bits(out, (uint32_t)(distance - PNG_DISTANCE_BASE[di]), PNG_DISTANCE_EXTRA[di]);
}

// ---- LZ77

static uint32_t png_hash(const uint8_t* at)
{
    return ((uint32_t)at[0] << 8) ^ ((uint32_t)at[1] << 4) ^ at[2];
}

// Equal bytes at a and b, at most limit.
static size_t png_match_length(const uint8_t* a, const uint8_t* b, size_t limit)
{
    size_t length = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    while (length + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + length, 8);
        std::memcpy(&y, b + length, 8);
        if (x != y)
            return length + (size_t)(__builtin_ctzll(x ^ y) / 8);
        length += 8;
    }
#endif
    while (length < limit && a[length] == b[length])
        ++length;
    return length;
}

// The longest of up to 8 candidates along the chain from p; the nearest wins a tie
// because only a strictly longer match replaces the best.
static size_t png_best_match(const uint8_t* data, size_t n, size_t i, int32_t p,
                             const int32_t* chain, size_t* distance)
{
    size_t limit = std::min(PNG_MAX_MATCH, n - i);
    size_t best = 0;
    int32_t candidate = p;
    for (int probe = 0; probe < PNG_CHAIN_PROBES; ++probe) {
        // A candidate that differs at the byte just past the best cannot beat it.
        if (best < limit && data[candidate + best] == data[i + best]) {
            size_t length = png_match_length(data + candidate, data + i, limit);
            if (length > best) {
                best = length;
                *distance = i - (size_t)candidate;
            }
        }
        int32_t next = chain[candidate];
        if (next < 0 || i - (size_t)next > PNG_WINDOW)
            break;
        candidate = next;
    }
    return best;
}

// Greedy matching over the whole buffer. chain[] is only read at positions that were
// entered, so it needs no clearing; head[] starts all -1.
static void png_compress(const uint8_t* data, size_t n, int32_t* head, int32_t* chain,
                         BitWriter& out)
{
    size_t i = 0;
    while (i < n) {
        if (i + 3 > n) {
            png_put_symbol(out, data[i++]);
            continue;
        }
        uint32_t h = png_hash(data + i);
        int32_t p = head[h];
        chain[i] = p;
        head[h] = (int32_t)i;
        size_t distance = 0;
        size_t length = 0;
        if (p >= 0 && i - (size_t)p <= PNG_WINDOW)
            length = png_best_match(data, n, i, p, chain, &distance);
        if (length < 3) {
            png_put_symbol(out, data[i++]);
            continue;
        }
        png_put_match(out, length, distance);
        size_t last = std::min(i + length - 1, n - 3);
        for (size_t o = i + 1; o <= last; ++o) {
            uint32_t ho = png_hash(data + o);
            chain[o] = head[ho];
            head[ho] = (int32_t)o;
        }
        i += length;
    }
}

// ---- zlib stream

static uint32_t png_adler32(const uint8_t* data, size_t length)
{
    uint32_t s1 = 1, s2 = 0;
    while (length > 0) {
        // 5552 bytes is the longest run after which s2 still fits in 32 bits.
        size_t run = std::min(length, (size_t)5552);
        for (size_t k = 0; k < run; ++k) {
            s1 += data[k];
            s2 += s1;
        }
        s1 %= 65521;
        s2 %= 65521;
        data += run;
        length -= run;
    }
    return (s2 << 16) | s1;
}

static void png_zlib_stream(const uint8_t* filtered, size_t n, int32_t* head, int32_t* chain,
                            BitWriter& out)
{
    png_put_byte(out, 0x78);
    png_put_byte(out, 0x01);
    png_put_bits(out, 1, 1);  // the last block
    png_put_bits(out, 1, 2);  // fixed Huffman codes
    png_compress(filtered, n, head, chain, out);
    png_put_symbol(out, 256);
    if (out.bit_count > 0)
        png_put_bits(out, 0, 8 - out.bit_count);
    uint32_t adler = png_adler32(filtered, n);
    for (int shift = 24; shift >= 0; shift -= 8)
        png_put_byte(out, (uint8_t)(adler >> shift));
}

// ---- Pixels

static bool png_has_alpha(const Image& image)
{
    size_t count = (size_t)image.width * (size_t)image.height;
    for (size_t k = 0; k < count; ++k)
        if ((image.pixels[k] >> 24) != 0xFF)
            return true;
    return false;
}

static size_t png_filtered_size(const Image& image, int bytes_per_pixel)
{
    return (size_t)image.height * (1 + (size_t)image.width * (size_t)bytes_per_pixel);
}

// Every row: filter byte 1 (Sub), then each pixel's bytes minus those of its left
// neighbour, modulo 256; the first pixel of a row is taken against zero, so as it is.
static void png_filter_rows(const Image& image, int bytes_per_pixel, uint8_t* out)
{
    for (size_t y = 0; y < (size_t)image.height; ++y) {
        const uint32_t* row = image.pixels + y * (size_t)image.width;
        *out++ = 1;
        uint32_t left = 0;
        for (size_t x = 0; x < (size_t)image.width; ++x) {
            uint32_t pixel = row[x];
            *out++ = (uint8_t)((pixel >> 16) - (left >> 16));
            *out++ = (uint8_t)((pixel >> 8) - (left >> 8));
            *out++ = (uint8_t)(pixel - left);
            if (bytes_per_pixel == 4)
                *out++ = (uint8_t)((pixel >> 24) - (left >> 24));
            left = pixel;
        }
    }
}

// ---- Chunks and the file

static const uint32_t* png_crc_table()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> built{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            built[n] = c;
        }
        return built;
    }();
    return table.data();
}

static uint32_t png_crc_update(uint32_t crc, const uint8_t* data, size_t length)
{
    const uint32_t* table = png_crc_table();
    for (size_t k = 0; k < length; ++k)
        crc = table[(crc ^ data[k]) & 0xFF] ^ (crc >> 8);
    return crc;
}

static void png_put_be32(uint8_t* out, uint32_t value)
{
    out[0] = (uint8_t)(value >> 24);
    out[1] = (uint8_t)(value >> 16);
    out[2] = (uint8_t)(value >> 8);
    out[3] = (uint8_t)value;
}

int png_write_chunk(FILE* file, const char* type, const uint8_t* data, uint32_t length)
{
    uint8_t head[8];
    png_put_be32(head, length);
    std::memcpy(head + 4, type, 4);
    uint32_t crc = png_crc_update(0xFFFFFFFFu, head + 4, 4);
    crc = png_crc_update(crc, data, length) ^ 0xFFFFFFFFu;
    uint8_t tail[4];
    png_put_be32(tail, crc);
    if (std::fwrite(head, 1, 8, file) != 8)
        return 0;
    if (length > 0 && std::fwrite(data, 1, length, file) != length)
        return 0;
    return std::fwrite(tail, 1, 4, file) == 4 ? 1 : 0;
}

static int png_write_file(const char* path, const Image& image, int colour_type,
                          const BitWriter& stream)
{
    FILE* file = sys_fopen(path, "wb");
    if (!file)
        return -2;
    uint8_t header[13] = {0};
    png_put_be32(header, (uint32_t)image.width);
    png_put_be32(header + 4, (uint32_t)image.height);
    header[8] = 8;  // bits per channel
    header[9] = (uint8_t)colour_type;
    bool ok = std::fwrite(PNG_SIGNATURE, 1, 8, file) == 8 &&
              png_write_chunk(file, "IHDR", header, 13) &&
              png_write_chunk(file, "IDAT", stream.data, (uint32_t)stream.length) &&
              png_write_chunk(file, "IEND", nullptr, 0);
    if (std::fclose(file) != 0)
        ok = false;
    return ok ? 0 : -2;
}

int img_save_png(const Image& image, const char* path)
{
    // Too big even without alpha: refused before a pixel is read.
    if (png_filtered_size(image, 3) >= PNG_MAX_FILTERED)
        return -1;
    bool alpha = png_has_alpha(image);
    int bytes_per_pixel = alpha ? 4 : 3;
    size_t n = png_filtered_size(image, bytes_per_pixel);
    if (n >= PNG_MAX_FILTERED)
        return -1;
    BitWriter stream;
    {
        HeapArray<uint8_t> filtered = heap_array<uint8_t>(n);
        HeapArray<int32_t> head = heap_array<int32_t>(PNG_HASH_SIZE);
        HeapArray<int32_t> chain = heap_array<int32_t>(n);
        if (!filtered || !head || !chain)
            return -1;
        png_filter_rows(image, bytes_per_pixel, filtered.get());
        std::fill(head.get(), head.get() + PNG_HASH_SIZE, -1);
        png_zlib_stream(filtered.get(), n, head.get(), chain.get(), stream);
    }
    if (stream.failed || stream.length >= PNG_MAX_FILTERED)
        return -1;
    return png_write_file(path, image, alpha ? 6 : 2, stream);
}
