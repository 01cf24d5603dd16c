// Console output and input, and the LPRINT capture. Columns count characters, not
// bytes (UTF-8 continuation bytes do not count), because TAB and the comma zones of
// PRINT work in characters.
#include "core/console.h"

#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/eval.h"
#include "core/exec_call.h"
#include "core/run.h"
#include "core/stop_state.h"
#include "devices/prn.h"

// Text goes down one path here: console_write_bytes sends it either to the capture buffer in
// g_lprint or to a stream, and then advances whichever counter g_column_in_use points at. The
// capture grows until lprint_flush hands it to the printer and empties it. Code that redirects
// output has to switch g_capture and g_column_in_use together and put both back, as lprint_flush
// does, or the columns of one target drift into the other.
FILE* g_out_stream = nullptr;
int32_t g_console_column = 0;
int32_t g_lprint_column = 0;
int32_t* g_column_in_use = &g_console_column;
int32_t g_capture = 0;
int32_t g_ansi_used = 0;
int32_t g_style_header_pending = 0;
std::string g_printer_address;

static const char DEFAULT_STYLE[PRINT_STYLE_SIZE] = {static_cast<char>(STYLE_MARKER), 'c', '1', '0',
                                                     '0', '0'};
char g_print_style[PRINT_STYLE_SIZE] = {static_cast<char>(STYLE_MARKER), 'c', '1', '0', '0', '0'};

namespace {

struct LprintCapture {
    char* bytes = nullptr;
    size_t length = 0;
    size_t capacity = 0;
};

LprintCapture g_lprint;

bool is_continuation_byte(unsigned char c)
{
    return c >= 0x80 && c <= 0xBF;
}

// In UTF-8 only the lead byte counts: "é" is C3 A9, where C3 adds one and A9 nothing. A form feed
// resets the column only for captured printer text.
void count_columns(const char* text, size_t length, int32_t* column, bool form_feed_resets)
{
    for (size_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || (form_feed_resets && c == '\f'))
            *column = 0;
        else if (!is_continuation_byte(c))
            (*column)++;
    }
}

// Doubles from 4096 until the text fits. With 4090 bytes held and 16 more wanted, needed is 4114
// and the capacity becomes 8192.
void capture_reserve(size_t extra)
{
    size_t needed = g_lprint.length + extra + 8;
    if (needed <= g_lprint.capacity)
        return;
    size_t capacity = g_lprint.capacity ? g_lprint.capacity : 4096;
    while (capacity < needed)
        capacity *= 2;
    g_lprint.bytes = static_cast<char*>(mem_realloc(g_lprint.bytes, capacity));
    g_lprint.capacity = capacity;
}

void capture_append(const char* text, size_t length)
{
    // Room for a style header is reserved along with the text, so the copies below need no further
    // checks.
    capture_reserve(length + PRINT_STYLE_SIZE);
    // A new job carries no style from the one before, so a style other than the default is
    // announced again ahead of its first text.
    if (g_lprint.length == 0 && !print_style_is_default())
        g_style_header_pending = 1;
    if (g_style_header_pending) {
        memcpy(g_lprint.bytes + g_lprint.length, g_print_style, PRINT_STYLE_SIZE);
        g_lprint.length += PRINT_STYLE_SIZE;
        g_style_header_pending = 0;
    }
    // The marker byte opens a style header, so program text may not contain it.
    for (size_t i = 0; i < length; i++) {
        char c = text[i];
        g_lprint.bytes[g_lprint.length++] = c == static_cast<char>(STYLE_MARKER) ? ' ' : c;
    }
    // The header is left out of the count because it takes no room on the paper line.
    count_columns(text, length, g_column_in_use, true);
}

}  // namespace

void console_write_bytes(const char* text, size_t length)
{
    if (g_capture) {
        capture_append(text, length);
        return;
    }
    FILE* out = g_out_stream ? g_out_stream : stdout;
    fwrite(text, 1, length, out);
    count_columns(text, length, g_column_in_use, false);
}

void console_write(const char* text)
{
    console_write_bytes(text, strlen(text));
}

// An empty line gives "" and only the end of input gives nullptr. Every CR is dropped, so "ab"
// followed by CR LF gives "ab".
char* console_read_line()
{
    fflush(stdout);
    std::string line;
    int c;
    bool any = false;
    while ((c = fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (c != '\r')
            line += static_cast<char>(c);
    }
    g_console_column = 0;
    // An interrupted console read ends like end of input; an armed handler takes over.
    if (c == EOF && stop_handler_due()) {
        clearerr(stdin);
        run_onstop_handler();
    }
    // Text before an end of input without a line break still counts as a line; the call after it
    // reports the end.
    if (c == EOF && !any)
        return nullptr;
    return mem_strdup(line.c_str());
}

void write_prompt(Node* prompt)
{
    if (!prompt) {
        console_write("? ");
        return;
    }
    Value value;
    eval_expr(&value, prompt);
    if (value.kind != VAL_STRING) {
        // The value is released first because the raise leaves this function.
        value_release(&value);
        raise_runtime_error("PROMPT must be a string");
    }
    console_write(value_text(&value));
    value_release(&value);
}

// Only marks the change. The header goes out with the next captured text, so of several changes in
// a row just the last one is written.
void print_style_set(const char style[PRINT_STYLE_SIZE])
{
    memcpy(g_print_style, style, PRINT_STYLE_SIZE);
    g_style_header_pending = 1;
}

bool print_style_is_default()
{
    return memcmp(g_print_style, DEFAULT_STYLE, PRINT_STYLE_SIZE) == 0;
}

bool lprint_pending()
{
    return g_lprint.length > 0;
}

const char* lprint_buffer(size_t* length)
{
    *length = g_lprint.length;
    return g_lprint.bytes;
}

// Keeps the allocated buffer for the next job, and leaves the print style as it is.
void lprint_reset()
{
    g_lprint.length = 0;
    g_lprint_column = 0;
}

int lprint_flush(int at_end)
{
    // An unfinished last line gets its line break through the capture, so it lands in the job and
    // not on the screen.
    if (g_lprint_column != 0) {
        int32_t* saved_column = g_column_in_use;
        int32_t saved_capture = g_capture;
        g_column_in_use = &g_lprint_column;
        g_capture = 1;
        console_write("\n");
        g_capture = saved_capture;
        g_column_in_use = saved_column;
    }
    int result = prn_send_text_job(g_printer_address.c_str(), g_lprint.bytes ? g_lprint.bytes : "",
                                   g_lprint.length);
    // The buffer is emptied before the result is looked at, so a failed job is dropped and not
    // sent again with the next one.
    lprint_reset();
    if (result >= 0)
        return result;
    // At the end of the run the failure is reported on stderr instead of raised, and an exit code
    // that is already set is kept.
    if (!at_end)
        raise_runtime_error("LPRINT: %s", prn_last_error());
    fflush(stdout);
    stream_printf(stderr, "LPRINT: %s\n", prn_last_error());
    if (g_exit_code == 0)
        g_exit_code = 10;
    return result;
}

int printimage_send(const uint32_t* pixels, int width, int height, int fit)
{
    // Waiting text is sent first so that it reaches the printer ahead of the picture.
    if (lprint_pending())
        lprint_flush(0);
    int result = prn_print_picture(g_printer_address.c_str(), pixels, width, height, fit);
    if (result < 0)
        raise_runtime_error("PRINTIMAGE: %s", prn_last_error());
    return result;
}
