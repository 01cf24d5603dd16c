// Platform layer: the few operating-system services the interpreter needs, as plain
// functions with UTF-8 text. sys_win32.cpp is the real one; sys_posix.cpp lets the
// portable core build and run natively for tests. Nothing above this layer includes
// <windows.h>.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// Binary standard streams, UTF-8 console code pages, escape sequences on the console.
void sys_console_setup();

// Installs (on = 1) or removes (on = 0) the console control handler behind ONSTOP.
// Installing records the calling thread as the one the handler wakes.
void sys_set_ctrl_handler(int on);

// Runs a command line through the command interpreter. With capture, the child's
// standard output is collected into a heap text (free with std::free) that is
// handed over in *capture. Returns the child's exit code, or -1 when it could not
// be started (then *capture, if asked for, is an empty heap text).
int sys_run_command(const char* command, char** capture);

// CR LF pairs become LF in place; a lone CR stays.
void sys_crlf_to_lf(char* text);

// Size in bytes of the calling thread's stack region; 1 MiB when it cannot be told.
size_t sys_stack_size();

// Path of the running executable with '/' separators; its length, or -1.
int sys_exe_path(char* out, size_t size);

// Monotonic milliseconds (performance counter).
double sys_clock_ms();

// Precise sleep: coarse sleep for all but the last millisecond, then yields until due.
void sys_sleep_ms(double ms);

// fopen by a UTF-8 file name, whatever the process's code page (a wide-character open
// on Windows); mode as for fopen.
FILE* sys_fopen(const char* path, const char* mode);

// Sets the end of the stream's file at size; 0 or -1.
int sys_truncate_file(FILE* file, uint64_t size);

// What a path names: a folder or not, its size in bytes and its last change in seconds
// since 1970 UTC. 0, or -1 when the path does not exist.
struct SysFileInfo {
    int is_folder;
    uint64_t size;
    int64_t modified;
};
int sys_file_info(const char* path, SysFileInfo* info);

// 1 when both paths name one existing file (the same file by identity, not by name),
// else 0.
int sys_same_file(const char* a, const char* b);

// Folder listing. sys_dir_next returns NULL at the end; the name stays valid until
// the next call.
struct DirListing;
DirListing* sys_dir_open(const char* folder);
const char* sys_dir_next(DirListing* listing, int* is_folder);
void sys_dir_close(DirListing* listing);

// 1 when the process has a console (or a usable standard error), else 0.
int sys_has_console();

// Shows an error text to a user who has no console.
void sys_error_box(const char* text);

// Console keys, read without echo. sys_key_waiting: 1 when a key can be read at once, 0
// also when standard input is no console. sys_read_key waits for the next key: a
// character's code (UTF-16 unit on Windows, code point elsewhere), or the prefix 0 or
// 224 of a special key whose own code the next call returns; -1 when nothing can be read.
int sys_key_waiting();
int sys_read_key();

// printf to standard output (the messages of the icon writer).
void sys_stdout_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "<first length bytes of name>.ico" into out (at most 1024 bytes).
void sys_icon_path(char* out, int length, const char* name);

// Writes the icon file named like the program into the executable's resources;
// 0 (also when there is no icon file) or -1.
int sys_set_exe_icon(const char* program, const char* exe);

// Sets the PE optional header's Subsystem field (2 = GUI, 3 = console); 0 or -1.
int sys_set_pe_subsystem(const char* exe, int subsystem);

// Lets a written program file be started (the executable bits; nothing on Windows).
void sys_mark_executable(const char* path);

// Fills the buffer from the system's cryptographic random source (rand_s on Windows,
// getrandom natively); 0, or -1 when the source failed before the buffer was full.
int sys_random_bytes(unsigned char* out, size_t length);

// The time of day in microseconds since 1970-01-01 UTC.
int64_t sys_time_of_day_us();

// The trusted root certificates for TLS, each entry one DER certificate or a PEM bundle
// ending in a NUL byte: the system ROOT store on Windows; natively the file named by
// SSL_CERT_FILE, else /etc/ssl/certs/ca-certificates.crt. Empty when none can be read.
std::vector<std::vector<unsigned char>> sys_trusted_roots();

// ---- For the platform files only (sys_common.cpp and one of sys_win32.cpp or
// sys_posix.cpp), not for the rest of the interpreter.

// An .ico file read whole and its directory checked; images[i] becomes icon id i + 1.
struct SysIcoImage {
    size_t offset;
    size_t size;
};
struct SysIcoFile {
    std::vector<unsigned char> bytes;
    std::vector<SysIcoImage> images;
    std::vector<unsigned char> group;  // the group directory, 6 + 14 bytes per image
    bool images_inside = false;        // every image lies inside the file
};

// The platform part of sys_set_exe_icon: puts the icon into the executable's
// resources and prints the outcome; 0 or -1.
int sys_write_icon_resources(const char* exe, const char* icon_path, const SysIcoFile& ico);
