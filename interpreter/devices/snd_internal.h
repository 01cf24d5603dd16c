// What the sound room's files share: the sample table, the eight voices and the one lock
// over them, the loader, the mixer and the output device (wave-out on Windows, none in
// the native build). Only the built-ins and the room's tests include it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

constexpr int SND_VOICE_COUNT = 8;
constexpr int SND_OUTPUT_RATE = 44100;
constexpr int SND_BUFFER_FRAMES = 1024;
constexpr int SND_BUFFER_COUNT = 4;
constexpr int SND_MASTER_FULL = 256;
constexpr size_t SND_ERROR_SIZE = 300;

struct Sample {
    std::vector<int16_t> data;  // mono; may be empty
    int32_t rate;               // samples per second of the file
};

enum VoiceKind : int32_t { VOICE_SAMPLE = 1, VOICE_TONE = 2 };
enum ToneWave : int32_t { WAVE_SQUARE = 0, WAVE_TRIANGLE, WAVE_SINE, WAVE_SAW, WAVE_NOISE };

struct Voice {
    int32_t active;
    int32_t kind;
    int32_t volume;  // 0-256
    int64_t serial;  // start order: the smallest is the oldest
    // Sample voices.
    const Sample* sample;
    int32_t position;
    int32_t fraction;  // 16-bit fraction between position and the next sample
    int32_t step;      // 16.16 advance per output frame
    int32_t loop;
    // Tone voices.
    uint32_t phase;  // a full wave is 2^32
    uint32_t phase_step;
    int32_t wave;
    int64_t done;      // frames produced
    int64_t duration;  // frames, or -1 for endless
    uint16_t lfsr;
    int32_t noise;
};

// Held by the mixer for each buffer and by everything that starts, stops or reads voices
// or appends samples. A deque, so that a voice's sample stays put when the table grows.
extern std::mutex g_snd_lock;
extern std::deque<Sample> g_snd_samples;  // handle = index + 1
extern Voice g_snd_voices[SND_VOICE_COUNT];
// Written by the interpreter thread without the lock, read once per buffer by the mixer.
extern std::atomic<int32_t> g_snd_master_volume;
extern int32_t g_snd_open;
extern char g_snd_error[SND_ERROR_SIZE];

// ---- Loading (snd_wave.cpp)
enum SndDecodeResult { SND_DECODED = 0, SND_BAD_FILE = 1, SND_UNKNOWN_FORMAT = 2 };
// A WAV or 8SVX file's bytes as mono 16-bit samples; on SND_BAD_FILE *reason says why.
SndDecodeResult snd_decode_sample(const uint8_t* bytes, size_t size, Sample* out,
                                  std::string* reason);
// Reads and decodes a file and appends the sample: its handle, or -1 with g_snd_error.
int snd_load_sample(const char* path);

// ---- Voices and mixing (snd_mix.cpp)
void snd_sine_build();
// Start a voice (the lock is taken inside): the channel 1-8.
int snd_start_sample_voice(const Sample* sample, int percent, int loop);
int snd_start_tone_voice(int frequency, int64_t ms, int percent, int wave);
void snd_stop_voices(int channel);    // 0 = all
int snd_voices_playing(int channel);  // 0 = any
void snd_clear_voices();
int32_t snd_volume_of_percent(int percent);
// count frames of two equal int16 values into out; the caller holds g_snd_lock.
void snd_mix(int16_t* out, int count);

// ---- The output device (snd_win32.cpp, or snd_posix.cpp natively)
// 0, or -1 with g_snd_error. The device pulls its buffers through snd_mix on a thread.
int snd_device_open();
// Stops the thread and closes the device. false when the thread did not end in time:
// then it may still be mixing, so what it reads must stay allocated.
bool snd_device_close();

void snd_set_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
