// The mixer's output compared with a model written here in closed form: where a voice
// stands after n frames is computed from n, not stepped, so that a drifting or
// overflowing accumulator shows. Volumes, master volume, clipping, the envelope, noise,
// sample interpolation and looping, and which voice a new sound takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "devices/snd.h"
#include "devices/snd_internal.h"

namespace {

// Compares snd_mix with values worked out from the frame number alone. The fixture's mix runs the
// mixer under its lock, checks that both channels agree and returns one of them; model_sample and
// model_tone give what a single voice should add at a frame, and the comparison is exact, without
// tolerance. That is why the model copies the mixer's rounding: truncation toward zero for tones,
// done by this function, and right shifts for samples. Voices and master volume are global and are
// reset before and after each test. Channels count from 1, the array of voices from 0.
int64_t truncate_div(int64_t a, int64_t b)
{
    return a / b;  // C++ division truncates toward zero, as the mixer's must
}

// A sample voice's contribution at output frame n of a voice that started at frame 0.
int32_t model_sample(const std::vector<int16_t>& data, int rate, int32_t volume, bool loop,
                     int64_t n, bool* ended)
{
    // Sample position per output frame in 1/65536 of a sample, cut off: 22050 Hz gives 32768, half
    // a sample.
    int64_t step = int64_t(rate) * 65536 / 44100;
    int64_t fixed = n * step;
    int64_t count = static_cast<int64_t>(data.size());
    int64_t position = fixed >> 16;
    if (!loop && position >= count) {
        *ended = true;
        return 0;
    }
    *ended = false;
    // Finds the place within the loop by remainder, so data must not be empty here.
    position %= count;
    int64_t fraction = fixed & 0xFFFF;
    int64_t d = data[position];
    // The last sample leads over to the first in a loop; otherwise it is held, with no slope
    // towards silence.
    int64_t e = position + 1 < count ? data[position + 1] - d : (loop ? data[0] - d : 0);
    // Four fraction bits go before the multiplication: at half a sample with e = 1000, 1000 * 2048
    // >> 12 is 500. Shifts round down, so a negative slope is not rounded like a truncating
    // division.
    int64_t value = d + ((e * (fraction >> 4)) >> 12);
    return static_cast<int32_t>((value * volume) >> 8);
}

int64_t envelope(int64_t n, int64_t duration)
{
    // Rises from 0 to 256 over 110 frames and falls likewise before the end; in a tone under 220
    // frames the ramps overlap and the lower wins. A negative duration means no end and so no
    // fall.
    int64_t env = n < 110 ? n * 256 / 110 : 256;
    if (duration >= 0 && duration - n < 110)
        env = std::min(env, (duration - n) * 256 / 110);
    return env;
}

uint16_t lfsr_step(uint16_t lfsr)
{
    unsigned bit = (lfsr ^ (lfsr >> 2) ^ (lfsr >> 3) ^ (lfsr >> 5)) & 1;
    return static_cast<uint16_t>((lfsr >> 1) | (bit << 15));
}

// The noise level after w wraps of the phase: 0 before the first.
int32_t noise_after(int64_t wraps)
{
    if (wraps == 0)
        return 0;
    // Starts from the seed each time, so no state passes between frames. One step turns 0xACE1
    // into 0x5670, whose low bit is 0, so the first level is -32767.
    uint16_t lfsr = 0xACE1;
    for (int64_t i = 0; i < wraps; i++)
        lfsr = lfsr_step(lfsr);
    return (lfsr & 1) ? 32767 : -32767;
}

int32_t model_tone(int frequency, int wave, int32_t volume, int64_t duration, int64_t n)
{
    uint64_t step = (uint64_t(frequency) << 32) / 44100;
    // Kept in 64 bits: the low half is the place in the cycle, the high half the number of
    // finished cycles, which the noise needs.
    uint64_t total = n * step;
    uint32_t phase = static_cast<uint32_t>(total);
    int64_t p = phase >> 16;
    int64_t level;
    switch (wave) {
    case WAVE_TRIANGLE:
        // Runs from -9000 at p = 0 to 8999 in the middle and back to -9000.
        level = p <= 32767 ? truncate_div((p - 16384) * 18000, 32768)
                           : truncate_div((49151 - p) * 18000, 32768);
        break;
    case WAVE_SINE: {
        int64_t table =
            static_cast<int64_t>(std::sin((phase >> 24) * 6.283185307179586 / 256) * 32767);
        level = truncate_div(table * 9000, 32768);
        break;
    }
    case WAVE_SAW:
        level = truncate_div((p - 32768) * 9000, 32768);
        break;
    case WAVE_NOISE:
        level = truncate_div(int64_t(noise_after(static_cast<int64_t>(total >> 32))) * 9000, 32768);
        break;
    default:
        level = phase & 0x80000000u ? -8999 : 8999;
    }
    // Volume first, then envelope, with a cut after each; a single division would round
    // differently.
    return static_cast<int32_t>(
        truncate_div(truncate_div(level * volume, 256) * envelope(n, duration), 256));
}

int16_t clamp16(int64_t v)
{
    return static_cast<int16_t>(std::max<int64_t>(-32768, std::min<int64_t>(32767, v)));
}

class SndMix : public ::testing::Test {
protected:
    void SetUp() override
    {
        snd_sine_build();
        snd_clear_voices();
        g_snd_master_volume.store(256);
    }
    void TearDown() override
    {
        snd_clear_voices();
        g_snd_master_volume.store(256);
    }

