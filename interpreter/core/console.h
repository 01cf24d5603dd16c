// Console output and input: every text the program prints passes console_write, which
// writes to standard output, to a file channel while PRINT # runs, or into the LPRINT
// capture that later goes to the printer as one job.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct Node;

constexpr int PRINT_STYLE_SIZE = 6;
constexpr unsigned char STYLE_MARKER = 0x1F;

extern FILE* g_out_stream;        // replaces standard output while PRINT # runs
extern int32_t* g_column_in_use;  // the column counter console_write updates
extern int32_t g_console_column;
extern int32_t g_lprint_column;
extern int32_t g_capture;         // set only while PRINT writes LPRINT items
extern int32_t g_ansi_used;       // escape sequences written: the end resets them
extern char g_print_style[PRINT_STYLE_SIZE];
extern int32_t g_style_header_pending;
extern std::string g_printer_address;  // empty = the Windows default printer

void console_write(const char* text);
void console_write_bytes(const char* text, size_t length);
char* console_read_line();  // heap text (std::free), nullptr at end of input
void write_prompt(Node* prompt);  // "? " when there is no prompt expression
// Cuts an INPUT line at commas; double quotes protect, "" inside them is one quote. The
// items are heap texts (std::free); -1 for a malformed line or more than max items.
int split_input_items(const char* line, char** out, int max);
void print_style_set(const char style[PRINT_STYLE_SIZE]);
bool print_style_is_default();
bool lprint_pending();
int lprint_flush(int at_end);
int printimage_send(const uint32_t* pixels, int width, int height, int fit);

// The capture buffer as it stands (tests and the printer hand-over).
const char* lprint_buffer(size_t* length);
void lprint_reset();
