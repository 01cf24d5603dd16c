// The eight voices and the integer mixer: starting, stopping and reading voices under the
// lock, and snd_mix, which sums sample and tone voices into 16-bit stereo frames. Only
// integer arithmetic; frame counts that can pass 2^31 (long tones) are 64-bit.
#include <cmath>

#include "devices/snd_internal.h"

// Turns eight voice slots into audio. A start call claims a slot, resets it and fills it in;
// snd_mix then asks each active slot for one value per frame, and the voice functions move their
// own position on and clear active when the sound runs out. The start, stop and query functions
// take g_snd_lock themselves, so calling them with it held would deadlock, while snd_mix relies on
// its caller for it. snd_sine_build has to run before a sine tone is mixed, because the table
// starts as zeros.
std::mutex g_snd_lock;
std::deque<Sample> g_snd_samples;
Voice g_snd_voices[SND_VOICE_COUNT];
std::atomic<int32_t> g_snd_master_volume{SND_MASTER_FULL};
int32_t g_snd_open = 0;
char g_snd_error[SND_ERROR_SIZE];

// Not reset by snd_clear_voices, so a later start has a higher serial than every earlier one.
static int64_t g_snd_serial = 0;
static int16_t g_snd_sine[256];

namespace {

constexpr int32_t SQUARE_LEVEL = 8999;
constexpr int32_t WAVE_LEVEL = 9000;
constexpr int32_t TRIANGLE_SPAN = 18000;
constexpr int64_t RAMP_FRAMES = 110;  // attack and release of a tone
constexpr uint16_t LFSR_SEED = 0xACE1;
constexpr int32_t NOISE_LEVEL = 32767;

}  // namespace

void snd_sine_build()
{
    const double two_pi = 6.283185307179586;
    for (int i = 0; i < 256; i++)
        g_snd_sine[i] = static_cast<int16_t>(std::sin(i * two_pi / 256) * 32767);
    g_snd_sine[0] = 0;
}

int32_t snd_volume_of_percent(int percent)
{
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    // 256 stands for full volume, so the mixer can scale with a shift by 8: 50 percent gives 128,
    // 33 percent gives 84.
    return percent * SND_MASTER_FULL / 100;
}

// A free voice, else the oldest; the lowest channel wins a tie. Under the lock.
static int choose_voice()
{
    int oldest = 0;
    for (int i = 0; i < SND_VOICE_COUNT; i++) {
        if (!g_snd_voices[i].active)
            return i;
        if (g_snd_voices[i].serial < g_snd_voices[oldest].serial)
            oldest = i;
    }
    return oldest;
}

int snd_start_sample_voice(const Sample* sample, int percent, int loop)
{
    std::lock_guard<std::mutex> hold(g_snd_lock);
    int index = choose_voice();
    Voice& v = g_snd_voices[index];
    v = Voice{};
    v.kind = VOICE_SAMPLE;
    v.volume = snd_volume_of_percent(percent);
    v.serial = ++g_snd_serial;
    v.sample = sample;
    // 48 kHz and more would overflow rate x 65536 in 32 bits.
    v.step = static_cast<int32_t>(static_cast<int64_t>(sample->rate) * 65536 / SND_OUTPUT_RATE);
    v.loop = loop ? 1 : 0;
    // A voice on an empty sample gets its channel number but never becomes active;
    // sample_voice_value would otherwise read data[0] and take a remainder by zero.
    v.active = sample->data.empty() ? 0 : 1;
    return index + 1;
}

int snd_start_tone_voice(int frequency, int64_t ms, int percent, int wave)
{
    std::lock_guard<std::mutex> hold(g_snd_lock);
    int index = choose_voice();
    Voice& v = g_snd_voices[index];
    v = Voice{};
    v.kind = VOICE_TONE;
    v.volume = snd_volume_of_percent(percent);
    v.serial = ++g_snd_serial;
    // The 64-bit product keeps the shift by 32 from losing bits. 11025 Hz gives 2^30, a quarter
    // wave per frame.
    v.phase_step =
        static_cast<uint32_t>((static_cast<uint64_t>(frequency) << 32) / SND_OUTPUT_RATE);
    v.wave = wave;
    v.duration = ms == 0 ? -1 : ms * SND_OUTPUT_RATE / 1000;
    // The register must not start at zero, or it would shift in nothing but zeros. The noise level
    // itself starts at 0, so a noise tone is silent until its phase first wraps.
    v.lfsr = LFSR_SEED;
    v.active = 1;
    return index + 1;
}

void snd_stop_voices(int channel)
{
    std::lock_guard<std::mutex> hold(g_snd_lock);
    for (int i = 0; i < SND_VOICE_COUNT; i++) {
        // Clearing active cuts a tone at once, without its release ramp.
        if (channel == 0 || channel == i + 1)
            g_snd_voices[i].active = 0;
    }
}

