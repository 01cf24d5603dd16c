// The serial driver on Windows: the communications API on a port opened for synchronous
// access. Reads never wait (zero read time-outs); writes wait at most 5 s. Each call
// hands back the error code of the call that failed, taken at once.
#ifdef _WIN32

#include <windows.h>

#include "devices/ser_internal.h"

namespace {

constexpr DWORD WRITE_LIMIT_MS = 5000;
constexpr DWORD SYSTEM_TEXT_SIZE = 120;
constexpr DWORD DEVICE_LIST_SIZE = 65536;

}  // namespace

static HANDLE handle_of(intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

static uint32_t win_open(const char* device_path, intptr_t* handle)
{
    HANDLE h = CreateFileA(device_path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError();
    *handle = reinterpret_cast<intptr_t>(h);
    return 0;
}

// Binary, the given parity, DTR and RTS on, every kind of flow control and
// null stripping off; the fields not named here keep what the driver had.
static void apply_settings(DCB* dcb, const SerSettings* s)
{
    dcb->BaudRate = s->speed;
    dcb->ByteSize = static_cast<BYTE>(s->data_bits);
    dcb->Parity = s->parity == 'E' ? EVENPARITY : s->parity == 'O' ? ODDPARITY : NOPARITY;
    dcb->StopBits = s->stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb->fBinary = 1;
    dcb->fParity = s->parity != 'N';
    dcb->fOutxCtsFlow = 0;
    dcb->fOutxDsrFlow = 0;
    dcb->fDtrControl = DTR_CONTROL_ENABLE;
    dcb->fDsrSensitivity = 0;
    dcb->fOutX = 0;
    dcb->fInX = 0;
    dcb->fNull = 0;
    dcb->fRtsControl = RTS_CONTROL_ENABLE;
    dcb->fAbortOnError = 0;
}

static uint32_t win_configure(intptr_t handle, const SerSettings* settings)
{
    HANDLE h = handle_of(handle);
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h, &dcb))
        return GetLastError();
    apply_settings(&dcb, settings);
    if (!SetCommState(h, &dcb))
        return GetLastError();
    COMMTIMEOUTS timeouts = {};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutConstant = WRITE_LIMIT_MS;
    if (!SetCommTimeouts(h, &timeouts))
        return GetLastError();
    // Stale bytes in the driver's queues are not worth failing the open for.
    PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return 0;
}

static uint32_t win_waiting(intptr_t handle, uint64_t* count)
{
    DWORD errors = 0;
    COMSTAT status = {};
    if (!ClearCommError(handle_of(handle), &errors, &status))
        return GetLastError();
    *count = status.cbInQue;
    return 0;
}

static uint32_t win_read(intptr_t handle, uint8_t* buffer, uint32_t size, uint32_t* got)
{
    DWORD read = 0;
    if (!ReadFile(handle_of(handle), buffer, size, &read, nullptr))
        return GetLastError();
    *got = read;
    return 0;
}

static uint32_t win_write(intptr_t handle, const uint8_t* bytes, uint32_t size, uint32_t* written)
{
    DWORD done = 0;
    // A write that the limit cuts short succeeds with fewer bytes and error 0.
    SetLastError(0);
    BOOL ok = WriteFile(handle_of(handle), bytes, size, &done, nullptr);
    *written = done;
    return ok ? 0 : GetLastError();
}

static void win_close(intptr_t handle)
{
    CloseHandle(handle_of(handle));
}

static bool win_device_names(std::vector<char>* names)
{
    names->assign(DEVICE_LIST_SIZE, 0);
    DWORD length = QueryDosDeviceA(nullptr, names->data(), DEVICE_LIST_SIZE);
    if (length == 0)
        return false;
    names->resize(length);
    return true;
}

static std::string win_error_message(uint32_t code)
{
    char text[SYSTEM_TEXT_SIZE] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, SYSTEM_TEXT_SIZE, nullptr);
    return text;
}

static const SerDriver WIN32_DRIVER = {
    win_open,  win_configure, win_waiting,      win_read,
    win_write, win_close,     win_device_names, win_error_message,
};

const SerDriver* ser_platform_driver()
{
    return &WIN32_DRIVER;
}

#endif