    // count frames, with both channels checked equal.
    std::vector<int16_t> mix(int count)
    {
        std::vector<int16_t> frames(2 * static_cast<size_t>(count));
        {
            std::lock_guard<std::mutex> hold(g_snd_lock);
            snd_mix(frames.data(), count);
        }
        std::vector<int16_t> left(count);
        for (int i = 0; i < count; i++) {
            EXPECT_EQ(frames[2 * i], frames[2 * i + 1]) << "frame " << i;
            left[i] = frames[2 * i];
        }
        return left;
    }
};

std::vector<int16_t> ramp_samples(int count)
{
    std::vector<int16_t> data;
    // Neighbours differ by 7919 or, at a wrap, by -57617, a step big enough to overflow 32 bits if
    // it were multiplied by all 16 fraction bits.
    for (int i = 0; i < count; i++)
        data.push_back(static_cast<int16_t>((i * 7919) % 65536 - 32768));
    return data;
}

}  // namespace

TEST_F(SndMix, sample_voices_follow_the_model_at_every_rate_and_volume)
{
    const struct {
        int rate;
        int percent;
        bool loop;
    } cases[] = {
        {44100, 100, false}, {22050, 100, false}, {48000, 100, false}, {65535, 100, false},
        {192000, 100, true}, {8000, 50, true},    {11025, 0, false},   {44100, 100, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.percent << "%, loop " << c.loop);
        snd_clear_voices();
        Sample sample{ramp_samples(97), c.rate};
        int channel = snd_start_sample_voice(&sample, c.percent, c.loop);
        int32_t volume = c.percent * 256 / 100;
        const int frames = 700;
        std::vector<int16_t> out = mix(frames);
        bool ended = false;
        for (int64_t n = 0; n < frames; n++) {
            int32_t want = model_sample(sample.data, c.rate, volume, c.loop, n, &ended);
            ASSERT_EQ(out[n], want) << "frame " << n;
        }
        // ended keeps its value from the last frame. 97 samples at 44100 Hz end at frame 97; the
        // voice at 0% must end too, though it is never heard.
        EXPECT_EQ(snd_voices_playing(channel), ended ? 0 : 1);
    }
}

TEST_F(SndMix, half_and_full_rate_step_by_half_and_whole_samples)
{
    Sample half{{0, 1000, 2000, 3000}, 22050};
    Sample full{{0, 1000, 2000, 3000}, 44100};
    snd_start_sample_voice(&half, 100, 0);
    EXPECT_EQ(g_snd_voices[0].step, 0x8000);
    snd_start_sample_voice(&full, 100, 0);
    EXPECT_EQ(g_snd_voices[1].step, 0x10000);
    // Half rate: 0, 500, 1000, 1500 interpolated; full rate: the samples. Summed.
    std::vector<int16_t> out = mix(4);
    EXPECT_EQ(out, (std::vector<int16_t>{0, 500 + 1000, 1000 + 2000, 1500 + 3000}));
}

TEST_F(SndMix, a_sample_ends_after_its_last_sample_and_silence_never_starts)
{
    Sample three{{100, 200, 300}, 44100};
    int channel = snd_start_sample_voice(&three, 100, 0);
    EXPECT_EQ(mix(2), (std::vector<int16_t>{100, 200}));
    EXPECT_EQ(snd_voices_playing(channel), 1);
    EXPECT_EQ(mix(2), (std::vector<int16_t>{300, 0}));
    EXPECT_EQ(snd_voices_playing(channel), 0);
    Sample empty{{}, 44100};
    int silent = snd_start_sample_voice(&empty, 100, 1);
    EXPECT_EQ(silent, 1);  // the channel is given, the voice never sounds
    EXPECT_EQ(snd_voices_playing(0), 0);
}

