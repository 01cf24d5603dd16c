// The frame of every PDF: header, the ISO 8859-2 encoding and the twelve standard fonts,
// one page object per finished page, the page tree, the catalog and the cross-reference
// table. Offsets and lengths are 64-bit on every target.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "devices/pdf_internal.h"

// Writes the parts that text and picture documents have in common. The order is fixed: pdf_begin,
// then page content gathered in the writer and closed by pdf_end_page, then pdf_finish once.
// Objects go straight to the output while their byte offsets are noted, and those offsets become
// the cross-reference table at the end. Objects 1 and 2 are reserved at the start but written
// last, because the page list is complete only then.
static const char* const FONT_NAMES[12] = {
    "Courier",   "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",   "Times-Italic",      "Times-BoldItalic",
};

// Glyph names of the bytes 160-255 in ISO 8859-2 order.
static const char* const LATIN2_GLYPHS =
    "space Aogonek breve Lslash currency Lcaron Sacute section dieresis Scaron Scedilla "
    "Tcaron Zacute hyphen Zcaron Zdotaccent degree aogonek ogonek lslash acute lcaron "
    "sacute caron cedilla scaron scedilla tcaron zacute hungarumlaut zcaron zdotaccent "
    "Racute Aacute Acircumflex Abreve Adieresis Lacute Cacute Ccedilla Ccaron Eacute "
    "Eogonek Edieresis Ecaron Iacute Icircumflex Dcaron Dcroat Nacute Ncaron Oacute "
    "Ocircumflex Ohungarumlaut Odieresis multiply Rcaron Uring Uacute Uhungarumlaut "
    "Udieresis Yacute Tcommaaccent germandbls racute aacute acircumflex abreve adieresis "
    "lacute cacute ccedilla ccaron eacute eogonek edieresis ecaron iacute icircumflex "
    "dcaron dcroat nacute ncaron oacute ocircumflex ohungarumlaut odieresis divide rcaron "
    "uring uacute uhungarumlaut udieresis yacute tcommaaccent dotaccent";

// Works on whole hundredths: 72.5 becomes 7250 and prints as 72.50. The sign is split off first,
// as -0.5 gives -50, whose whole part 0 would lose the minus.
void pdf_append_fixed2(PrintBuffer* buffer, double value)
{
    long long hundredths = std::llround(value * 100.0);
    const char* sign = hundredths < 0 ? "-" : "";
    long long magnitude = hundredths < 0 ? -hundredths : hundredths;
    prn_buffer_printf(buffer, "%s%lld.%02lld", sign, magnitude / 100, magnitude % 100);
}

// Must be called right before the object's own bytes. Each number from 1 to last_object has to
// pass through here before pdf_finish, which prints an offset for all of them.
void pdf_begin_object(PdfWriter* writer, int number)
{
    writer->offsets[number] = static_cast<long long>(writer->output->length);
    prn_buffer_printf(writer->output, "%d 0 obj\n", number);
}

static void write_encoding(PdfWriter* writer)
{
    PrintBuffer* out = writer->output;
    pdf_begin_object(writer, 3);
    // The names that follow are given to the codes 160, 161 and so on in turn, so their order in
    // LATIN2_GLYPHS decides which byte shows which glyph.
    prn_buffer_append_text(out, "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding "
                                "/Differences [160");
    const char* name = LATIN2_GLYPHS;
    while (*name) {
        size_t length = strcspn(name, " ");
        prn_buffer_append(out, " /", 2);
        prn_buffer_append(out, name, length);
        name += length;
        if (*name == ' ')
            name++;
    }
    prn_buffer_append_text(out, "] >>\nendobj\n");
}

// Resets both structures without freeing them, so the output must not own memory when it comes in.
void pdf_begin(PdfWriter* writer, PrintBuffer* output)
{
    *writer = PdfWriter();
    *output = PrintBuffer{};
    writer->output = output;
    // Numbers 1 to 15 are spoken for; the first free object is 16.
    writer->last_object = 15;
    writer->y = PDF_TOP;
    // The bytes above 127 in the second line mark the file as binary for programs that would
    // otherwise treat it as text.
    static const char header[] = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    prn_buffer_append(output, header, sizeof header - 1);
    write_encoding(writer);
    for (int i = 0; i < 12; i++) {
        pdf_begin_object(writer, 4 + i);
        prn_buffer_printf(output,
                          "<< /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding 3 0 R >>\n"
                          "endobj\n",
                          FONT_NAMES[i]);
    }
}

void pdf_end_page(PdfWriter* writer, int image_object)
{
    if (writer->page_count >= PDF_MAX_PAGES) {
        // Object numbers stay below the table's size; the job reports the loss.
        writer->pages_lost++;
        writer->content.length = 0;
        writer->y = PDF_TOP;
        return;
    }
    // Each page takes two numbers, content and page; the first text page gets 16 and 17. With an
    // image and 1024 pages the last number would be 2064, well inside the offset table.
    PrintBuffer* out = writer->output;
    int content_object = writer->last_object + 1;
    int page_object = writer->last_object + 2;
    pdf_begin_object(writer, content_object);
    prn_buffer_printf(out, "<< /Length %llu >>\nstream\n",
                      static_cast<unsigned long long>(writer->content.length));
    prn_buffer_append(out, writer->content.data, writer->content.length);
    prn_buffer_append_text(out, "\nendstream\nendobj\n");
    pdf_begin_object(writer, page_object);
    prn_buffer_printf(out,
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R "
                      "/Resources << /Font <<",
                      PDF_PAGE_WIDTH, PDF_PAGE_HEIGHT, content_object);
    // Font names F1 to F12 stand for objects 4 to 15, in the order of FONT_NAMES.
    for (int font = 1; font <= 12; font++)
        prn_buffer_printf(out, " /F%d %d 0 R", font, font + 3);
    prn_buffer_append_text(out, " >>");
    if (image_object)
        prn_buffer_printf(out, " /XObject << /Im1 %d 0 R >>", image_object);
    prn_buffer_append_text(out, " >> >>\nendobj\n");
    writer->kids[writer->page_count++] = page_object;
    writer->last_object += 2;
    // Only the length is reset; the memory is kept for the next page.
    writer->content.length = 0;
    writer->y = PDF_TOP;
}

void pdf_finish(PdfWriter* writer)
{
    PrintBuffer* out = writer->output;
    pdf_begin_object(writer, 2);
    prn_buffer_append_text(out, "<< /Type /Pages /Kids [");
    for (int i = 0; i < writer->page_count; i++)
        prn_buffer_printf(out, "%d 0 R ", writer->kids[i]);
    prn_buffer_printf(out, "] /Count %d >>\nendobj\n", writer->page_count);
    pdf_begin_object(writer, 1);
    prn_buffer_append_text(out, "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    // Taken before the table is written, because startxref must point at the word xref itself.
    unsigned long long xref = out->length;
    // Entry 0 is the fixed head of the free list, so the count is one more than the last object:
    // 18 for a document with one text page.
    prn_buffer_printf(out, "xref\n0 %d\n0000000000 65535 f \n", writer->last_object + 1);
    // Readers find an entry by its position, so each must be exactly 20 bytes; the space before
    // the line end belongs to that length.
    for (int i = 1; i <= writer->last_object; i++)
        prn_buffer_printf(out, "%010lld 00000 n \n", writer->offsets[i]);
    prn_buffer_printf(out, "trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%llu\n%%%%EOF\n",
                      writer->last_object + 1, xref);
    // The working buffers end here; the output stays with the caller.
    prn_buffer_free(&writer->content);
    prn_buffer_free(&writer->line);
}
