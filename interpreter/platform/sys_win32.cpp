// Windows platform layer: console set-up and the Ctrl+C handler behind ONSTOP, commands
// run through the command interpreter, clock and precise sleep, files, folder listing and
// the executable's icon resources, the random source, time of day and ROOT store behind
// TLS. Text crosses this file as UTF-8; UTF-16 stays inside.

// rand_s is declared only when this is set before the first C library header.
#define _CRT_RAND_S
#include "platform/sys.h"

#include "core/stop_state.h"

#include <windows.h>
#include <wincrypt.h>

#include <conio.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

static bool utf8_to_wide(const char* text, std::wstring* out)
{
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (length <= 0)
        return false;
    out->resize((size_t)length);
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, &(*out)[0], length) != length)
        return false;
    out->resize((size_t)length - 1);
    return true;
}

// ---- Console

void sys_console_setup()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    if (GetConsoleMode(out, &mode))
        SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

static std::atomic<int32_t> g_ctrl_handler_installed{0};
static std::atomic<DWORD> g_interpreter_thread{0};

// Runs on a thread Windows creates for the event; touches only the ONSTOP flags.
static BOOL WINAPI sys_console_ctrl_handler(DWORD event)
{
    if (onstop_armed_running())
        ExitProcess(10);
    if (!onstop_armed_idle())
        return FALSE;
    request_stop();
    // Wakes a GUI message loop waiting in GetMessage.
    PostThreadMessageW(g_interpreter_thread.load(), WM_NULL, 0, 0);
    // Close, log-off and shutdown end the process once the handler returns: give the
    // interpreter thread time to run the ONSTOP handler first.
    if (event > CTRL_BREAK_EVENT)
        Sleep(20000);
    return TRUE;
}

void sys_set_ctrl_handler(int on)
{
    if (on && !g_ctrl_handler_installed.load()) {
        g_interpreter_thread.store(GetCurrentThreadId());
        if (SetConsoleCtrlHandler(sys_console_ctrl_handler, TRUE))
            g_ctrl_handler_installed.store(1);
    } else if (!on && g_ctrl_handler_installed.load()) {
        SetConsoleCtrlHandler(sys_console_ctrl_handler, FALSE);
        g_ctrl_handler_installed.store(0);
    }
}

int sys_has_console()
{
    if (GetConsoleWindow() != nullptr)
        return 1;
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    return err != nullptr && err != INVALID_HANDLE_VALUE && GetFileType(err) != FILE_TYPE_UNKNOWN;
}

void sys_error_box(const char* text)
{
    std::wstring wide;
    if (!utf8_to_wide(text, &wide))
        wide = L"?";
    MessageBoxW(nullptr, wide.c_str(), L"quorlin", MB_ICONERROR);
}

// _kbhit looks at the console even when standard input comes from a file or pipe; then
// no key is waiting, as in the native build.
int sys_key_waiting()
{
    DWORD mode;
    if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode))
        return 0;
    return _kbhit() ? 1 : 0;
}

int sys_read_key()
{
    return static_cast<int>(_getwch());
}

// ---- Running a command

static void sys_format_shell_command(wchar_t* out, size_t count, const wchar_t* command)
{
    _snwprintf(out, count, L"cmd.exe /c %ls", command);
    out[count - 1] = L'\0';
}

static bool path_is_absolute(const wchar_t* path)
{
    bool drive = iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    bool unc = path[0] == L'\\' && path[1] == L'\\';
    return drive || unc;
}

// The command interpreter by its full path, never a name searched for in the current
// folder: ComSpec when it is set and absolute, else cmd.exe in the system folder.
static bool command_interpreter_path(std::wstring* path)
{
    wchar_t value[261];
    DWORD length = GetEnvironmentVariableW(L"ComSpec", value, 261);
    if (length > 0 && length <= 260 && path_is_absolute(value)) {
        *path = value;
        return true;
    }
    wchar_t system[MAX_PATH];
    UINT system_length = GetSystemDirectoryW(system, MAX_PATH);
    if (system_length == 0 || system_length >= MAX_PATH)
        return false;
    *path = std::wstring(system) + L"\\cmd.exe";
    return true;
}

