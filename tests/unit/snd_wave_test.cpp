// Sample loader against real files made by sox (tests/make_sounds.py, the ctest fixture
// "sounds"), each beside the samples it must give; then hostile files built here byte by
// byte: chunks that lie about their sizes, formats it must refuse, and the messages.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/errors.h"
#include "devices/snd.h"
#include "devices/snd_internal.h"

namespace fs = std::filesystem;

namespace {

// Tests the sample loader at two levels. snd_load_sample takes a path and gives a handle, or -1
// with the reason in g_snd_error; it is run on files from the sounds directory under the current
// one and on files written to a temporary directory. snd_decode_sample takes bytes in memory and
// is run on the table from hostile_cases. The builders put those bytes together from fields to
// chunks to whole files, and chunk and iff_8svx take the claimed size apart from the data, so that
// a file can lie about itself.
std::string sound_path(const std::string& name)
{
    return (fs::current_path() / "sounds" / name).generic_u8string();
}

std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(fs::u8path(path), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// Rate and samples a sound file must give. A rate of 0 with no samples means the .expect file was
// missing or too short.
struct Expected {
    int32_t rate = 0;
    std::vector<int16_t> samples;
};

Expected read_expected(const std::string& name)
{
    std::vector<uint8_t> b = read_bytes(sound_path(name + ".expect"));
    Expected e;
    if (b.size() < 8)
        return e;
    auto le32 = [&b](size_t at) {
        return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
    };
    // Layout: rate and sample count, 4 bytes each, then 16-bit samples, lowest byte first. The
    // loop also stops at the end of the file, so too large a count reads nothing beyond it.
    e.rate = static_cast<int32_t>(le32(0));
    uint32_t count = le32(4);
    for (uint32_t i = 0; i < count && 8 + 2 * i + 1 < b.size(); i++)
        e.samples.push_back(static_cast<int16_t>(b[8 + 2 * i] | b[9 + 2 * i] << 8));
    return e;
}

// Little helpers that build RIFF and IFF files.
void put_le(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_be(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    // WAV numbers go lowest byte first, IFF numbers highest first: 8000 in 4 bytes is 00 00 1F 40
    // here.
    for (int i = bytes - 1; i >= 0; i--)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_id(std::vector<uint8_t>& out, const char* id)
{
    // Copies exactly four characters without the final zero, so a shorter name needs its space, as
    // in "fmt ".
    out.insert(out.end(), id, id + 4);
}

// The defaults describe a file the loader must accept: uncompressed, mono, 16 bit, 22050 Hz. A
// case changes a field or two, so a refusal points at what was changed.
struct WavHeader {
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    const uint8_t* subformat = nullptr;  // makes the 40-byte extensible header
};

const uint8_t PCM_GUID[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
const uint8_t FLOAT_GUID[16] = {3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};

std::vector<uint8_t> fmt_chunk(const WavHeader& s)
{
    std::vector<uint8_t> c;
    put_id(c, "fmt ");
    // The fields below come to 16 bytes; a sub-format adds 2 + 2 + 4 + 16, which makes 40.
    put_le(c, s.subformat ? 40 : 16, 4);
    put_le(c, s.tag, 2);
    put_le(c, s.channels, 2);
    put_le(c, s.rate, 4);
    put_le(c, s.rate * s.channels * (s.bits / 8), 4);
    put_le(c, s.channels * (s.bits / 8), 2);
    put_le(c, s.bits, 2);
    if (s.subformat) {
        put_le(c, 22, 2);
        put_le(c, s.bits, 2);
        put_le(c, s.channels == 2 ? 3 : 4, 4);
        c.insert(c.end(), s.subformat, s.subformat + 16);
    }
    return c;
}

std::vector<uint8_t> chunk(const char* id, const std::vector<uint8_t>& data, uint32_t claimed)
{
    std::vector<uint8_t> c;
    put_id(c, id);
    put_le(c, claimed, 4);
    c.insert(c.end(), data.begin(), data.end());
    // Odd data gets a pad byte when its size is stated truthfully. With a false size the bytes are
    // left as they are, so the case itself decides what stands at the claimed end.
    if (claimed == data.size() && (data.size() & 1))
        c.push_back(0);
    return c;
}

std::vector<uint8_t> riff(const std::vector<std::vector<uint8_t>>& chunks)
{
    std::vector<uint8_t> body;
    for (const auto& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    std::vector<uint8_t> out;
    put_id(out, "RIFF");
    // The 4 is for the WAVE mark, which the size covers; the first 8 bytes are not counted.
    put_le(out, static_cast<uint32_t>(body.size() + 4), 4);
    put_id(out, "WAVE");
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Four 16-bit samples: 1000, -1000, 32767, -32768.
const std::vector<uint8_t> FOUR_SAMPLES = {0xE8, 0x03, 0x18, 0xFC, 0xFF, 0x7F, 0x00, 0x80};

std::vector<uint8_t> iff_8svx(uint32_t vhdr_size, uint16_t rate, uint8_t compression,
                              const std::vector<uint8_t>& body, uint32_t body_claimed,
                              bool with_body = true)
{
    std::vector<uint8_t> chunks;
    put_id(chunks, "VHDR");
    put_be(chunks, vhdr_size, 4);
    std::vector<uint8_t> vhdr(vhdr_size, 0);
    // A shorter header has no room for rate and compression; they are left out instead of written
    // past its end. The rate is at bytes 12 and 13, high byte first.
    if (vhdr_size >= 16) {
        vhdr[12] = static_cast<uint8_t>(rate >> 8);
        vhdr[13] = static_cast<uint8_t>(rate);
        vhdr[15] = compression;
    }
    chunks.insert(chunks.end(), vhdr.begin(), vhdr.end());
    if (with_body) {
        put_id(chunks, "BODY");
        // The claimed size can differ from the body. No pad byte is added, so bodies of even
        // length keep the file well formed.
        put_be(chunks, body_claimed, 4);
        chunks.insert(chunks.end(), body.begin(), body.end());
    }
    std::vector<uint8_t> out;
    put_id(out, "FORM");
    put_be(out, static_cast<uint32_t>(chunks.size() + 4), 4);
    put_id(out, "8SVX");
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

struct HostileCase {
    const char* what;
    std::vector<uint8_t> bytes;
    SndDecodeResult result;
    const char* reason;            // for SND_BAD_FILE
    // The bytes of 8SVX are signed and come back multiplied by 256: 0x7F gives 32512 and 0xFF
    // gives -256.
    std::vector<int16_t> samples;  // for SND_DECODED
};

std::vector<HostileCase> hostile_cases()
{
    WavHeader plain;
    WavHeader ext_pcm = plain;
    ext_pcm.tag = 0xFFFE;
    ext_pcm.subformat = PCM_GUID;
    WavHeader ext_float = ext_pcm;
    ext_float.subformat = FLOAT_GUID;
    WavHeader ext_short = plain;
    // Says extensible but has the 16-byte header, so there is no sub-format to read; it must be
    // refused, not read from the chunk after it.
    ext_short.tag = 0xFFFE;
    WavHeader float_tag = plain;
    float_tag.tag = 3;
    WavHeader bits24 = plain;
    bits24.bits = 24;
    WavHeader three = plain;
    three.channels = 3;
    WavHeader slow = plain;
    slow.rate = 999;
    WavHeader fast = plain;
    fast.rate = 192001;
    WavHeader fastest = plain;
    fastest.rate = 192000;
    // A claim of 30 bytes is cut to the 8 present, and a claim of 7 gives three whole samples.
    auto data = [](uint32_t claimed) { return chunk("data", FOUR_SAMPLES, claimed); };
    const std::vector<int16_t> four = {1000, -1000, 32767, -32768};
    // Tag, channels and rate are right, but the chunk ends after 8 bytes, before the bit depth.
    std::vector<uint8_t> short_fmt = chunk("fmt ", {1, 0, 1, 0, 0x22, 0x56, 0, 0}, 8);
    // Added to an offset in 32 bits this size wraps: the chunk starts at 12, its data at 20, and
    // the next offset would be 4, back inside the file header. The search must end there instead.
    std::vector<uint8_t> liar = chunk("LIST", {}, 0xFFFFFFF0u);

    const char* no_chunks = "not a valid WAV file (no fmt or data chunk)";
    const char* not_pcm = "WAV must be PCM (not compressed)";
    const char* shape = "WAV must be 8 or 16 bit, mono or stereo";
    return {
        {"plain PCM", riff({fmt_chunk(plain), data(8)}), SND_DECODED, "", four},
        {"an odd chunk before fmt is padded",
         riff({chunk("junk", {1, 2, 3}, 3), fmt_chunk(plain), data(8)}), SND_DECODED, "", four},
        {"data claiming more than the file", riff({fmt_chunk(plain), data(30)}), SND_DECODED, "",
         four},
        {"an odd data size loses the half sample",
         riff({fmt_chunk(plain), data(7)}),
         SND_DECODED,
         "",
         {1000, -1000, 32767}},
        {"an empty data chunk is silence",
         riff({fmt_chunk(plain), chunk("data", {}, 0)}),
         SND_DECODED,
         "",
         {}},
        {"extensible PCM", riff({fmt_chunk(ext_pcm), data(8)}), SND_DECODED, "", four},
        {"the fastest rate", riff({fmt_chunk(fastest), data(8)}), SND_DECODED, "", four},
        {"extensible float", riff({fmt_chunk(ext_float), data(8)}), SND_BAD_FILE, not_pcm, {}},
        {"extensible without its sub-format",
         riff({fmt_chunk(ext_short), data(8)}),
         SND_BAD_FILE,
         not_pcm,
         {}},
        {"format tag 3", riff({fmt_chunk(float_tag), data(8)}), SND_BAD_FILE, not_pcm, {}},
        {"24 bits", riff({fmt_chunk(bits24), data(8)}), SND_BAD_FILE, shape, {}},
        {"three channels", riff({fmt_chunk(three), data(8)}), SND_BAD_FILE, shape, {}},
        {"999 Hz",
         riff({fmt_chunk(slow), data(8)}),
         SND_BAD_FILE,
         "WAV sample rate out of range",
         {}},
        {"192001 Hz",
         riff({fmt_chunk(fast), data(8)}),
         SND_BAD_FILE,
         "WAV sample rate out of range",
         {}},
        {"no data chunk", riff({fmt_chunk(plain)}), SND_BAD_FILE, no_chunks, {}},
        {"no fmt chunk",
         riff({data(8), chunk("pad ", {0, 0, 0, 0}, 4)}),
         SND_BAD_FILE,
         no_chunks,
         {}},
        {"a fmt chunk too short for its fields",
         riff({short_fmt, data(8)}),
         SND_BAD_FILE,
         no_chunks,
         {}},
        {"a chunk claiming more than the file hides the rest",
         riff({liar, fmt_chunk(plain), data(8)}),
         SND_BAD_FILE,
         no_chunks,
         {}},
        {"the bare header", riff({}), SND_BAD_FILE, no_chunks, {}},
        {"8SVX",
         iff_8svx(20, 8000, 0, {0x80, 0x7F, 0x00, 0xFF}, 4),
         SND_DECODED,
         "",
         {-32768, 32512, 0, -256}},
        {"8SVX body claiming more than the file",
         iff_8svx(20, 8000, 0, {0x01, 0x02}, 30),
         SND_DECODED,
         "",
         {256, 512}},
        {"8SVX without BODY",
         iff_8svx(20, 8000, 0, {}, 0, false),
         SND_BAD_FILE,
         "not a valid 8SVX file",
         {}},
        {"8SVX at 0 Hz", iff_8svx(20, 0, 0, {1, 2}, 2), SND_BAD_FILE, "not a valid 8SVX file", {}},
        {"8SVX with a short VHDR",
         iff_8svx(12, 8000, 0, {1, 2}, 2),
         SND_BAD_FILE,
         "not a valid 8SVX file",
         {}},
        {"compressed 8SVX",
         iff_8svx(20, 8000, 1, {1, 2}, 2),
         SND_BAD_FILE,
         "compressed 8SVX is not supported",
         {}},
        {"neither", {'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, SND_UNKNOWN_FORMAT, "", {}},
        {"RIFF of another kind",
         {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '},
         SND_UNKNOWN_FORMAT,
         "",
         {}},
    };
}

class SndWave : public ::testing::Test {
protected:
    void TearDown() override { snd_shutdown(); }
};

std::string load_error(const std::string& path)
{
    // g_snd_error is read straight after the failed load and returned as a copy, so a later load
    // cannot change it.
    EXPECT_EQ(snd_load_sample(path.c_str()), -1) << path;
    return g_snd_error;
}

}  // namespace

TEST_F(SndWave, sox_files_give_their_samples_at_their_rate)
{
    const char* names[] = {
        "pcm8_mono_8000.wav",     "pcm8_stereo_11025.wav", "pcm16_mono_22050.wav",
        "pcm16_stereo_44100.wav", "pcm16_mono_48000.wav",  "pcm16_stereo_48000.wav",
        "pcm8_mono_32000.wav",    "svx_8000.8svx",         "svx_16726.8svx",
        "svx_44100.8svx",         "svx_65535.8svx",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Expected e = read_expected(name);
        // Missing fixture files stop the test here with a hint, since comparing with an empty list
        // would only show a mismatch.
        ASSERT_FALSE(e.samples.empty()) << "run tests/make_sounds.py (fixture sounds)";
        int handle = snd_load_sample(sound_path(name).c_str());
        // Must hold before the next line, where -1 would give index -2.
        ASSERT_GT(handle, 0) << g_snd_error;
        const Sample& s = g_snd_samples[handle - 1];
        EXPECT_EQ(s.rate, e.rate);
        EXPECT_EQ(s.data, e.samples);
    }
}

TEST_F(SndWave, every_load_is_a_new_handle)
{
    std::string path = sound_path("pcm16_mono_22050.wav");
    int first = snd_load_sample(path.c_str());
    int second = snd_load_sample(path.c_str());
    ASSERT_GT(first, 0) << g_snd_error;
    EXPECT_EQ(second, first + 1);
}

TEST_F(SndWave, sox_files_it_cannot_play_are_refused_with_the_path)
{
    std::string float_path = sound_path("float32.wav");
    EXPECT_EQ(load_error(float_path), float_path + ": WAV must be PCM (not compressed)");
    std::string wide_path = sound_path("pcm24.wav");
    EXPECT_EQ(load_error(wide_path), wide_path + ": WAV must be 8 or 16 bit, mono or stereo");
}

TEST_F(SndWave, hostile_bytes_are_decoded_or_refused_without_reading_past_them)
{
    for (const HostileCase& c : hostile_cases()) {
        SCOPED_TRACE(c.what);
        // Exactly as long as the bytes, so that the sanitizer sees any read past them.
        std::vector<uint8_t> exact(c.bytes);
        // Asks for a buffer with no spare room; a read in spare capacity could go unnoticed.
        exact.shrink_to_fit();
        Sample out;
        std::string reason;
        SndDecodeResult result = snd_decode_sample(exact.data(), exact.size(), &out, &reason);
        EXPECT_EQ(result, c.result);
        // Samples and reason are compared only for the results that define them; for an unknown
        // format neither is looked at.
        if (c.result == SND_BAD_FILE) {
            EXPECT_EQ(reason, c.reason);
        }
        if (c.result == SND_DECODED) {
            EXPECT_EQ(out.data, c.samples);
        }
    }
}

TEST_F(SndWave, file_messages_name_the_file)
{
    fs::path dir = fs::temp_directory_path() / "snd_wave_test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto write = [&dir](const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = (dir / name).generic_u8string();
        // The stream is a temporary that closes at the end of the statement, so the bytes are
        // written out before the loader opens the file.
        std::ofstream(fs::u8path(path), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    std::string missing = (dir / "missing.wav").generic_u8string();
    EXPECT_EQ(load_error(missing), "sound file not found: " + missing);
    std::string tiny = write("tiny.wav", {'R', 'I', 'F', 'F', 0});
    EXPECT_EQ(load_error(tiny), tiny + " is too short for a sound file");
    // Forty bytes get past the length check, so the format check is what refuses the file.
    std::string other = write("other.ogg", std::vector<uint8_t>(40, 'x'));
    EXPECT_EQ(load_error(other), other + ": unknown sound format (use WAV or 8SVX)");
    // The path is cut to 100 bytes before the reason.
    std::string long_name = std::string(120, 'n') + ".wav";
    // The name alone is 124 bytes long, so the path is over the 100-byte limit wherever the
    // temporary directory is.
    std::string bad = write(long_name, riff({}));
    EXPECT_EQ(load_error(bad),
              bad.substr(0, 100) + ": not a valid WAV file (no fmt or data chunk)");
    fs::remove_all(dir);
}
