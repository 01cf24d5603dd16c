// Sample files: WAV (PCM, 8 or 16 bits, mono or stereo) and 8SVX (uncompressed) read
// whole and turned into mono 16-bit samples. No device here: the loader also runs in
// the native build and under the fuzzer. Chunk sizes are never trusted past the file.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/errors.h"
#include "devices/snd_internal.h"
#include "platform/sys.h"

namespace {

// Turns the bytes of a sound file into an entry of the sample table. snd_load_sample reads the
// whole file, snd_decode_sample picks a decoder from the twelve-byte header, and the decoder has
// walk_chunks find its two chunks before it converts the sound data. A Chunk keeps the size that
// the file claims, so the decoders pass it through bytes_held before they read; a file cut short
// simply gives a shorter sample. The table is locked and changed only after a successful decode,
// and a failed load leaves its message in g_snd_error.
struct Chunk {
    size_t offset = 0;  // of the data, after the 8-byte header
    size_t size = 0;
    bool found = false;
};

constexpr size_t SHORTEST_FILE = 12;
constexpr size_t SHORTEST_FORM = 20;
constexpr size_t FMT_PCM_SIZE = 16;
constexpr size_t FMT_EXTENSIBLE_SIZE = 40;
constexpr size_t VHDR_SIZE = 16;
constexpr uint16_t FORMAT_PCM = 1;
constexpr uint16_t FORMAT_EXTENSIBLE = 0xFFFE;
constexpr int32_t RATE_MIN = 1000;
constexpr int32_t RATE_MAX = 192000;

// The sub-format of an extensible file that means plain integer PCM.
const uint8_t PCM_SUBFORMAT[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

}  // namespace

static uint32_t le32(const uint8_t* p)
{
    // The top byte becomes unsigned before its shift, since 128 or more shifted by 24 does not fit
    // an int. The bytes 44 AC 00 00 (hex) give 44100.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

static uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

static uint32_t be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

static uint16_t be16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// Walks the chunks after the 12-byte file header and notes the first of each wanted id.
// A chunk claiming more than the whole file ends the walk.
static void walk_chunks(const uint8_t* bytes, size_t size, bool big_endian, const char* first_id,
                        Chunk* first, const char* second_id, Chunk* second)
{
    size_t pos = SHORTEST_FILE;
    // The first test guards the second: with pos past size, the unsigned subtraction would wrap to
    // a huge number.
    while (pos <= size && size - pos >= 8) {
        const uint8_t* header = bytes + pos;
        uint64_t length = big_endian ? be32(header + 4) : le32(header + 4);
        if (length > size)
            break;
        Chunk here;
        here.offset = pos + 8;
        here.size = static_cast<size_t>(length);
        here.found = true;
        // The chunk is noted before its end is checked, so a last chunk that runs past the file
        // still counts. In a 1000-byte file, data at offset 44 claiming 990 bytes is noted, and
        // bytes_held later cuts it to 956.
        if (!first->found && std::memcmp(header, first_id, 4) == 0)
            *first = here;
        else if (!second->found && std::memcmp(header, second_id, 4) == 0)
            *second = here;
        // Chunks are padded to an even length, so one of 5 bytes takes up 6. The sum is 64-bit so
        // that it cannot wrap where size_t has 32 bits.
        uint64_t next = static_cast<uint64_t>(here.offset) + length + (length & 1);
        if (next > size)
            break;
        pos = static_cast<size_t>(next);
    }
}

// The bytes of a chunk that the file really holds.
static size_t bytes_held(const Chunk& chunk, size_t size)
{
    size_t left = chunk.offset <= size ? size - chunk.offset : 0;
    return chunk.size < left ? chunk.size : left;
}

static bool is_pcm_format(const uint8_t* fmt, size_t held)
{
    // The caller has already made sure of 16 held bytes. The sub-format lies at 24 to 39, hence
    // the separate length test before it is compared.
    uint16_t tag = le16(fmt);
    if (tag == FORMAT_PCM)
        return true;
    // An extensible header names its real coding in the sub-format; only PCM is samples.
    return tag == FORMAT_EXTENSIBLE && held >= FMT_EXTENSIBLE_SIZE &&
           std::memcmp(fmt + 24, PCM_SUBFORMAT, sizeof PCM_SUBFORMAT) == 0;
}

static void convert_wav_frames(const uint8_t* p, size_t frames, int channels, int bits,
                               std::vector<int16_t>& out)
{
    out.resize(frames);
    for (size_t i = 0; i < frames; i++) {
        int value;
        if (bits == 16 && channels == 1) {
            value = static_cast<int16_t>(le16(p));
        } else if (bits == 16) {
            // The channels are averaged as int, where the sum of two 16-bit values cannot
            // overflow: 30000 and 20000 give 25000.
            value = (static_cast<int16_t>(le16(p)) + static_cast<int16_t>(le16(p + 2))) / 2;
        } else if (channels == 1) {
            // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0
            // and 255 becomes 32512.
            value = (p[0] - 128) * 256;
        } else {
            // The average of both channels in one step, with the offset of 128 taken out at the
            // end: 128 and 128 give 0, 255 and 255 give 32512.
            value = p[0] * 128 + p[1] * 128 - 32768;
        }
        out[i] = static_cast<int16_t>(value);
        p += static_cast<size_t>(channels) * (bits / 8);
    }
}

static SndDecodeResult decode_wav(const uint8_t* bytes, size_t size, Sample* out,
                                  std::string* reason)
{
    Chunk fmt, data;
    if (size >= SHORTEST_FORM)
        walk_chunks(bytes, size, false, "fmt ", &fmt, "data", &data);
    // The fields read below reach up to byte 15 of the fmt chunk. A data chunk without any bytes
    // is accepted and gives an empty sample. A file too short for a single chunk header also ends
    // here, as nothing was found.
    if (!fmt.found || !data.found || bytes_held(fmt, size) < FMT_PCM_SIZE) {
        *reason = "not a valid WAV file (no fmt or data chunk)";
        return SND_BAD_FILE;
    }
    const uint8_t* f = bytes + fmt.offset;
    if (!is_pcm_format(f, bytes_held(fmt, size))) {
        *reason = "WAV must be PCM (not compressed)";
        return SND_BAD_FILE;
    }
    int channels = le16(f + 2);
    uint32_t rate = le32(f + 4);
    int bits = le16(f + 14);
    if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2)) {
        *reason = "WAV must be 8 or 16 bit, mono or stereo";
        return SND_BAD_FILE;
    }
    // Compared while still unsigned, so that a rate of 2^31 or more cannot turn negative and slip
    // under the upper limit.
    if (rate < static_cast<uint32_t>(RATE_MIN) || rate > static_cast<uint32_t>(RATE_MAX)) {
        *reason = "WAV sample rate out of range";
        return SND_BAD_FILE;
    }
    // An incomplete last frame is dropped: 7 bytes of 16-bit stereo hold one frame of 4.
    size_t frames = bytes_held(data, size) / (static_cast<size_t>(channels) * (bits / 8));
    convert_wav_frames(bytes + data.offset, frames, channels, bits, out->data);
    out->rate = static_cast<int32_t>(rate);
    return SND_DECODED;
}

