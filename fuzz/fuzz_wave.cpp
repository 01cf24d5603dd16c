// Fuzz target: the sample loader on hostile bytes, from memory and from a file, then the
// mixer playing what was decoded. Whatever the chunks claim, the loader reads only the
// bytes it was given, both ways agree, a decoded rate is one the loader allows, and
// mixing the sample at that rate stays inside it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "devices/snd.h"
#include "devices/snd_internal.h"

static const std::string& input_file()
{
    static const std::string name = "fuzz_wave." + std::to_string(getpid());
    return name;
}

static bool write_input(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(input_file().c_str(), "wb");
    if (!file)
        return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

static void play(const Sample& sample)
{
    snd_sine_build();
    snd_clear_voices();
    snd_start_sample_voice(&sample, 100, 1);
    snd_start_sample_voice(&sample, 60, 0);
    std::vector<int16_t> frames(2 * SND_BUFFER_FRAMES);
    std::lock_guard<std::mutex> hold(g_snd_lock);
    snd_mix(frames.data(), SND_BUFFER_FRAMES);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact copy, so that a read past the end shows under the sanitizer.
    std::vector<uint8_t> bytes(data, data + size);
    bytes.shrink_to_fit();
    Sample sample;
    std::string reason;
    SndDecodeResult result = snd_decode_sample(bytes.data(), bytes.size(), &sample, &reason);
    if (result == SND_DECODED) {
        if (sample.rate < 1 || sample.rate > 192000 || sample.data.size() > size)
            abort();
        play(sample);
        snd_clear_voices();
    } else if (result == SND_BAD_FILE && reason.empty()) {
        abort();
    }
    if (!write_input(data, size))
        abort();
    int handle = snd_load_sample(input_file().c_str());
    bool loaded = handle > 0;
    // Files under 12 bytes are refused as too short before their format is looked at.
    if (loaded != (result == SND_DECODED && size >= 12))
        abort();
    if (loaded && g_snd_samples[handle - 1].data != sample.data)
        abort();
    snd_shutdown();
    std::remove(input_file().c_str());
    return 0;
}
