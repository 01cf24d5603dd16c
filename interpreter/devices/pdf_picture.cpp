// A picture as a one-page PDF: the pixels composited on white as one uncompressed RGB
// image, scaled at 96 pixels an inch (or to the width) and kept inside the margins.
#include <cstdlib>

#include "devices/pdf_internal.h"

// Places one picture at the top left of a single page. The image object is written first, then the
// page content that scales and draws it, and the frame functions close the page and the document.
// The box is the page less a margin of 36 points on each side: 595 - 72 = 523 and 842 - 72 = 770.
static const double BOX_WIDTH = 523.0;
static const double BOX_HEIGHT = 770.0;

void pdf_picture_size(int width, int height, int fit, double* width_pt, double* height_pt)
{
    // 0.75 turns 96 pixels an inch into 72 points an inch. Without fit, 800 x 600 would be 600
    // points wide, so the scale drops to 523 / 800 and gives 523 x 392.25. The height test comes
    // second and can only shrink further, so the width still fits.
    double scale = fit ? BOX_WIDTH / width : 0.75;
    if (scale * width > BOX_WIDTH)
        scale = BOX_WIDTH / width;
    if (scale * height > BOX_HEIGHT)
        scale = BOX_HEIGHT / height;
    *width_pt = scale * width;
    *height_pt = scale * height;
}

static void append_rgb(PrintBuffer* out, const uint32_t* pixels, size_t count)
{
    // Converts in pieces so that the stack buffer stays at 12288 bytes; 5000 pixels go out as 4096
    // and 904.
    const size_t chunk_pixels = 4096;
    unsigned char chunk[chunk_pixels * 3];
    for (size_t start = 0; start < count; start += chunk_pixels) {
        size_t n = count - start < chunk_pixels ? count - start : chunk_pixels;
        for (size_t i = 0; i < n; i++) {
            uint32_t pixel = pixels[start + i];
            uint32_t alpha = pixel >> 24;
            chunk[3 * i] = prn_on_white((pixel >> 16) & 0xFF, alpha);
            chunk[3 * i + 1] = prn_on_white((pixel >> 8) & 0xFF, alpha);
            chunk[3 * i + 2] = prn_on_white(pixel & 0xFF, alpha);
        }
        prn_buffer_append(out, chunk, 3 * n);
    }
}

void pdf_picture_job(const uint32_t* pixels, int width, int height, int fit, PrintBuffer* out)
{
    PdfWriter writer;
    pdf_begin(&writer, out);
    // Takes number 16, so pdf_end_page goes on with 17 and 18.
    int image_object = ++writer.last_object;
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    pdf_begin_object(&writer, image_object);
    prn_buffer_printf(out,
                      "<< /Type /XObject /Subtype /Image /Width %d /Height %d "
                      "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Length %llu >>\nstream\n",
                      width, height, static_cast<unsigned long long>(3 * count));
    append_rgb(out, pixels, count);
    prn_buffer_append_text(out, "\nendstream\nendobj\n");
    double picture_width, picture_height;
    pdf_picture_size(width, height, fit, &picture_width, &picture_height);
    PrintBuffer* content = &writer.content;
    // The matrix stretches the image's unit square to the picture size. PDF counts y from the
    // bottom, so a height of 392.25 puts the lower edge at 806 - 392.25 = 413.75.
    prn_buffer_append_text(content, "q ");
    pdf_append_fixed2(content, picture_width);
    prn_buffer_append_text(content, " 0 0 ");
    pdf_append_fixed2(content, picture_height);
    prn_buffer_printf(content, " %d ", PDF_MARGIN);
    pdf_append_fixed2(content, PDF_TOP - picture_height);
    prn_buffer_append_text(content, " cm /Im1 Do Q\n");
    pdf_end_page(&writer, image_object);
    pdf_finish(&writer);
}
