// Reading LPRINT text: lenient UTF-8 decoding, the ISO 8859-2 byte of a character, and
// the style markers with the line layout that the PDF, raster and Windows jobs share.
#include "devices/prn_internal.h"

// The characters at the bytes 0xA0-0xFF of ISO 8859-2.
static const uint16_t LATIN2_UPPER_HALF[96] = {
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7,
    0x00A8, 0x0160, 0x015E, 0x0164, 0x0179, 0x00AD, 0x017D, 0x017B,
    0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7,
    0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,};

// Reads one character and moves *cursor past it; the caller must make sure that *cursor is before
// end, as the first byte is read unchecked. For 0xC5 0x91 the lead gives 5, and (5 << 6) | 0x11 is
// 0x151. A stray continuation byte gives '?'.
uint32_t prn_utf8_next(const char** cursor, const char* end)
{
    const unsigned char* at = reinterpret_cast<const unsigned char*>(*cursor);
    unsigned char lead = *at++;
    if (lead < 0xC0) {  // ASCII, or a continuation byte out of place
        *cursor = reinterpret_cast<const char*>(at);
        return lead < 0x80 ? lead : '?';
    }
    int following = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    uint32_t value = lead & (lead >= 0xF0 ? 0x07 : lead >= 0xE0 ? 0x0F : 0x1F);
    const unsigned char* stop = reinterpret_cast<const unsigned char*>(end);
    // Stops at end or at the first byte that is not a continuation, so a cut-off sequence does not
    // swallow the next character; the bits gathered so far are returned.
    for (; following > 0 && at < stop && (*at & 0xC0) == 0x80; following--)
        value = (value << 6) | (*at++ & 0x3F);
    *cursor = reinterpret_cast<const char*>(at);
    return value;
}

// The table position gives the byte: 0x151 is entry 85, so it becomes 0xA0 + 85 = 0xF5. Characters
// outside the table, such as U+0080 to U+009F, print as '?'.
uint8_t prn_to_latin2(uint32_t code_point)
{
    if (code_point < 0x80)
        return static_cast<uint8_t>(code_point);
    for (int i = 0; i < 96; i++)
        if (LATIN2_UPPER_HALF[i] == code_point)
            return static_cast<uint8_t>(0xA0 + i);
    return '?';
}

PrintStyle prn_default_style()
{
    return PrintStyle{'c', 10, 0, 0};
}

// The caller must have at least one byte before end. The marker bytes 0x1F, 's', '1', '4', '1',
// '0' give sans serif, 14 points, bold, not italic. On 0 the style is left unset.
int prn_read_marker(const char* at, const char* end, PrintStyle* style)
{
    if (static_cast<unsigned char>(*at) != STYLE_MARKER ||
        static_cast<size_t>(end - at) < STYLE_MARKER_LENGTH)
        return 0;
    style->font = at[1];
    int size = (at[2] - '0') * 10 + (at[3] - '0');
    // The floor of 4 also keeps the size from being zero where append_pcl_font divides by it.
    style->size = size < 4 ? 4 : size;
    style->bold = at[4] == '1';
    style->italic = at[5] == '1';
    return 1;
}

namespace {

// The run pointers point into the caller's text, so a run has to be one unbroken stretch of bytes
// in one style.
struct Layout {
    PrnLayoutCallback callback;
    void* user;
    PrintStyle style;
    const char* run;  // start of the pending run, or null
    const char* run_end;
};

}  // namespace

// Must be called before the style changes, since the callback gets the style held in the layout at
// that moment.
static void hand_out_run(Layout* layout)
{
    if (layout->run && layout->run_end > layout->run)
        layout->callback(layout->user, PRN_RUN, &layout->style, layout->run,
                         static_cast<size_t>(layout->run_end - layout->run));
    layout->run = nullptr;
}

static void end_line(Layout* layout, int page_too)
{
    hand_out_run(layout);
    layout->callback(layout->user, PRN_END_OF_LINE, &layout->style, nullptr, 0);
    if (page_too)
        layout->callback(layout->user, PRN_END_OF_PAGE, &layout->style, nullptr, 0);
}

// Walks the text one character at a time, stretching a pending run until a marker, CR, line end or
// wrap hands it out. Widths are in tenths of a point, line_width included.
void prn_layout_text(const char* bytes, size_t length, int line_width, int fixed_width,
                     PrnLayoutCallback callback, void* user)
{
    Layout layout{callback, user, prn_default_style(), nullptr, nullptr};
    const char* end = bytes + length;
    long used = 0;
    const char* at = bytes;
    while (at < end) {
        unsigned char byte = static_cast<unsigned char>(*at);
        PrintStyle next;
        if (prn_read_marker(at, end, &next)) {
            hand_out_run(&layout);
            layout.style = next;
            at += STYLE_MARKER_LENGTH;
            continue;
        }
        // CR is left out of the output, so the run is cut around it; the line goes on and its used
        // width is kept.
        if (byte == '\r') {
            hand_out_run(&layout);
            at++;
            continue;
        }
        if (byte == '\n' || byte == '\f') {
            end_line(&layout, byte == '\f');
            used = 0;
            at++;
            continue;
        }
        const char* start = at++;
        while (at < end && (static_cast<unsigned char>(*at) & 0xC0) == 0x80)
            at++;
        // A character counts as 0.6 of its size in fixed pitch and 0.5 otherwise. At 10 points
        // that is 60 or 50 tenths, so a line of 5760 takes 96 Courier characters.
        int per_size = fixed_width || layout.style.font == 'c' ? 6 : 5;
        long width = static_cast<long>(layout.style.size) * per_size;
        // The used > 0 test puts at least one character on a line, so a character wider than the
        // line does not add empty lines.
        if (used > 0 && used + width > line_width) {
            end_line(&layout, 0);
            used = 0;
        }
        if (!layout.run)
            layout.run = start;
        layout.run_end = at;
        used += width;
    }
    // Closes a last line that has no newline. The second case is a line whose run was already
    // handed out by a CR or a marker at the end. Text ending in a newline gets no extra line.
    if (layout.run)
        end_line(&layout, 0);
    else if (used > 0)
        callback(user, PRN_END_OF_LINE, &layout.style, nullptr, 0);
}