static bool handle_usable(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// The handles the child may inherit: each made inheritable, listed once.
static void add_inherited_handle(std::vector<HANDLE>* handles, HANDLE handle)
{
    if (!handle_usable(handle))
        return;
    for (HANDLE listed : *handles)
        if (listed == handle)
            return;
    if (SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
        handles->push_back(handle);
}

struct AttributeListDeleter {
    void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const { DeleteProcThreadAttributeList(list); }
};

// A process attribute list that limits inheritance to the listed handles; false when
// the system does not support one (then plain inheritance is used).
struct HandleListAttribute {
    std::vector<unsigned char> storage;
    std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, AttributeListDeleter> list;
};

static bool make_handle_list(HandleListAttribute* attribute, std::vector<HANDLE>* handles)
{
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    if (size == 0)
        return false;
    attribute->storage.resize(size);
    auto list = (LPPROC_THREAD_ATTRIBUTE_LIST)attribute->storage.data();
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size))
        return false;
    attribute->list.reset(list);
    return UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles->data(),
                                     handles->size() * sizeof(HANDLE), nullptr, nullptr) != 0;
}

struct HandleCloser {
    void operator()(HANDLE handle) const
    {
        if (handle_usable(handle))
            CloseHandle(handle);
    }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

static bool start_shell(const std::wstring& application, std::wstring* command_line,
                        HANDLE child_output, PROCESS_INFORMATION* process)
{
    STARTUPINFOEXW startup = {};
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.StartupInfo.hStdOutput = child_output;
    startup.StartupInfo.hStdError = GetStdHandle(STD_ERROR_HANDLE);

    std::vector<HANDLE> handles;
    add_inherited_handle(&handles, startup.StartupInfo.hStdInput);
    add_inherited_handle(&handles, startup.StartupInfo.hStdOutput);
    add_inherited_handle(&handles, startup.StartupInfo.hStdError);

    HandleListAttribute attribute;
    DWORD flags = GetConsoleWindow() ? 0 : CREATE_NO_WINDOW;
    startup.StartupInfo.cb = sizeof(STARTUPINFOW);
    if (!handles.empty() && make_handle_list(&attribute, &handles)) {
        startup.StartupInfo.cb = sizeof(STARTUPINFOEXW);
        startup.lpAttributeList = attribute.list.get();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    return CreateProcessW(application.c_str(), &(*command_line)[0], nullptr, nullptr,
                          !handles.empty(), flags, nullptr, nullptr, &startup.StartupInfo,
                          process) != 0;
}

// Reads the pipe to its end into a heap text; the buffer doubles whenever less than
// 1,024 bytes would stay free.
static char* read_pipe_text(HANDLE pipe)
{
    size_t capacity = 4096, length = 0;
    char* text = (char*)std::malloc(capacity);
    if (!text)
        return nullptr;
    for (;;) {
        if (capacity - length < 1024) {
            char* grown = (char*)std::realloc(text, capacity * 2);
            if (!grown)
                break;
            text = grown;
            capacity *= 2;
        }
        DWORD got = 0;
        if (!ReadFile(pipe, text + length, (DWORD)(capacity - length - 1), &got, nullptr) || got == 0)
            break;
        length += got;
    }
    text[length] = '\0';
    return text;
}

static char* empty_text()
{
    return (char*)std::calloc(1, 1);
}

static int run_failed(char** capture)
{
    if (capture && !*capture)
        *capture = empty_text();
    return -1;
}

int sys_run_command(const char* command, char** capture)
{
    if (capture)
        *capture = nullptr;
    std::fflush(stdout);
    std::fflush(stderr);

    std::wstring wide_command, application;
    if (!utf8_to_wide(command, &wide_command) || !command_interpreter_path(&application))
        return run_failed(capture);
    std::vector<wchar_t> line(wide_command.size() + 16);
    sys_format_shell_command(line.data(), line.size(), wide_command.c_str());
    std::wstring command_line(line.data());

    // The read end stays with this process; only the write end is made inheritable.
    HANDLE read_end = nullptr, write_end = nullptr;
    if (capture && !CreatePipe(&read_end, &write_end, nullptr, 0))
        return run_failed(capture);
    OwnedHandle pipe_read(read_end), pipe_write(write_end);

    PROCESS_INFORMATION process = {};
    HANDLE child_output = capture ? write_end : GetStdHandle(STD_OUTPUT_HANDLE);
    if (!start_shell(application, &command_line, child_output, &process))
        return run_failed(capture);
    OwnedHandle process_handle(process.hProcess), thread_handle(process.hThread);
    // Closing this copy lets the pipe report its end when the child is done.
    pipe_write.reset();

    if (capture)
        *capture = read_pipe_text(read_end);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (!GetExitCodeProcess(process.hProcess, &code))
        return run_failed(capture);
    if (capture && !*capture)
        *capture = empty_text();
    return (int)code;
}

// ---- Process, clock, files

size_t sys_stack_size()
{
    const size_t fallback = 1048576;
    int local = 0;
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(&local, &region, sizeof region) == 0)
        return fallback;
    uintptr_t base = (uintptr_t)region.AllocationBase;
    uintptr_t end = (uintptr_t)region.BaseAddress + region.RegionSize;
    if (base == 0 || end <= base)
        return fallback;
    return end - base;
}

int sys_exe_path(char* out, size_t size)
{
    if (size == 0 || size > MAXDWORD)
        return -1;
    DWORD length = GetModuleFileNameA(nullptr, out, (DWORD)size);
    if (length == 0 || length >= size)
        return -1;
    for (char* p = out; *p; p++)
        if (*p == '\\')
            *p = '/';
    return (int)length;
}

static int64_t counter_frequency()
{
    static const int64_t frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return (int64_t)value.QuadPart;
    }();
    return frequency;
}

