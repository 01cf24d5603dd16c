// The SOUND built-ins: loading samples (a path given to PLAYSAMPLE is loaded once per
// run), starting samples and tones on the mixer's voices, stopping and asking, the master
// volume, and the shutdown at the end of a run. The device opens at the first sound.
#include <string>
#include <utility>
#include <vector>

#include "core/builtin_dispatch.h"
#include "core/errors.h"
#include "devices/snd.h"
#include "devices/snd_internal.h"

namespace {

// The built-ins check their arguments here and then call the mixer's side. Playing a sample or a
// tone passes through snd_open, which opens the device when needed; setting the volume, stopping
// and asking do not open it. Functions that can fail return a negative number and leave their text
// in g_snd_error, and checked turns that into a runtime error. snd_shutdown undoes it all in a
// fixed order: device, voices, then samples and the path cache.
enum SndBuiltinId : int {
    ID_LOADSAMPLE = 322,
    ID_PLAYSAMPLE = 323,
    ID_TONE = 324,
    ID_STOPSOUND = 325,
    ID_SOUNDPLAYING = 326,
    ID_SETVOLUME = 327,
};

struct WaveName {
    const char* name;
    ToneWave wave;
};

// Names must be in upper case here, because wave_of_name converts the program's text before
// comparing.
const WaveName WAVE_NAMES[] = {
    {"SQUARE", WAVE_SQUARE}, {"TRIANGLE", WAVE_TRIANGLE}, {"SINE", WAVE_SINE},
    {"SAW", WAVE_SAW},       {"NOISE", WAVE_NOISE},
};

constexpr int DEFAULT_VOLUME = 100;
constexpr int FREQUENCY_MAX = 20000;

}  // namespace

// PLAYSAMPLE's paths, compared as written, with the handle each was loaded as.
static std::vector<std::pair<std::string, int>> g_snd_path_cache;

static int snd_open()
{
    if (g_snd_open)
        return 0;
    // Built before the device opens, so the sine data is there before any voice started through
    // here can play.
    snd_sine_build();
    if (snd_device_open() != 0)
        return -1;
    // Set only after success, so a failed open is tried again at the next sound.
    g_snd_open = 1;
    return 0;
}

static int snd_play_sample(int handle, int volume, int loop)
{
    // Handles count from 1, so handle 1 is g_snd_samples[0]. The check comes before snd_open, so a
    // bad handle does not open the device.
    if (handle < 1 || static_cast<size_t>(handle) > g_snd_samples.size()) {
        snd_set_error("invalid sound handle (use LOADSAMPLE)");
        return -1;
    }
    if (snd_open() != 0)
        return -1;
    return snd_start_sample_voice(&g_snd_samples[handle - 1], volume, loop);
}

// Reports bad values through g_snd_error and -1, like the calls below it, so that its caller needs
// a single check. A time of 0 is accepted.
static int snd_play_tone(int frequency, int ms, int volume, int wave)
{
    if (frequency < 1 || frequency > FREQUENCY_MAX) {
        snd_set_error("TONE: frequency must be 1-20000 Hz");
        return -1;
    }
    if (ms < 0) {
        snd_set_error("TONE: time must be 0 or more ms");
        return -1;
    }
    if (snd_open() != 0)
        return -1;
    return snd_start_tone_voice(frequency, ms, volume, wave);
}

void snd_shutdown()
{
    // Starts as true because without an open device there is no mixer thread to wait for.
    bool thread_ended = true;
    if (g_snd_open) {
        thread_ended = snd_device_close();
        // Clearing the flag lets a second shutdown skip the device and a later sound open it
        // again.
        g_snd_open = 0;
    }
    // Voices go before the samples, so that none is left playing from data about to be freed.
    snd_clear_voices();
    // A mixer thread that outlived its wait may still read the samples: they stay.
    if (!thread_ended)
        return;
    std::lock_guard<std::mutex> hold(g_snd_lock);
    g_snd_samples.clear();
    // Cached handles index g_snd_samples, so both are emptied together. When the samples stay, the
    // cache stays as well and still matches them.
    g_snd_path_cache.clear();
}

[[noreturn]] static void snd_raise_error()
{
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    raise_runtime_error("%s", g_snd_error);
}

// Passes results of 0 or more through unchanged, which lets handles and channels be returned
// directly from the wrapped call.
static int checked(int result)
{
    if (result < 0)
        snd_raise_error();
    return result;
}

// The fallback applies only when the argument is missing; one that is present must pass
// arg_number.
static int int_arg(Value* args, int count, int index, int fallback, const char* name)
{
    return index < count ? round_to_int(arg_number(args, index, name)) : fallback;
}

