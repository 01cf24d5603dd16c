// POSIX platform layer for the native build: the same services as on Windows, so the
// portable core runs and is tested here. Signals stand in for console control events,
// /bin/sh for the command interpreter; executables get no icon resources natively.
#include "platform/sys.h"

#include "core/stop_state.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern char** environ;

// ---- Console

// The terminal already speaks UTF-8 and escape sequences; the streams are binary.
void sys_console_setup() {}

static const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
static struct sigaction g_previous_actions[3];
static std::atomic<int32_t> g_ctrl_handler_installed{0};

static void sys_stop_signal_handler(int signal_number)
{
    if (onstop_armed_running())
        _exit(10);
    if (!onstop_armed_idle()) {
        // The default action ends the process once this handler returns.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigaction(signal_number, &fallback, nullptr);
        raise(signal_number);
        return;
    }
    request_stop();
}

void sys_set_ctrl_handler(int on)
{
    if (on && !g_ctrl_handler_installed.load()) {
        struct sigaction action = {};
        action.sa_handler = sys_stop_signal_handler;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < 3; i++)
            sigaction(STOP_SIGNALS[i], &action, &g_previous_actions[i]);
        g_ctrl_handler_installed.store(1);
    } else if (!on && g_ctrl_handler_installed.load()) {
        for (int i = 0; i < 3; i++)
            sigaction(STOP_SIGNALS[i], &g_previous_actions[i], nullptr);
        g_ctrl_handler_installed.store(0);
    }
}

int sys_has_console()
{
    return isatty(2) || fcntl(2, F_GETFD) != -1;
}

void sys_error_box(const char* text)
{
    size_t length = std::strlen(text);
    std::fputs(text, stderr);
    if (length == 0 || text[length - 1] != '\n')
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

// The terminal is non-canonical and silent only during a call, so INPUT and the shell
// find it as it was; a key typed before the switch is readable after it.
static bool key_mode_enter(struct termios* saved)
{
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, saved) != 0)
        return false;
    struct termios keys = *saved;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    return tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
}

static void key_mode_leave(const struct termios* saved)
{
    tcsetattr(STDIN_FILENO, TCSANOW, saved);
}

int sys_key_waiting()
{
    struct termios saved;
    if (!key_mode_enter(&saved))
        return 0;
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    int waiting = poll(&input, 1, 0) > 0 && (input.revents & POLLIN) ? 1 : 0;
    key_mode_leave(&saved);
    return waiting;
}

static int read_key_byte()
{
    unsigned char byte;
    return read(STDIN_FILENO, &byte, 1) == 1 ? byte : -1;
}

// A character arrives as its UTF-8 bytes together; a byte that starts none is its own code.
static int read_key_character()
{
    int first = read_key_byte();
    int more = first >= 0xF0 && first <= 0xF7 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : 0;
    if (first < 0 || first > 0xF7 || more == 0)
        return first == 127 ? 8 : first;  // terminals send DEL for the backspace key
    int code = first & (0x3F >> more);
    for (int i = 0; i < more; i++) {
        int next = read_key_byte();
        if (next < 0 || (next & 0xC0) != 0x80)
            return first;
        code = (code << 6) | (next & 0x3F);
    }
    return code;
}

int sys_read_key()
{
    struct termios saved;
    bool switched = key_mode_enter(&saved);
    int code = read_key_character();
    if (switched)
        key_mode_leave(&saved);
    return code;
}

// ---- Running a command

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

// The child keeps only its standard streams (the pipe's write end as its output when
// capturing); every other descriptor of this process is closed for it.
static bool start_shell(const char* command, int output_fd, pid_t* child)
{
    SpawnActions spawn;
    if (output_fd >= 0)
        posix_spawn_file_actions_adddup2(&spawn.actions, output_fd, 1);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);
#endif
    char shell[] = "/bin/sh", dash_c[] = "-c";
    char* argv[] = {shell, dash_c, const_cast<char*>(command), nullptr};
    return posix_spawn(child, "/bin/sh", &spawn.actions, nullptr, argv, environ) == 0;
}

// Reads the descriptor to its end into a heap text; the buffer doubles whenever less
// than 1,024 bytes would stay free.
static char* read_pipe_text(int fd)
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
        ssize_t got = read(fd, text + length, capacity - length - 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        length += (size_t)got;
    }
    text[length] = '\0';
    return text;
}

static int wait_exit_code(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // Like the shells: a child ended by a signal reports 128 + its number.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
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

    int pipe_fds[2] = {-1, -1};
    if (capture && pipe2(pipe_fds, O_CLOEXEC) != 0)
        return run_failed(capture);
    pid_t child;
    bool started = start_shell(command, pipe_fds[1], &child);
    if (pipe_fds[1] >= 0)
        close(pipe_fds[1]);
    if (!started) {
        if (pipe_fds[0] >= 0)
            close(pipe_fds[0]);
        return run_failed(capture);
    }
    if (capture) {
        *capture = read_pipe_text(pipe_fds[0]);
        close(pipe_fds[0]);
    }
    int code = wait_exit_code(child);
    if (capture && !*capture)
        *capture = empty_text();
    return code;
}

