// The run-time information built-ins: COMMAND$, OS$, PROGDIR$, VERSION$, the caught
// error's ERR$, ERRLINE and ERRCODE, EXEC and EXEC$, DELAY, MILLIS and INKEY$. Values
// come in counted by the dispatcher and are only read here, never kept or released.
#include "core/builtin_dispatch.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/exec.h"
#include "core/exec_call.h"
#include "core/run.h"
#include "core/text.h"
#include "platform/sys.h"

using SystemHandler = void (*)(Value* result, Value* args, const char* name);

struct SystemRow {
    int id;
    SystemHandler handler;
};

// While more than this of a DELAY remains, it sleeps in slices between which the
// windows may take their messages.
constexpr double DELAY_PUMP_ABOVE_MS = 200;
constexpr double DELAY_SLICE_MS = 100;

static void command_args_text(Value* result, Value*, const char*)
{
    make_string_value(result, g_command_args.c_str());
}

// The program runs as a Windows program on every build, so it answers the same natively.
static void os_name(Value* result, Value*, const char*)
{
    make_string_value(result, "Windows");
}

static void program_folder(Value* result, Value*, const char*)
{
    size_t cut = g_program_name.rfind('/');
    if (cut == std::string::npos)
        cut = g_program_name.rfind(':');
    std::string folder = cut == std::string::npos ? "" : g_program_name.substr(0, cut + 1);
    make_string_value(result, folder.c_str());
}

static void caught_error_text(Value* result, Value*, const char*)
{
    make_string_value(result, g_err_text);
}

static void caught_error_line(Value* result, Value*, const char*)
{
    *result = number_value(g_err_line);
}

static void caught_error_code(Value* result, Value*, const char*)
{
    *result = number_value(g_err_code);
}

static void exec_exit_code(Value* result, Value* args, const char* name)
{
    *result = number_value(exec_command(arg_string(args, 0, name), nullptr));
}

static void strip_line_ends(char* text)
{
    size_t length = strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        text[--length] = '\0';
}

static void exec_output(Value* result, Value* args, const char* name)
{
    char* output = nullptr;
    exec_command(arg_string(args, 0, name), &output);
    *result = Value{};
    result->kind = VAL_STRING;
    if (output)
        strip_line_ends(output);
    if (output && *output) {
        result->text = output;
        return;
    }
    std::free(output);
}

static void delay_for(Value* result, Value* args, const char* name)
{
    double left = arg_number(args, 0, name);
    if (left < 0)
        raise_runtime_error("DELAY: time cannot be negative");
    for (; left > DELAY_PUMP_ABOVE_MS; left -= DELAY_SLICE_MS) {
        delay_ms(DELAY_SLICE_MS);
        // The windows' message pump joins here together with the GUI.
    }
    delay_ms(left);
    *result = number_value(0);
}

static void millis_since_start(Value* result, Value*, const char*)
{
    *result = number_value(std::floor(clock_ms() - g_start_ms));
}

static void version_text(Value* result, Value*, const char*)
{
    std::string version = std::string("quorlin ") + QOR_VERSION + " build " + QOR_BUILD;
    make_string_value(result, version.c_str());
}

// ---- INKEY$

constexpr int KEY_TEXT_SIZE = 16;  // the longest key name or one UTF-8 character

struct KeyName {
    int code;
    const char* name;
};

static const KeyName PLAIN_KEYS[] = {
    {8, "BACKSPACE"}, {9, "TAB"}, {10, "ENTER"}, {13, "ENTER"}, {27, "ESC"},
};

// The second code of a key that came with the prefix 0 or 224; F1-F10 are 59-68.
static const KeyName SPECIAL_KEYS[] = {
    {71, "HOME"}, {72, "UP"},   {73, "PGUP"}, {75, "LEFT"}, {77, "RIGHT"},
    {79, "END"},  {80, "DOWN"}, {81, "PGDN"}, {82, "INS"},  {83, "DEL"},
};

template <size_t N>
static const char* key_name(const KeyName (&keys)[N], int code)
{
    for (const KeyName& key : keys)
        if (key.code == code)
            return key.name;
    return nullptr;
}

static void special_key_text(int code, char* out)
{
    const char* name = key_name(SPECIAL_KEYS, code);
    if (name)
        format_into(out, KEY_TEXT_SIZE, "%s", name);
    else if (code >= 59 && code <= 68)
        format_into(out, KEY_TEXT_SIZE, "F%d", code - 58);
}

static bool is_high_surrogate(int code)
{
    return code >= 0xD800 && code <= 0xDBFF;
}

static bool is_low_surrogate(int code)
{
    return code >= 0xDC00 && code <= 0xDFFF;
}

// A character beyond the first plane comes as two UTF-16 halves; a half alone is no text.
static int read_whole_character(int first)
{
    if (!is_high_surrogate(first))
        return is_low_surrogate(first) ? -1 : first;
    int second = sys_key_waiting() ? sys_read_key() : -1;
    if (!is_low_surrogate(second))
        return -1;
    return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
}

// out stays "" for a key that has no text.
static void read_key_text(char* out)
{
    out[0] = '\0';
    int code = sys_read_key();
    // Only a prefix with its second code behind it is one; a lone 224 is the letter a-grave.
    if ((code == 0 || code == 224) && sys_key_waiting()) {
        special_key_text(sys_read_key(), out);
        return;
    }
    const char* name = key_name(PLAIN_KEYS, code);
    if (name) {
        format_into(out, KEY_TEXT_SIZE, "%s", name);
        return;
    }
    code = read_whole_character(code);
    if (code > 0)
        out[utf8_encode(static_cast<uint32_t>(code), out)] = '\0';
}

static void inkey_text(Value* result, Value*, const char*)
{
    fflush(stdout);
    char text[KEY_TEXT_SIZE] = "";
    if (sys_key_waiting())
        read_key_text(text);
    make_string_value(result, text);
}

// ---- The entry

static const SystemRow SYSTEM_ROWS[] = {
    {57, command_args_text},   // COMMAND$
    {58, os_name},             // OS$
    {59, program_folder},      // PROGDIR$
    {60, caught_error_text},   // ERR$
    {61, caught_error_line},   // ERRLINE
    {62, exec_exit_code},      // EXEC
    {63, exec_output},         // EXEC$
    {73, delay_for},           // DELAY
    {74, millis_since_start},  // MILLIS
    {79, version_text},        // VERSION$
    {91, inkey_text},          // INKEY$
    {107, caught_error_code},  // ERRCODE
};

void system_builtin(Value* result, int id, Value* args, int, const char* name)
{
    for (const SystemRow& row : SYSTEM_ROWS) {
        if (row.id == id) {
            row.handler(result, args, name);
            return;
        }
    }
    raise_runtime_error("Internal error: %s is not a system built-in", name);
}
