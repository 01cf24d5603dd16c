// Command line and run order of quorlin: the state one run of the interpreter keeps
// from its start to its exit code. One run per process.
#pragma once

#include <cstdint>
#include <string>

constexpr const char* QOR_VERSION = "0.9.5-alpha";
constexpr const char* QOR_BUILD = "2026-12-05.2";

extern std::string g_program_name;    // names the main program in every message
extern std::string g_command_args;    // COMMAND$
extern std::string g_error_file_path; // -E path, empty = none
extern int32_t g_check_only;
extern int32_t g_debug_port;          // -1 none, 0 console debugger, else the port
extern int32_t g_debug_socket;
extern double g_start_ms;
extern uintptr_t g_stack_base;
extern uint64_t g_stack_limit;
extern int32_t g_exit_code;

struct Node;
extern Node* g_main_program;

int interpreter_main(int argc, char** argv);
// The stack guard for the stack on which base lies, near its top.
void set_stack_limit(const void* base);
// One program text read, checked and, unless -check or QOR_PARSE_ONLY stop it first, run:
// the exit code. interpreter_main calls it once; the fuzz targets once per input.
int run_program(std::string& text);

// Whole file in binary mode; false when it cannot be opened.
bool load_text_file(const char* path, std::string& text);
const char* own_exe_path();

// COMMAND$ from the program's arguments: blanks between them, quoting where needed.
std::string join_command_args(int count, char** args);
