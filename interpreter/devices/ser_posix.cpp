// The native build's serial driver: COM port names mean nothing outside Windows, so a
// port never opens and SERIALOPEN ends with a clear message; the list of ports is empty.
// The buffer and line logic above it is the same as on Windows (tests use a fake port).
#ifndef _WIN32

#include "devices/ser_internal.h"

namespace {

constexpr uint32_t NO_SERIAL_PORTS = 1;

}  // namespace

static uint32_t posix_open(const char*, intptr_t*)
{
    return NO_SERIAL_PORTS;
}

static uint32_t posix_configure(intptr_t, const SerSettings*)
{
    return NO_SERIAL_PORTS;
}

static uint32_t posix_waiting(intptr_t, uint64_t*)
{
    return NO_SERIAL_PORTS;
}

static uint32_t posix_read(intptr_t, uint8_t*, uint32_t, uint32_t*)
{
    return NO_SERIAL_PORTS;
}

static uint32_t posix_write(intptr_t, const uint8_t*, uint32_t, uint32_t*)
{
    return NO_SERIAL_PORTS;
}

static void posix_close(intptr_t) {}

static bool posix_device_names(std::vector<char>*)
{
    return false;
}

static std::string posix_error_message(uint32_t)
{
    return "serial ports are only available in the Windows program";
}

static const SerDriver POSIX_DRIVER = {
    posix_open,  posix_configure, posix_waiting,      posix_read,
    posix_write, posix_close,     posix_device_names, posix_error_message,
};

const SerDriver* ser_platform_driver()
{
    return &POSIX_DRIVER;
}

#endif
