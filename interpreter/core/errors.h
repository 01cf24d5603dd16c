// Errors: the one way out for parse, check and runtime errors, the -check error
// collection, the error file, allocation that never returns null and the thin
// formatting wrappers the interpreter prints through.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#define QOR_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))

constexpr int ERROR_TEXT_SIZE = 1024;
constexpr int CHECK_ERROR_LIMIT = 20;

extern char g_error_text[ERROR_TEXT_SIZE];
extern int32_t g_cur_line;
extern const char* g_cur_file;    // nullptr = the main program
extern const char* g_parse_file;  // module being parsed, nullptr = the main program
extern int32_t g_errcode;
extern int32_t g_errcode_class;
extern int32_t g_pending_errcode;

// Error targets. A raise unwinds as an ErrorUnwind carrying the target that was
// current; every catch point (top level, TRY, the -check statement recovery) that
// is not that target lets it pass. The top level is target 0.
using ErrorTarget = int32_t;
struct ErrorUnwind {
    ErrorTarget target;
};
// STOP, the end of an ONSTOP handler and a stop from the debugger.
struct EndUnwind {};

extern ErrorTarget g_error_jmp;
extern ErrorTarget g_toplevel_jmp;
ErrorTarget error_target_new();

[[noreturn]] void raise_parse_error(const char* format, ...) QOR_PRINTF(1, 2);
[[noreturn]] void raise_runtime_error(const char* format, ...) QOR_PRINTF(1, 2);
int report_check_error(const char* format, ...) QOR_PRINTF(1, 2);
int report_collected_error();

// The -check collection, read by the top level at the end of a check.
int check_error_count();
int check_first_error_line();
const char* check_first_error_file();
const char* check_first_error_text();
void check_errors_reset();  // for tests

// The -E file: line, text and, for an error inside a module, that module's file.
void error_file_write(int32_t line, const char* text, const char* file);

void* mem_alloc(size_t size);
void* mem_realloc(void* block, size_t size);
char* mem_strdup(const char* text);
[[noreturn]] void fatal_out_of_memory();

int stream_printf(FILE* stream, const char* format, ...) QOR_PRINTF(2, 3);
int stdout_printf(const char* format, ...) QOR_PRINTF(1, 2);
int format_into(char* buffer, size_t size, const char* format, ...) QOR_PRINTF(3, 4);
int format_unbounded(char* buffer, const char* format, ...) QOR_PRINTF(2, 3);
int scan_format(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));
