// The native build has no audio output: the first sound ends with a clear runtime error.
// Loading samples and the mixer work here all the same (the tests use them).
#ifndef _WIN32

#include "devices/snd_internal.h"

int snd_device_open()
{
    snd_set_error("Sound: no audio output in this build (only the Windows program plays sound)");
    return -1;
}

bool snd_device_close()
{
    return true;
}

#endif
