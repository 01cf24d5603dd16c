// The wave-out device and the mixer thread: four 1024-frame buffers circulate between
// snd_mix and the default output device (44,100 Hz, 16-bit stereo), the device telling
// the thread through an event when a buffer is done. Windows only.
#ifdef _WIN32

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <memory>

#include "devices/snd_internal.h"

namespace {

constexpr DWORD THREAD_WAIT_MS = 100;
constexpr DWORD SHUTDOWN_WAIT_MS = 2000;

struct OwnedHandle {
    HANDLE handle = nullptr;
    OwnedHandle() = default;
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle()
    {
        if (handle)
            CloseHandle(handle);
    }
};

// Everything the device and the thread share; it stays in place while the device holds
// the buffers.
struct SoundDevice {
    HWAVEOUT out = nullptr;
    OwnedHandle event;
    OwnedHandle thread;
    WAVEHDR headers[SND_BUFFER_COUNT] = {};
    int16_t buffers[SND_BUFFER_COUNT][2 * SND_BUFFER_FRAMES] = {};
    int prepared = 0;
    std::atomic<int32_t> running{0};

    SoundDevice() = default;
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;
    ~SoundDevice()
    {
        if (!out)
            return;
        waveOutReset(out);  // hands back the queued buffers
        for (int i = 0; i < prepared; i++)
            waveOutUnprepareHeader(out, &headers[i], sizeof(WAVEHDR));
        waveOutClose(out);
    }
};

}  // namespace

static std::unique_ptr<SoundDevice> g_snd_device;

static void snd_fill_buffer(SoundDevice* device, int i)
{
    {
        std::lock_guard<std::mutex> hold(g_snd_lock);
        snd_mix(device->buffers[i], SND_BUFFER_FRAMES);
    }
    device->headers[i].dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
    waveOutWrite(device->out, &device->headers[i], sizeof(WAVEHDR));
}

static DWORD WINAPI snd_thread(void* parameter)
{
    SoundDevice* device = static_cast<SoundDevice*>(parameter);
    for (int i = 0; i < SND_BUFFER_COUNT; i++)
        snd_fill_buffer(device, i);
    while (device->running.load()) {
        WaitForSingleObject(device->event.handle, THREAD_WAIT_MS);
        for (int i = 0; i < SND_BUFFER_COUNT && device->running.load(); i++) {
            if (device->headers[i].dwFlags & WHDR_DONE)
                snd_fill_buffer(device, i);
        }
    }
    return 0;
}

static WAVEFORMATEX output_format()
{
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = SND_OUTPUT_RATE;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = SND_OUTPUT_RATE * 4;
    return format;
}

int snd_device_open()
{
    auto device = std::make_unique<SoundDevice>();
    device->event.handle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    WAVEFORMATEX format = output_format();
    MMRESULT status = waveOutOpen(&device->out, WAVE_MAPPER, &format,
                                  reinterpret_cast<DWORD_PTR>(device->event.handle), 0,
                                  CALLBACK_EVENT);
    if (status != MMSYSERR_NOERROR) {
        device->out = nullptr;
        snd_set_error("Sound: cannot open audio device (waveOut error %u)",
                      static_cast<unsigned>(status));
        return -1;
    }
    for (int i = 0; i < SND_BUFFER_COUNT; i++) {
        WAVEHDR& header = device->headers[i];
        header.lpData = reinterpret_cast<LPSTR>(device->buffers[i]);
        header.dwBufferLength = sizeof device->buffers[i];
        waveOutPrepareHeader(device->out, &header, sizeof(WAVEHDR));
        device->prepared = i + 1;
    }
    device->running.store(1);
    device->thread.handle = CreateThread(nullptr, 0, snd_thread, device.get(), 0, nullptr);
    if (!device->thread.handle) {
        snd_set_error("Sound: cannot start audio thread");
        return -1;
    }
    SetThreadPriority(device->thread.handle, THREAD_PRIORITY_ABOVE_NORMAL);
    g_snd_device = std::move(device);
    return 0;
}

bool snd_device_close()
{
    if (!g_snd_device)
        return true;
    g_snd_device->running.store(0);
    SetEvent(g_snd_device->event.handle);
    if (WaitForSingleObject(g_snd_device->thread.handle, SHUTDOWN_WAIT_MS) != WAIT_OBJECT_0) {
        // The thread still runs and still uses the device: leave all of it to the
        // process's end rather than free it under the thread.
        (void)g_snd_device.release();
        return false;
    }
    g_snd_device.reset();
    return true;
}

#endif