int snd_voices_playing(int channel)
{
    std::lock_guard<std::mutex> hold(g_snd_lock);
    for (int i = 0; i < SND_VOICE_COUNT; i++) {
        if ((channel == 0 || channel == i + 1) && g_snd_voices[i].active)
            return 1;
    }
    return 0;
}

void snd_clear_voices()
{
    std::lock_guard<std::mutex> hold(g_snd_lock);
    for (Voice& v : g_snd_voices)
        v = Voice{};
}

static int32_t sample_voice_value(Voice& v)
{
    const std::vector<int16_t>& data = v.sample->data;
    int32_t count = static_cast<int32_t>(data.size());
    int32_t d = data[v.position];
    int32_t e = 0;
    // The last sample has no successor: a looping voice blends towards the first sample, a
    // single-shot voice holds its value.
    if (v.position + 1 < count)
        e = data[v.position + 1] - d;
    else if (v.loop)
        e = data[0] - d;
    // Only 12 bits of the fraction are used, so that a difference of up to 65535 times 4095 still
    // fits 32 bits. With d 100, e 200 and fraction 32768 this gives 100 + (200 * 2048 >> 12) =
    // 200.
    int32_t value = d + ((e * (v.fraction >> 4)) >> 12);
    int32_t t = v.fraction + v.step;
    v.fraction = t & 0xFFFF;
    v.position += t >> 16;
    if (v.position >= count) {
        // A remainder, not one subtraction: a high step on a very short loop can pass the end
        // several times in one frame.
        if (v.loop)
            v.position %= count;
        else
            v.active = 0;
    }
    return value * v.volume >> 8;
}

static int32_t tone_envelope(const Voice& v)
{
    int64_t env = 256;
    if (v.done < RAMP_FRAMES)
        env = v.done * 256 / RAMP_FRAMES;
    // A tone shorter than both ramps takes the smaller one and never reaches 256: 100 frames long,
    // it peaks at 50 * 256 / 110 = 116.
    if (v.duration >= 0 && v.duration - v.done < RAMP_FRAMES) {
        int64_t release = (v.duration - v.done) * 256 / RAMP_FRAMES;
        if (release < env)
            env = release;
    }
    return static_cast<int32_t>(env);
}

static int32_t tone_level(const Voice& v)
{
    int32_t p = static_cast<int32_t>(v.phase >> 16);
    switch (v.wave) {
    case WAVE_TRIANGLE:
        // Rises from -9000 at p 0 to 8999 at p 32767, then falls back the same way.
        return p <= 32767 ? (p - 16384) * TRIANGLE_SPAN / 32768
                          : (49151 - p) * TRIANGLE_SPAN / 32768;
    case WAVE_SINE:
        return g_snd_sine[v.phase >> 24] * WAVE_LEVEL / 32768;
    case WAVE_SAW:
        return (p - 32768) * WAVE_LEVEL / 32768;
    case WAVE_NOISE:
        return v.noise * WAVE_LEVEL / 32768;
    default:
        return (v.phase & 0x80000000u) ? -SQUARE_LEVEL : SQUARE_LEVEL;
    }
}

// The noise register steps once per wave period, when the phase wraps.
static void step_noise(Voice& v)
{
    unsigned lfsr = v.lfsr;
    unsigned bit = lfsr ^ (lfsr >> 2) ^ (lfsr >> 3) ^ (lfsr >> 5);
    v.lfsr = static_cast<uint16_t>((lfsr >> 1) | ((bit & 1) << 15));
    v.noise = (v.lfsr & 1) ? NOISE_LEVEL : -NOISE_LEVEL;
}

static int32_t tone_voice_value(Voice& v)
{
    int32_t env = tone_envelope(v);
    int32_t value = tone_level(v) * v.volume / 256 * env / 256;
    uint32_t before = v.phase;
    v.phase += v.phase_step;
    // The unsigned phase wraps at 2^32, so a smaller value after the addition marks the end of a
    // wave.
    if (v.wave == WAVE_NOISE && v.phase < before)
        step_noise(v);
    v.done += 1;
    if (v.duration >= 0 && v.done >= v.duration)
        v.active = 0;
    return value;
}

void snd_mix(int16_t* out, int count)
{
    int32_t master = g_snd_master_volume.load(std::memory_order_relaxed);
    for (int frame = 0; frame < count; frame++) {
        int32_t sum = 0;
        for (Voice& v : g_snd_voices) {
            if (!v.active)
                continue;
            sum += v.kind == VOICE_SAMPLE ? sample_voice_value(v) : tone_voice_value(v);
        }
        // Eight full-scale voices times 256 stay near 67 million, well inside 32 bits, so clamping
        // can wait until here: two voices at 20000 sum to 40000 and come out as 32767.
        int32_t level = sum * master >> 8;
        if (level > 32767)
            level = 32767;
        if (level < -32768)
            level = -32768;
        out[2 * frame] = static_cast<int16_t>(level);
        out[2 * frame + 1] = static_cast<int16_t>(level);
    }
}
