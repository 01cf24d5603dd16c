// Software images: a plain block of 0xAARRGGBB pixels, rows top-down, no padding.
// Every picture of the GUI, the GAME functions and printing is one of these. Drawing
// clips whatever falls outside; only the operations that allocate can fail (-1).
#pragma once
#include <cstdint>

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t* pixels = nullptr;  // owned; null for the empty image
};

// Creation and release. A new image is opaque black; sizes below 1 give -1 and the
// empty image, as does running out of memory. Whatever the record held is released.
int img_create(Image& img, int32_t width, int32_t height);
void img_free(Image& img);
// Keeps the top-left part; new pixels are opaque black. -1 leaves the image as it was.
int img_resize(Image& img, int32_t width, int32_t height);

// Colours: an alpha byte of 0 draws as opaque (255), 1..254 blends, 255 replaces.
// img_blend_pixel alone takes the colour as given; alpha 0 leaves the pixel alone.
void img_fill(Image& img, uint32_t colour);
void img_blend_pixel(Image& img, int32_t x, int32_t y, uint32_t colour);
void img_pset(Image& img, int32_t x, int32_t y, uint32_t colour);
void img_hline(Image& img, int32_t x1, int32_t x2, int32_t y, uint32_t colour);
// Both endpoints included; stops after 100,001 plotted pixels, clipped ones counted.
void img_line(Image& img, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
void img_rect(Image& img, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour,
              bool filled);
void img_circle(Image& img, int32_t cx, int32_t cy, int32_t r, uint32_t colour, bool filled);

// Copies with the source's own alpha (0 = transparent), scaled by opacity 0..255.
void img_blit(Image& dst, const Image& src, int32_t x, int32_t y);
void img_blit_alpha(Image& dst, const Image& src, int32_t x, int32_t y, int32_t opacity);

// Text in the built-in 5x7 font, byte by byte, no line breaks; scale below 1 counts as
// 1. Returns the x after the last character (held to the int32 range).
int32_t img_text(Image& img, int32_t x, int32_t y, const char* text, uint32_t colour,
                 int32_t scale);
// The 5 column bytes of the glyph for a byte (bit 0 = top row of 7); bytes outside
// 32..127 get the glyph of '?'. Shared with the raster printer.
const uint8_t* img_font_glyph(uint8_t byte);
enum { IMG_FONT_COLUMNS = 5, IMG_FONT_ROWS = 7, IMG_FONT_ADVANCE = 6 };

// 1 when a at (ax, ay) and b at (bx, by) share a pixel with alpha >= 128 in both.
int img_overlap(const Image& a, int32_t ax, int32_t ay, const Image& b, int32_t bx,
                int32_t by);

// New images made from a source: 0, or -1 with dst empty. Whatever dst held before is
// released once the result is ready, so dst may even be the source itself.
int img_scale(Image& dst, const Image& src, int32_t width, int32_t height);
int img_mirror(Image& dst, const Image& src);
int img_shrink(Image& dst, const Image& src, int32_t factor);
// 1 (dst empty) when nothing of the rectangle lies inside the source.
int img_crop(Image& dst, const Image& src, int32_t x, int32_t y, int32_t w, int32_t h);

// Fills the 4-connected region of pixels matching the seed's (each channel within the
// tolerance). 0, also for a seed outside; -1 when memory runs out (nothing drawn).
int img_flood_fill(Image& img, int32_t x, int32_t y, uint32_t colour, int32_t tolerance);
