// LPRINT text as PDF pages: the layout hands out runs and line ends, each line becomes
// one text object at its baseline, and a line that would reach the bottom margin opens
// the next page.
#include "devices/pdf_internal.h"

static int font_number(const PrintStyle* style)
{
    int base = style->font == 's' ? 5 : style->font == 'r' ? 9 : 1;
    return base + (style->bold ? 1 : 0) + (style->italic ? 2 : 0);
}

static void add_run(PdfWriter* writer, const PrintStyle* style, const char* bytes, size_t length)
{
    if (style->size > writer->line_size)
        writer->line_size = style->size;
    PrintBuffer* line = &writer->line;
    prn_buffer_printf(line, "/F%d %d Tf (", font_number(style), style->size);
    const char* at = bytes;
    const char* end = bytes + length;
    while (at < end) {
        char byte = static_cast<char>(prn_to_latin2(prn_utf8_next(&at, end)));
        if (byte == '(' || byte == ')' || byte == '\\')
            prn_buffer_append(line, "\\", 1);
        if (static_cast<unsigned char>(byte) < 32)
            byte = ' ';
        prn_buffer_append(line, &byte, 1);
    }
    prn_buffer_append_text(line, ") Tj ");
}

static void end_line(PdfWriter* writer, const PrintStyle* style)
{
    double size = writer->line_size > 0 ? writer->line_size : style->size;
    if (writer->y - 1.2 * size < PDF_MARGIN && writer->content.length > 0)
        pdf_end_page(writer, 0);
    if (writer->line.length > 0) {
        prn_buffer_printf(&writer->content, "BT %d ", PDF_MARGIN);
        pdf_append_fixed2(&writer->content, writer->y - size);
        prn_buffer_append_text(&writer->content, " Td ");
        prn_buffer_append(&writer->content, writer->line.data, writer->line.length);
        prn_buffer_append_text(&writer->content, "ET\n");
    } else if (writer->content.length == 0) {
        // So that a page of nothing but empty lines still exists.
        prn_buffer_append_text(&writer->content, "% empty line\n");
    }
    writer->line.length = 0;
    writer->line_size = 0;
    writer->y -= 1.2 * size;
}

static void pdf_text_callback(void* user, int kind, const PrintStyle* style, const char* bytes,
                              size_t length)
{
    PdfWriter* writer = static_cast<PdfWriter*>(user);
    if (kind == PRN_RUN)
        add_run(writer, style, bytes, length);
    else if (kind == PRN_END_OF_LINE)
        end_line(writer, style);
    else if (writer->content.length > 0)
        pdf_end_page(writer, 0);
}

int pdf_text_job(const char* bytes, size_t length, PrintBuffer* out)
{
    PdfWriter writer;
    pdf_begin(&writer, out);
    prn_layout_text(bytes, length, PDF_LINE_WIDTH, 0, pdf_text_callback, &writer);
    if (writer.content.length > 0 || writer.page_count == 0)
        pdf_end_page(&writer, 0);
    pdf_finish(&writer);
    if (writer.pages_lost > 0) {
        // A shortened document would pass for the whole one.
        prn_buffer_free(out);
        prn_set_error("more than %d pages in one document", PDF_MAX_PAGES);
        return -1;
    }
    return 0;
}