double sys_clock_ms()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (double)now.QuadPart * 1000.0 / (double)counter_frequency();
}

// Sleep in pieces: a long wait must never reach INFINITE or overflow a DWORD.
static void coarse_sleep(double ms)
{
    while (ms >= 1) {
        DWORD piece = ms > 0x7FFFFFFF ? 0x7FFFFFFF : (DWORD)ms;
        Sleep(piece);
        ms -= piece;
    }
}

void sys_sleep_ms(double ms)
{
    // Raised once, never undone: 1 ms timer resolution makes Sleep(ms - 1) close.
    static const bool resolution_raised = (timeBeginPeriod(1), true);
    (void)resolution_raised;
    double start = sys_clock_ms();
    if (ms >= 2)
        coarse_sleep(ms - 1);
    while (sys_clock_ms() - start < ms)
        Sleep(0);
}

FILE* sys_fopen(const char* path, const char* mode)
{
    std::wstring wide_path, wide_mode;
    if (!utf8_to_wide(path, &wide_path) || !utf8_to_wide(mode, &wide_mode))
        return nullptr;
    return _wfopen(wide_path.c_str(), wide_mode.c_str());
}

int sys_truncate_file(FILE* file, uint64_t size)
{
    if (std::fflush(file) != 0)
        return -1;
    HANDLE handle = (HANDLE)_get_osfhandle(_fileno(file));
    if (!handle_usable(handle))
        return -1;
    LARGE_INTEGER position;
    position.QuadPart = (LONGLONG)size;
    if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) || !SetEndOfFile(handle))
        return -1;
    return 0;
}

// ---- File identity

int sys_file_info(const char* path, SysFileInfo* info)
{
    std::wstring wide;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!utf8_to_wide(path, &wide) ||
        !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
        return -1;
    info->is_folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info->size = ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    uint64_t ticks = ((uint64_t)data.ftLastWriteTime.dwHighDateTime << 32) |
                     data.ftLastWriteTime.dwLowDateTime;
    // FILETIME counts 100 ns steps from 1601-01-01.
    info->modified = (int64_t)(ticks / 10000000ULL) - 11644473600LL;
    return 0;
}

