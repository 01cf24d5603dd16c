// Raw TCP printers (socket://host[:port][/][?raw], port 9100 by default): the address,
// the text job as PJL/PCL or as plain bytes, and the one-way send. No answer is read.
#include <cstring>

#include "devices/net_socket.h"
#include "devices/prn_internal.h"

static const int DEFAULT_PORT = 9100;
static const int CONNECT_TIMEOUT_MS = 10000;

static const char PJL_HEADER[] =
    "\033%-12345X@PJL JOB NAME = \"quorlin\"\r\n@PJL ENTER LANGUAGE = PCL\r\n";
// Reset, symbol set ISO 8859-2, A4 paper, end-of-line wrap on.
static const char PCL_SETUP[] = "\033E\033(2N\033&l26A\033&s0C";
static const char PJL_END[] = "\033E\033%-12345X@PJL EOJ NAME = \"quorlin\"\r\n\033%-12345X";

// Accepts decimal digits alone, from 1 to 65535. An empty text, a sign, a space or a trailing
// letter gives -1 and leaves *port as it was.
static int read_port(const char* text, int* port)
{
    if (!*text)
        return -1;
    long value = 0;
    for (; *text; text++) {
        if (*text < '0' || *text > '9')
            return -1;
        value = value * 10 + (*text - '0');
        // Tested after each digit, so the value never grows past 65535 * 10 + 9 = 655359 and a
        // long string of digits cannot overflow the long.
        if (value > 65535)
            return -1;
    }
    if (value < 1)
        return -1;
    *port = static_cast<int>(value);
    return 0;
}

int prn_parse_socket_address(const char* address, SocketAddress* out)
{
    const char* rest = address + strlen("socket://");
    const char* query = strchr(rest, '?');
    size_t host_length = query ? static_cast<size_t>(query - rest) : strlen(rest);
    out->raw = 0;
    if (query) {
        if (strcmp(query + 1, "raw") != 0) {
            prn_set_error("PRINTER %s: after ? only \"raw\" is known", address);
            return -1;
        }
        out->raw = 1;
    }
    // The upper limit of 255 leaves one byte of host[256] for the NUL, and the lower one lets the
    // code below read host[host_length - 1].
    if (host_length < 1 || host_length > 255) {
        prn_set_error("PRINTER %s: the address is missing, e.g. socket://192.168.1.20", address);
        return -1;
    }
    memcpy(out->host, rest, host_length);
    out->host[host_length] = '\0';
    // One trailing '/' goes, whether it follows the host or the port.
    if (out->host[host_length - 1] == '/')
        out->host[host_length - 1] = '\0';
    // Set before the colon is looked for, so the default stands when the address names no port.
    out->port = DEFAULT_PORT;
    char* colon = strrchr(out->host, ':');
    if (colon) {
        *colon = '\0';
        if (read_port(colon + 1, &out->port) < 0) {
            prn_set_error("PRINTER %s: wrong port", address);
            return -1;
        }
    }
    return 0;
}

int prn_socket_send(const char* host, int port, const PrintBuffer* job)
{
    int32_t sock = net_tcp_connect(host, port, CONNECT_TIMEOUT_MS);
    if (sock < 0) {
        prn_set_error("No answer from the printer %s:%d - is it on, and is the address right? (%s)",
                      host, port, net_last_error());
        return -1;
    }
    // A buffer that never received data has a null pointer, so an empty string with length 0
    // stands in for it.
    int sent = net_send_all(sock, job->data ? job->data : "", job->length);
    // The socket is closed before the result is looked at, so a failed send does not leave it
    // open.
    net_close_socket(sock);
    if (sent < 0) {
        prn_set_error("The printer %s:%d broke the connection while printing", host, port);
        return -1;
    }
    return 0;
}

// A style change: the font (fixed pitch from the size for Courier, proportional
// otherwise) and the line spacing of 1.2 x the size.
static void append_pcl_font(PrintBuffer* out, const PrintStyle& style)
{
    int size = style.size;
    int italic = style.italic ? 1 : 0;
    int weight = style.bold ? 3 : 0;
    if (style.font == 'c') {
        // The pitch is in hundredths of a character per inch: a Courier character is 0.6 of its
        // size wide, so 72 / (0.6 * size) = 120 / size. Size 10 gives 1200, sent as 12.00, and
        // size 11 gives 1090, sent as 10.90. The division relies on prn_read_marker keeping the
        // size at 4 or more.
        int pitch = 12000 / size;
        prn_buffer_printf(out, "\033(s0p%d.%02dh%dv%ds%db4099T", pitch / 100, pitch % 100, size,
                          italic, weight);
    } else {
        prn_buffer_printf(out, "\033(s1p%dv%ds%db%dT", size, italic, weight,
                          style.font == 's' ? 4148 : 4101);
    }
    // The line spacing is in hundredths of 1/48 inch. Size 10 gives 800, sent as 8.00, which is
    // 1/6 inch or 12 points.
    int motion = size * 80;
    prn_buffer_printf(out, "\033&l%d.%02dC", motion / 100, motion % 100);
}

// Text as the printer's bytes: LF as CR LF, CR dropped, characters as ISO 8859-2.
static void append_text_bytes(PrintBuffer* out, const char* bytes, size_t length, int raw)
{
    const char* at = bytes;
    const char* end = bytes + length;
    while (at < end) {
        PrintStyle style;
        // Markers are taken out before decoding in both modes; raw mode drops them, so the style
        // bytes do not reach the paper as characters.
        if (prn_read_marker(at, end, &style)) {
            if (!raw)
                append_pcl_font(out, style);
            at += STYLE_MARKER_LENGTH;
            continue;
        }
        uint32_t code_point = prn_utf8_next(&at, end);
        // Dropping CR and writing CR LF for each LF makes LF and CR LF input come out the same,
        // without doubled CRs.
        if (code_point == '\r')
            continue;
        if (code_point == '\n') {
            prn_buffer_append(out, "\r\n", 2);
            continue;
        }
        char byte = static_cast<char>(prn_to_latin2(code_point));
        prn_buffer_append(out, &byte, 1);
    }
}

void prn_socket_text_bytes(const char* bytes, size_t length, int raw, PrintBuffer* out)
{
    if (raw) {
        append_text_bytes(out, bytes, length, 1);
        // A raw job has no closing sequence, so a form feed ends the last page. It is not added
        // after text that already ends in one, which would feed an extra blank sheet.
        if (out->length == 0 || out->data[out->length - 1] != '\f')
            prn_buffer_append(out, "\f", 1);
        return;
    }
    // The "- 1" leaves out the literal's closing NUL, which must not go to the printer.
    prn_buffer_append(out, PJL_HEADER, sizeof PJL_HEADER - 1);
    prn_buffer_append(out, PCL_SETUP, sizeof PCL_SETUP - 1);
    append_text_bytes(out, bytes, length, 0);
    prn_buffer_append(out, PJL_END, sizeof PJL_END - 1);
}

int prn_socket_text_job(const char* address, const char* bytes, size_t length)
{
    SocketAddress target;
    // No job buffer exists yet at this point, so the early return has nothing to free.
    if (prn_parse_socket_address(address, &target) < 0)
        return -1;
    PrintBuffer job;
    prn_socket_text_bytes(bytes, length, target.raw, &job);
    int result = prn_socket_send(target.host, target.port, &job);
    prn_buffer_free(&job);
    return result;
}
