// The document being written: object offsets, the page list and the page and line being
// built. Shared by the document frame, the text pages and the picture page.
#pragma once

#include "devices/pdf.h"

constexpr int PDF_MAX_OBJECTS = 4096;
constexpr int PDF_PAGE_WIDTH = 595;
constexpr int PDF_PAGE_HEIGHT = 842;
constexpr int PDF_MARGIN = 36;
constexpr double PDF_TOP = 806.0;  // page height less the top margin
constexpr int PDF_LINE_WIDTH = 5230;  // tenths of a point
constexpr int PDF_FIRST_PAGE_OBJECT = 16;  // 1 catalog, 2 pages, 3 encoding, 4-15 fonts

struct PdfWriter {
    PrintBuffer* output;
    long long offsets[PDF_MAX_OBJECTS];
    int last_object;
    int kids[PDF_MAX_PAGES];
    int page_count;
    int pages_lost;  // pages past the limit that were not written
    PrintBuffer content;
    PrintBuffer line;
    double y;
    double line_size;
};

void pdf_begin(PdfWriter* writer, PrintBuffer* output);
// Begins object `number` at the current end of the output.
void pdf_begin_object(PdfWriter* writer, int number);
void pdf_end_page(PdfWriter* writer, int image_object);
void pdf_finish(PdfWriter* writer);
// A number with two decimals and a '.', whatever the C locale says.
void pdf_append_fixed2(PrintBuffer* buffer, double value);