static SndDecodeResult decode_8svx(const uint8_t* bytes, size_t size, Sample* out,
                                   std::string* reason)
{
    Chunk vhdr, body;
    if (size >= SHORTEST_FORM)
        walk_chunks(bytes, size, true, "VHDR", &vhdr, "BODY", &body);
    bool header_held = vhdr.found && vhdr.size >= VHDR_SIZE && bytes_held(vhdr, size) >= VHDR_SIZE;
    // Rate 0 stands for a missing or short header as well as for a stored zero. Once it is ruled
    // out, 16 header bytes are known to be held, which the read of the compression byte at offset
    // 15 depends on.
    int32_t rate = header_held ? be16(bytes + vhdr.offset + 12) : 0;
    if (!body.found || rate == 0) {
        *reason = "not a valid 8SVX file";
        return SND_BAD_FILE;
    }
    if (bytes[vhdr.offset + 15] != 0) {
        *reason = "compressed 8SVX is not supported";
        return SND_BAD_FILE;
    }
    size_t count = bytes_held(body, size);
    const uint8_t* p = bytes + body.offset;
    out->data.resize(count);
    // 8SVX samples are signed, unlike those of an 8-bit WAV, so scaling is enough: the byte 0x80
    // becomes -32768 and 0x7F becomes 32512.
    for (size_t i = 0; i < count; i++)
        out->data[i] = static_cast<int16_t>(static_cast<int8_t>(p[i]) * 256);
    out->rate = rate;
    return SND_DECODED;
}

