// PDF 1.4 documents built in memory: LPRINT text on A4 pages in the standard fonts, or
// one picture on a page. The caller frees the output buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devices/prn_internal.h"

constexpr int PDF_MAX_PAGES = 1024;

// 0, or -1 with the print error text set when the text needs more pages than a
// document holds (the output is then empty).
int pdf_text_job(const char* bytes, size_t length, PrintBuffer* out);
void pdf_picture_job(const uint32_t* pixels, int width, int height, int fit, PrintBuffer* out);
// The picture's size on the page in points, one scale for both axes.
void pdf_picture_size(int width, int height, int fit, double* width_pt, double* height_pt);