// The volume serial and file index name a file whatever path, case or link reached it.
static bool file_identity(const char* path, BY_HANDLE_FILE_INFORMATION* out)
{
    std::wstring wide;
    if (!utf8_to_wide(path, &wide))
        return false;
    HANDLE handle = CreateFileW(wide.c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BOOL ok = GetFileInformationByHandle(handle, out);
    CloseHandle(handle);
    return ok != FALSE;
}

int sys_same_file(const char* a, const char* b)
{
    BY_HANDLE_FILE_INFORMATION first, second;
    if (!file_identity(a, &first) || !file_identity(b, &second))
        return 0;
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

// ---- Folder listing

struct DirListing {
    HANDLE find;
    bool first_pending;
    WIN32_FIND_DATAW entry;
    char name[1040];
};

DirListing* sys_dir_open(const char* folder)
{
    std::string pattern(folder);
    char last = pattern.empty() ? '/' : pattern.back();
    if (last != '/' && last != ':' && last != '\\')
        pattern += '/';
    pattern += '*';
    std::wstring wide;
    if (!utf8_to_wide(pattern.c_str(), &wide))
        return nullptr;
    auto listing = std::make_unique<DirListing>();
    listing->find = FindFirstFileW(wide.c_str(), &listing->entry);
    if (listing->find == INVALID_HANDLE_VALUE)
        return nullptr;
    listing->first_pending = true;
    return listing.release();
}

const char* sys_dir_next(DirListing* listing, int* is_folder)
{
    for (;;) {
        if (listing->first_pending)
            listing->first_pending = false;
        else if (!FindNextFileW(listing->find, &listing->entry))
            return nullptr;
        // A name that does not fit the UTF-8 buffer cannot be handed on: skip it.
        if (WideCharToMultiByte(CP_UTF8, 0, listing->entry.cFileName, -1, listing->name,
                                (int)sizeof listing->name, nullptr, nullptr) > 0)
            break;
    }
    if (is_folder)
        *is_folder = (listing->entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return listing->name;
}

void sys_dir_close(DirListing* listing)
{
    std::unique_ptr<DirListing> owned(listing);
    if (owned)
        FindClose(owned->find);
}

// ---- Icon resources

int sys_write_icon_resources(const char* exe, const char* icon_path, const SysIcoFile& ico)
{
    HANDLE update = BeginUpdateResourceA(exe, FALSE);
    if (!update) {
        sys_stdout_printf("Icon: cannot open %s\n", exe);
        return -1;
    }
    bool ok = ico.images_inside;
    for (size_t i = 0; ok && i < ico.images.size(); i++) {
        const SysIcoImage& image = ico.images[i];
        ok = UpdateResourceW(update, RT_ICON, MAKEINTRESOURCEW(i + 1), 0,
                             (void*)&ico.bytes[image.offset], (DWORD)image.size) != 0;
    }
    ok = ok && UpdateResourceW(update, RT_GROUP_ICON, MAKEINTRESOURCEW(1), 0,
                               (void*)ico.group.data(), (DWORD)ico.group.size()) != 0;
    if (!ok) {
        EndUpdateResourceA(update, TRUE);
    } else if (EndUpdateResourceA(update, FALSE)) {
        sys_stdout_printf("Icon: %s written into %s\n", icon_path, exe);
        return 0;
    }
    sys_stdout_printf("Icon: could not write %s\n", exe);
    return -1;
}

// A Windows program is started by its name ending in .exe, not by file mode bits.
void sys_mark_executable(const char*)
{
}

// ---- Randomness, time of day and trusted roots for TLS

int sys_random_bytes(unsigned char* out, size_t length)
{
    while (length > 0) {
        unsigned int word;
        if (rand_s(&word) != 0)
            return -1;
        size_t piece = length < sizeof word ? length : sizeof word;
        std::memcpy(out, &word, piece);
        out += piece;
        length -= piece;
    }
    return 0;
}

int64_t sys_time_of_day_us()
{
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    uint64_t ticks = ((uint64_t)now.dwHighDateTime << 32) | now.dwLowDateTime;
    // FILETIME counts 100 ns steps from 1601-01-01.
    return (int64_t)(ticks / 10) - INT64_C(11644473600000000);
}

std::vector<std::vector<unsigned char>> sys_trusted_roots()
{
    std::vector<std::vector<unsigned char>> roots;
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (!store)
        return roots;
    PCCERT_CONTEXT cert = nullptr;
    while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr) {
        if (cert->dwCertEncodingType & X509_ASN_ENCODING)
            roots.emplace_back(cert->pbCertEncoded, cert->pbCertEncoded + cert->cbCertEncoded);
    }
    CertCloseStore(store, 0);
    return roots;
}