static int sample_of_path(const char* path)
{
    for (const auto& entry : g_snd_path_cache) {
        if (entry.first == path)
            return entry.second;
    }
    // A failed load raises before the path is stored, so the same path is tried again next time.
    int handle = checked(snd_load_sample(path));
    g_snd_path_cache.emplace_back(path, handle);
    return handle;
}

static int wave_of_name(const char* text, const char* name)
{
    std::string upper = text;
    // Only ASCII letters are converted: "Sine" matches "SINE", but " sine" with a space matches
    // nothing and raises the error.
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    for (const WaveName& w : WAVE_NAMES) {
        if (upper == w.name)
            return w.wave;
    }
    raise_runtime_error(
        "%s: wave must be \"square\", \"triangle\", \"sine\", \"saw\" or \"noise\"", name);
}

// Channel 0, also the value when the argument is missing, stands for all channels or any channel.
// The message must contain one %d, which receives the highest channel number.
static int channel_arg(Value* args, int count, const char* message, const char* name)
{
    int channel = int_arg(args, count, 0, 0, name);
    if (channel < 0 || channel > SND_VOICE_COUNT)
        raise_runtime_error(message, SND_VOICE_COUNT);
    return channel;
}

static double play_sample_builtin(Value* args, int count, const char* name)
{
    // A string is a path and goes through the cache; anything else is read as a handle from
    // LOADSAMPLE.
    int handle = args[0].kind == VAL_STRING ? sample_of_path(arg_string(args, 0, name))
                                            : round_to_int(arg_number(args, 0, name));
    int volume = int_arg(args, count, 1, DEFAULT_VOLUME, name);
    // Any value that does not round to 0 turns looping on.
    int loop = int_arg(args, count, 2, 0, name) != 0;
    return checked(snd_play_sample(handle, volume, loop));
}

static double tone_builtin(Value* args, int count, const char* name)
{
    int frequency = round_to_int(arg_number(args, 0, name));
    int ms = round_to_int(arg_number(args, 1, name));
    int volume = int_arg(args, count, 2, DEFAULT_VOLUME, name);
    // The wave is resolved before anything is played, so an unknown name raises without opening
    // the device.
    int wave = count > 3 ? wave_of_name(arg_string(args, 3, name), name) : WAVE_SQUARE;
    return checked(snd_play_tone(frequency, ms, volume, wave));
}

static double stop_sound_builtin(Value* args, int count, const char* name)
{
    // The channel is checked even while the device is closed, so a wrong number raises either way.
    int channel = channel_arg(args, count, "STOPSOUND: channel must be 1-%d (or none = all)", name);
    if (g_snd_open)
        snd_stop_voices(channel);
    return 0;
}

static double sound_playing_builtin(Value* args, int count, const char* name)
{
    int channel =
        channel_arg(args, count, "SOUNDPLAYING: channel must be 1-%d (or none = any)", name);
    // With the device closed nothing can be playing, so the answer is 0 without asking the mixer.
    return g_snd_open ? snd_voices_playing(channel) : 0;
}

static double set_volume_builtin(Value* args, int count, const char* name)
{
    int percent = round_to_int(arg_number(args, 0, name));
    if (percent < 0 || percent > 100)
        raise_runtime_error("SETVOLUME: volume must be 0-100");
    // Stored whether or not the device is open, so a program can set the volume before its first
    // sound.
    g_snd_master_volume.store(snd_volume_of_percent(percent));
    return 0;
}

void snd_builtin(Value* result, int id, Value* args, int count, const char* name)
{
    double value = 0;
    switch (id) {
    case ID_LOADSAMPLE:
        // Goes past the path cache: loading the same path twice here loads it twice, and
        // PLAYSAMPLE with that path still does its own first load.
        value = checked(snd_load_sample(arg_string(args, 0, name)));
        break;
    case ID_PLAYSAMPLE:
        value = play_sample_builtin(args, count, name);
        break;
    case ID_TONE:
        value = tone_builtin(args, count, name);
        break;
    case ID_STOPSOUND:
        value = stop_sound_builtin(args, count, name);
        break;
    case ID_SOUNDPLAYING:
        value = sound_playing_builtin(args, count, name);
        break;
    case ID_SETVOLUME:
        value = set_volume_builtin(args, count, name);
        break;
    // An unknown id raises here, before the result is written below the switch.
    default:
        raise_runtime_error("%s: not a SOUND function", name);
    }
    *result = number_value(value);
}