TEST_F(SndMix, tones_follow_the_model_in_every_wave)
{
    const struct {
        int frequency;
        int wave;
        int percent;
        int64_t ms;
    } cases[] = {
        {440, WAVE_SQUARE, 100, 0}, {440, WAVE_TRIANGLE, 100, 0}, {1000, WAVE_SINE, 80, 0},
        {317, WAVE_SAW, 100, 0},    {3000, WAVE_NOISE, 100, 0},   {20000, WAVE_SQUARE, 30, 30},
        {1, WAVE_SINE, 100, 0},     {5512, WAVE_NOISE, 55, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency << " Hz wave " << c.wave);
        snd_clear_voices();
        snd_start_tone_voice(c.frequency, c.ms, c.percent, c.wave);
        // 30 ms is 1323 frames and 40 ms 1764, both within the 2000 mixed, so the silence after
        // the end is checked too.
        int64_t duration = c.ms == 0 ? -1 : c.ms * 44100 / 1000;
        const int frames = 2000;
        std::vector<int16_t> out = mix(frames);
        for (int64_t n = 0; n < frames; n++) {
            int32_t want =
                duration >= 0 && n >= duration
                    ? 0
                    : model_tone(c.frequency, c.wave, c.percent * 256 / 100, duration, n);
            ASSERT_EQ(out[n], want) << "frame " << n;
        }
    }
}

TEST_F(SndMix, a_ten_ms_tone_is_441_frames_with_both_ramps)
{
    int channel = snd_start_tone_voice(440, 10, 100, WAVE_SQUARE);
    std::vector<int16_t> out = mix(441);
    EXPECT_EQ(snd_voices_playing(channel), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(std::abs(out[55]), 8999 * 128 / 256);  // 55 frames into the attack: env 128
    // Between the ramps: 200 frames after the start and 241 before the end.
    EXPECT_EQ(std::abs(out[200]), 8999);
    EXPECT_EQ(std::abs(out[440]), 8999 * 2 / 256);  // one frame left: env 2
}

TEST_F(SndMix, long_tones_end_when_they_should)
{
    // 100 s is 4,410,000 frames: beyond 32-bit ms x 44100, which would make it endless.
    int channel = snd_start_tone_voice(440, 100000, 100, WAVE_SQUARE);
    EXPECT_EQ(g_snd_voices[channel - 1].duration, 4410000);
    mix(4409999);
    EXPECT_EQ(snd_voices_playing(channel), 1);
    mix(1);
    EXPECT_EQ(snd_voices_playing(channel), 0);
}

TEST_F(SndMix, master_volume_scales_and_the_sum_clips)
{
    for (int i = 0; i < 8; i++)
        snd_start_tone_voice(441, 0, 100, WAVE_SQUARE);
    // The step is cut off, so at frame 150 the phase is 144 units short of half a cycle and the
    // squares are still positive; hence the positive limit.
    std::vector<int16_t> out = mix(300);
    // Past the attack eight squares in phase sum to 71992: clipped.
    EXPECT_EQ(out[150], 32767);
    g_snd_master_volume.store(snd_volume_of_percent(10));  // 25
    out = mix(1);
    int64_t phase_frame = 300;
    int32_t one = model_tone(441, WAVE_SQUARE, 256, -1, phase_frame);
    // At frame 300 the squares are negative: -71992 * 25 >> 8 is -7031. Clipping before the master
    // volume would give -3200, so this fixes the order.
    EXPECT_EQ(out[0], clamp16(int64_t(8 * one) * 25 >> 8));
    g_snd_master_volume.store(0);
    EXPECT_EQ(mix(1)[0], 0);
}

TEST_F(SndMix, a_ninth_sound_takes_the_oldest_voice_and_a_freed_one_comes_first)
{
    for (int i = 1; i <= 8; i++)
        EXPECT_EQ(snd_start_tone_voice(100 * i, 0, 100, WAVE_SQUARE), i);
    EXPECT_EQ(snd_start_tone_voice(999, 0, 100, WAVE_SINE), 1);
    EXPECT_EQ(g_snd_voices[0].wave, WAVE_SINE);
    EXPECT_EQ(snd_start_tone_voice(999, 0, 100, WAVE_SINE), 2);
    // Frees voice 6, so the next sound takes it although 3 has played longest.
    snd_stop_voices(6);
    EXPECT_EQ(snd_voices_playing(6), 0);
    EXPECT_EQ(snd_voices_playing(0), 1);
    EXPECT_EQ(snd_start_tone_voice(999, 0, 100, WAVE_SAW), 6);
    // Oldest now: channel 3.
    EXPECT_EQ(snd_start_tone_voice(999, 0, 100, WAVE_SAW), 3);
    snd_stop_voices(0);
    EXPECT_EQ(snd_voices_playing(0), 0);
}

TEST_F(SndMix, volumes_are_percent_of_256_clamped)
{
    const int cases[][2] = {{-5, 0}, {0, 0}, {1, 2}, {50, 128}, {99, 253}, {100, 256}, {250, 256}};
    // Fractions are cut off: 99 percent is 253.44 and gives 253.
    for (const auto& c : cases)
        EXPECT_EQ(snd_volume_of_percent(c[0]), c[1]) << c[0];
}