// ---- Process, clock, files

size_t sys_stack_size()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* base = nullptr;
        size_t size = 0;
        int got = pthread_attr_getstack(&attributes, &base, &size);
        pthread_attr_destroy(&attributes);
        if (got == 0 && size > 0)
            return size;
    }
    struct rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0)
        return (size_t)limit.rlim_cur;
    return 1048576;
}

int sys_exe_path(char* out, size_t size)
{
    if (size == 0)
        return -1;
    ssize_t length = readlink("/proc/self/exe", out, size);
    if (length <= 0 || (size_t)length >= size)
        return -1;
    out[length] = '\0';
    return (int)length;
}

double sys_clock_ms()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
}

static void coarse_sleep(double ms)
{
    struct timespec wait;
    wait.tv_sec = (time_t)(ms / 1000);
    wait.tv_nsec = (long)((ms - (double)wait.tv_sec * 1000) * 1e6);
    if (wait.tv_nsec < 0 || wait.tv_nsec > 999999999)
        wait.tv_nsec = 0;
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

void sys_sleep_ms(double ms)
{
    double start = sys_clock_ms();
    if (ms >= 2)
        coarse_sleep(ms - 1);
    while (sys_clock_ms() - start < ms)
        sched_yield();
}

FILE* sys_fopen(const char* path, const char* mode)
{
    return std::fopen(path, mode);
}

int sys_truncate_file(FILE* file, uint64_t size)
{
    if (std::fflush(file) != 0 || size > (uint64_t)INT64_MAX)
        return -1;
    return ftruncate(fileno(file), (off_t)size) == 0 ? 0 : -1;
}

// ---- File identity

int sys_file_info(const char* path, SysFileInfo* info)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return -1;
    info->is_folder = S_ISDIR(st.st_mode);
    info->size = (uint64_t)st.st_size;
    info->modified = (int64_t)st.st_mtime;
    return 0;
}

int sys_same_file(const char* a, const char* b)
{
    struct stat first, second;
    if (stat(a, &first) != 0 || stat(b, &second) != 0)
        return 0;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// ---- Folder listing

struct DirListing {
    DIR* dir;
    std::string folder;  // with a trailing "/", for stat when d_type is unknown
    std::string name;
};

DirListing* sys_dir_open(const char* folder)
{
    auto listing = std::make_unique<DirListing>();
    listing->folder = *folder ? folder : ".";
    if (listing->folder.back() != '/')
        listing->folder += '/';
    listing->dir = opendir(listing->folder.c_str());
    return listing->dir ? listing.release() : nullptr;
}

static bool entry_is_folder(const DirListing* listing, const struct dirent* entry)
{
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
        return entry->d_type == DT_DIR;
    struct stat info;
    std::string path = listing->folder + entry->d_name;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

const char* sys_dir_next(DirListing* listing, int* is_folder)
{
    struct dirent* entry = readdir(listing->dir);
    if (!entry)
        return nullptr;
    if (is_folder)
        *is_folder = entry_is_folder(listing, entry);
    // Names are handed on as on Windows, at most 1,039 bytes.
    listing->name.assign(entry->d_name, std::min<size_t>(std::strlen(entry->d_name), 1039));
    return listing->name.c_str();
}

void sys_dir_close(DirListing* listing)
{
    std::unique_ptr<DirListing> owned(listing);
    if (owned)
        closedir(owned->dir);
}

// ---- Icon resources

// A native executable has no PE resources: a sound icon still cannot be written.
int sys_write_icon_resources(const char* exe, const char* icon_path, const SysIcoFile& ico)
{
    sys_stdout_printf("Icon: could not write %s\n", exe);
    return -1;
}

void sys_mark_executable(const char* path)
{
    struct stat info;
    if (stat(path, &info) == 0)
        chmod(path, info.st_mode | S_IXUSR | S_IXGRP | S_IXOTH);
}

// ---- Randomness, time of day and trusted roots for TLS

int sys_random_bytes(unsigned char* out, size_t length)
{
    while (length > 0) {
        ssize_t n = getrandom(out, length, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        out += n;
        length -= (size_t)n;
    }
    return 0;
}

int64_t sys_time_of_day_us()
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    return (int64_t)now.tv_sec * 1000000 + now.tv_usec;
}

std::vector<std::vector<unsigned char>> sys_trusted_roots()
{
    std::vector<std::vector<unsigned char>> roots;
    const char* named = std::getenv("SSL_CERT_FILE");
    const char* path = named && *named ? named : "/etc/ssl/certs/ca-certificates.crt";
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return roots;
    std::vector<unsigned char> bundle;
    unsigned char block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0)
        bundle.insert(bundle.end(), block, block + n);
    std::fclose(file);
    bundle.push_back('\0');
    roots.push_back(std::move(bundle));
    return roots;
}