SndDecodeResult snd_decode_sample(const uint8_t* bytes, size_t size, Sample* out,
                                  std::string* reason)
{
    // Emptied first, so that a failed decode leaves no old sound in out. The reason is written
    // only for SND_BAD_FILE; an unknown format leaves it as it was.
    out->data.clear();
    out->rate = 0;
    if (size >= SHORTEST_FILE && std::memcmp(bytes, "RIFF", 4) == 0 &&
        std::memcmp(bytes + 8, "WAVE", 4) == 0)
        return decode_wav(bytes, size, out, reason);
    if (size >= SHORTEST_FILE && std::memcmp(bytes, "FORM", 4) == 0 &&
        std::memcmp(bytes + 8, "8SVX", 4) == 0)
        return decode_8svx(bytes, size, out, reason);
    return SND_UNKNOWN_FORMAT;
}

void snd_set_error(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    // A text longer than the buffer is cut and still ends with a zero byte.
    std::vsnprintf(g_snd_error, sizeof g_snd_error, format, ap);
    va_end(ap);
}

// 0, or -1 with the message in g_snd_error.
static int read_whole_file(const char* path, std::vector<uint8_t>& bytes)
{
    FILE* file = sys_fopen(path, "rb");
    if (!file) {
        snd_set_error("sound file not found: %s", path);
        return -1;
    }
    uint8_t piece[65536];
    bool failed = false;
    try {
        size_t got;
        while ((got = std::fread(piece, 1, sizeof piece, file)) > 0)
            bytes.insert(bytes.end(), piece, piece + got);
        // fread returns 0 at the end of the file and on an error alike; only ferror tells them
        // apart, and it must be asked before the file is closed.
        failed = std::ferror(file) != 0;
    } catch (const std::bad_alloc&) {
        // The FILE has no owner object, so this path has to close it too.
        std::fclose(file);
        snd_set_error("out of memory");
        return -1;
    }
    std::fclose(file);
    if (bytes.size() < SHORTEST_FILE) {
        snd_set_error("%s is too short for a sound file", path);
        return -1;
    }
    if (failed) {
        snd_set_error("read error");
        return -1;
    }
    return 0;
}

int snd_load_sample(const char* path)
{
    std::vector<uint8_t> bytes;
    if (read_whole_file(path, bytes) != 0)
        return -1;
    Sample sample;
    std::string reason;
    SndDecodeResult result = snd_decode_sample(bytes.data(), bytes.size(), &sample, &reason);
    if (result == SND_UNKNOWN_FORMAT) {
        snd_set_error("%s: unknown sound format (use WAV or 8SVX)", path);
        return -1;
    }
    if (result == SND_BAD_FILE) {
        // The two limits add up to 292 characters with the separator, which fits the 300-byte
        // buffer, so a long path cannot push the reason out.
        snd_set_error("%.100s: %.190s", path, reason.c_str());
        return -1;
    }
    // Locked only now, so the mixer never waits for the reading and decoding. The new size is the
    // handle: the first sample gets 1, and 0 is never given out.
    std::lock_guard<std::mutex> hold(g_snd_lock);
    g_snd_samples.push_back(std::move(sample));
    return static_cast<int>(g_snd_samples.size());
}
