// Errors: raising parse and runtime errors, the -check collection (printed once per
// file and line, at most 20), the -E error file, and allocation that ends the process
// with "Out of memory" instead of returning null. Nothing here decides how an error
// is shown at the top level; run.cpp does.
#include "core/errors.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/debugger.h"
#include "core/lexer.h"
#include "core/parser.h"
#include "core/run.h"

char g_error_text[ERROR_TEXT_SIZE];
int32_t g_cur_line = 0;
const char* g_cur_file = nullptr;
const char* g_parse_file = nullptr;
int32_t g_errcode = 1;
int32_t g_errcode_class = 1;
int32_t g_pending_errcode = 0;

ErrorTarget g_error_jmp = 0;
ErrorTarget g_toplevel_jmp = 0;

namespace {

struct CollectedError {
    std::string file;
    int32_t line;
};

struct CheckCollection {
    std::vector<CollectedError> errors;
    bool stopped = false;
    int32_t first_line = 0;
    const char* first_file = nullptr;
    std::string first_text;
};

CheckCollection g_check;
uint32_t g_last_target = 0;

}  // namespace

// Only the targets active at one time must differ, so the ids cycle through 1..2^31-1
// instead of overflowing; 0 stays the top level.
ErrorTarget error_target_new()
{
    g_last_target = g_last_target % 0x7FFFFFFFu + 1;
    return static_cast<ErrorTarget>(g_last_target);
}

// Formats through a local buffer, so that g_error_text may itself be an argument.
static void set_error_text(const char* format, va_list args)
{
    char text[ERROR_TEXT_SIZE];
    vsnprintf(text, sizeof text, format, args);
    memcpy(g_error_text, text, sizeof text);
    g_error_text[ERROR_TEXT_SIZE - 1] = '\0';
}

void raise_parse_error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    set_error_text(format, args);
    va_end(args);
    if (!g_tokens.empty()) {
        size_t pos = static_cast<size_t>(g_token_pos);
        g_cur_line = g_tokens[pos < g_tokens.size() ? pos : g_tokens.size() - 1].line;
    }
    g_cur_file = g_parse_file;
    throw ErrorUnwind{g_error_jmp};
}

void raise_runtime_error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    set_error_text(format, args);
    va_end(args);
    g_errcode = g_pending_errcode != 0 ? g_pending_errcode : g_errcode_class;
    g_pending_errcode = 0;
    // The debugger's error stop: only when no TRY will catch.
    if (g_debug_on && g_error_jmp == g_toplevel_jmp)
        debug_error_stop();
    throw ErrorUnwind{g_error_jmp};
}

int report_check_error(const char* format, ...)
{
    char text[ERROR_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!g_check_only)
        raise_runtime_error("%s", text);
    memcpy(g_error_text, text, sizeof text);
    return report_collected_error();
}

int report_collected_error()
{
    if (g_check.stopped)
        return 0;
    std::string file = g_cur_file ? g_cur_file : g_program_name;
    for (const CollectedError& seen : g_check.errors)
        if (seen.line == g_cur_line && seen.file == file)
            return 0;

    fflush(stdout);
    stream_printf(stderr, "%s, line %d: %s\n", file.c_str(), g_cur_line, g_error_text);
    if (g_check.errors.empty()) {
        g_check.first_line = g_cur_line;
        g_check.first_file = g_cur_file;
        g_check.first_text = g_error_text;
    }
    g_check.errors.push_back({file, g_cur_line});
    int count = static_cast<int>(g_check.errors.size());
    if (count >= CHECK_ERROR_LIMIT) {
        g_check.stopped = true;
        stream_printf(stderr, "%s: stopped after %d errors\n", g_program_name.c_str(),
                      CHECK_ERROR_LIMIT);
        throw ErrorUnwind{g_toplevel_jmp};
    }
    return count;
}

int check_error_count()
{
    return static_cast<int>(g_check.errors.size());
}

int check_first_error_line()
{
    return g_check.first_line;
}

const char* check_first_error_file()
{
    return g_check.first_file;
}

const char* check_first_error_text()
{
    return g_check.first_text.c_str();
}

void check_errors_reset()
{
    g_check = CheckCollection{};
}

// CR LF on every target: the IDE reads this file the same way wherever it was written.
void error_file_write(int32_t line, const char* text, const char* file)
{
    if (g_error_file_path.empty())
        return;
    FILE* out = fopen(g_error_file_path.c_str(), "wb");
    if (!out)
        return;
    fprintf(out, "%d\r\n%s\r\n", line, text);
    if (line > 0 && file)
        fprintf(out, "%s\r\n", file);
    fclose(out);
}

void fatal_out_of_memory()
{
    fputs("Out of memory\n", stderr);
    fflush(stderr);
    std::_Exit(20);
}

void* mem_alloc(size_t size)
{
    void* block = std::malloc(size ? size : 1);
    if (!block)
        fatal_out_of_memory();
    return block;
}

void* mem_realloc(void* block, size_t size)
{
    void* grown = std::realloc(block, size ? size : 1);
    if (!grown)
        fatal_out_of_memory();
    return grown;
}

char* mem_strdup(const char* text)
{
    size_t length = strlen(text);
    char* copy = static_cast<char*>(mem_alloc(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
}

int stream_printf(FILE* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int written = vfprintf(stream, format, args);
    va_end(args);
    return written;
}

int stdout_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int written = vfprintf(stdout, format, args);
    va_end(args);
    return written;
}

int format_into(char* buffer, size_t size, const char* format, ...)
{
    if (size == 0)
        return 0;
    va_list args;
    va_start(args, format);
    int written = vsnprintf(buffer, size, format, args);
    va_end(args);
    buffer[size - 1] = '\0';
    return written;
}

int format_unbounded(char* buffer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int written = vsprintf(buffer, format, args);
    va_end(args);
    return written;
}

int scan_format(const char* text, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int matched = vsscanf(text, format, args);
    va_end(args);
    return matched;
}
