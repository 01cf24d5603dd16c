// What the printing files share: the growable job buffer, the print error text, the style
// markers inside LPRINT text and the line layout over them, text conversions, and the
// transports. Only the printing and PDF files include this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors.h"

// The style header the core writes into LPRINT text: 0x1F, font letter, two size
// digits, bold '1', italic '1'.
constexpr unsigned char STYLE_MARKER = 0x1F;
constexpr size_t STYLE_MARKER_LENGTH = 6;
constexpr int PRN_ERROR_SIZE = 300;

// Always NUL-terminated after the data once anything was appended.
struct PrintBuffer {
    char* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;
};

struct PrintStyle {
    char font;  // 'c' Courier, 's' sans serif, 'r' serif
    int size;   // points, at least 4
    int bold;
    int italic;
};

// kind 0 a run of bytes in one style, 1 end of line, 2 end of page (right after a 1).
enum { PRN_RUN = 0, PRN_END_OF_LINE = 1, PRN_END_OF_PAGE = 2 };
typedef void (*PrnLayoutCallback)(void* user, int kind, const PrintStyle* style,
                                  const char* bytes, size_t length);

extern char g_prn_error[PRN_ERROR_SIZE];

void prn_buffer_append(PrintBuffer* buffer, const void* data, size_t length);
void prn_buffer_append_text(PrintBuffer* buffer, const char* text);
void prn_buffer_printf(PrintBuffer* buffer, const char* format, ...) QOR_PRINTF(2, 3);
void prn_buffer_free(PrintBuffer* buffer);

void prn_set_error(const char* format, ...) QOR_PRINTF(1, 2);
int prn_snprintf(char* buffer, size_t size, const char* format, ...) QOR_PRINTF(3, 4);

uint32_t prn_utf8_next(const char** cursor, const char* end);
uint8_t prn_to_latin2(uint32_t code_point);
// Heap copies (std::free); a length of -1 means up to the NUL. Windows build only.
wchar_t* prn_utf8_to_utf16(const char* text, int length);
char* prn_utf16_to_utf8(const wchar_t* text);

// Decodes a marker at `at` when one fits before `end`; 0 when the byte is ordinary text.
int prn_read_marker(const char* at, const char* end, PrintStyle* style);
PrintStyle prn_default_style();
void prn_layout_text(const char* bytes, size_t length, int line_width, int fixed_width,
                     PrnLayoutCallback callback, void* user);

// Transports. Each returns 0, or -1 with the print error text set.
struct SocketAddress {
    char host[256];
    int port;
    int raw;
};
int prn_parse_socket_address(const char* address, SocketAddress* out);
int prn_socket_send(const char* host, int port, const PrintBuffer* job);
int prn_socket_text_job(const char* address, const char* bytes, size_t length);
// The PJL/PCL or raw bytes of a text job, without sending them.
void prn_socket_text_bytes(const char* bytes, size_t length, int raw, PrintBuffer* out);
int prn_write_file(const char* address, const PrintBuffer* job);

// Windows printers ("" = the default); natively these end with a message saying so.
int prn_winspool_text_job(const char* name, const char* bytes, size_t length);
int prn_winspool_picture_job(const char* name, const uint32_t* pixels, int width, int height,
                             int fit);

// Raster pictures for socket printers (mode 2: PCL) and IPP printers.
int prn_raster_picture_job(const uint32_t* pixels, int width, int height, int fit, int mode,
                           PrintBuffer* out);
int ipp_print_job(const char* address, const char* bytes, size_t length, const uint32_t* pixels,
                  int width, int height, int fit);

// One colour byte with alpha composited on white.
inline uint8_t prn_on_white(uint32_t colour, uint32_t alpha)
{
    return static_cast<uint8_t>((alpha * colour + (255 - alpha) * 255) / 255);
}
