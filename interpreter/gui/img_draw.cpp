// Image memory and the shapes drawn with one colour: fill, points, spans, lines,
// rectangles, circles and text. Coordinates are widened to 64 bits before any sum, and
// only the rows and points that can land inside the image are walked, so far or huge
// arguments cost no more than small ones. Nothing here allocates but img_create/resize.
#include "gui/image.h"

#include "gui/img_blend.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

static const int64_t LINE_MAX_PIXELS = 100001;

// null for sizes below 1 and for blocks no allocator could give (a byte count beyond
// the signed size range would wrap in the callers' arithmetic).
static uint32_t* alloc_pixels(int32_t width, int32_t height)
{
    if (width < 1 || height < 1)
        return nullptr;
    uint64_t count = uint64_t(width) * uint64_t(height);
    if (count > uint64_t(PTRDIFF_MAX) / sizeof(uint32_t))
        return nullptr;
    return static_cast<uint32_t*>(std::malloc(size_t(count) * sizeof(uint32_t)));
}

// Opaque runs are the commonest drawing of all. A plain store loop is not vectorized at
// -O2, so a long run stores a head and copies it forward with memcpy, which the C
// library vectorizes; the head stays small enough to be read from the first-level cache.
static void store_run(uint32_t* p, size_t n, uint32_t colour)
{
    const size_t head = 64, max_chunk = 4096;
    size_t done = std::min(n, head);
    for (size_t i = 0; i < done; i++)
        p[i] = colour;
    while (done < n) {
        size_t chunk = std::min({done, n - done, max_chunk});
        std::memcpy(p + done, p, chunk * sizeof(uint32_t));
        done += chunk;
    }
}

int img_create(Image& img, int32_t width, int32_t height)
{
    img_free(img);
    uint32_t* pixels = alloc_pixels(width, height);
    if (!pixels)
        return -1;
    store_run(pixels, size_t(width) * size_t(height), 0xFF000000u);
    img.width = width;
    img.height = height;
    img.pixels = pixels;
    return 0;
}

void img_free(Image& img)
{
    std::free(img.pixels);
    img.pixels = nullptr;
    img.width = 0;
    img.height = 0;
}

int img_resize(Image& img, int32_t width, int32_t height)
{
    if (width == img.width && height == img.height)
        return 0;
    Image grown;
    if (img_create(grown, width, height) != 0)
        return -1;
    int32_t keep_w = std::min(width, img.width);
    int32_t keep_h = std::min(height, img.height);
    for (int32_t y = 0; y < keep_h; y++)
        std::memcpy(grown.pixels + size_t(y) * size_t(width),
                    img.pixels + size_t(y) * size_t(img.width), size_t(keep_w) * 4);
    img_free(img);
    img = grown;
    return 0;
}

static uint32_t* row_of(Image& img, int64_t y)
{
    return img.pixels + size_t(y) * size_t(img.width);
}

// Blends or stores colour (convention already applied) over columns a..b of row y,
// both clipped here; a > b or a row outside draws nothing.
static void span(Image& img, int64_t a, int64_t b, int64_t y, uint32_t colour)
{
    if (y < 0 || y >= img.height)
        return;
    a = std::max<int64_t>(a, 0);
    b = std::min<int64_t>(b, int64_t(img.width) - 1);
    if (a > b)
        return;
    uint32_t* p = row_of(img, y) + a;
    uint32_t* end = p + (b - a + 1);
    uint32_t sa = colour >> 24;
    if (sa == 255) {
        store_run(p, size_t(end - p), colour);
        return;
    }
    for (; p != end; p++)
        *p = (*p >> 24) == 255 ? img_mix_opaque(*p, colour, sa)
                               : img_mix_translucent(*p, colour, sa);
}

static void plot(Image& img, int64_t x, int64_t y, uint32_t colour)
{
    if (x < 0 || y < 0 || x >= img.width || y >= img.height)
        return;
    uint32_t& p = row_of(img, y)[x];
    p = img_mix(p, colour, colour >> 24);
}

void img_fill(Image& img, uint32_t colour)
{
    colour = img_solid_if_clear(colour);
    if ((colour >> 24) == 255) {
        store_run(img.pixels, size_t(img.width) * size_t(img.height), colour);
        return;
    }
    for (int64_t y = 0; y < img.height; y++)
        span(img, 0, int64_t(img.width) - 1, y, colour);
}

void img_blend_pixel(Image& img, int32_t x, int32_t y, uint32_t colour)
{
    plot(img, x, y, colour);
}

void img_pset(Image& img, int32_t x, int32_t y, uint32_t colour)
{
    plot(img, x, y, img_solid_if_clear(colour));
}

void img_hline(Image& img, int32_t x1, int32_t x2, int32_t y, uint32_t colour)
{
    span(img, std::min(x1, x2), std::max(x1, x2), y, img_solid_if_clear(colour));
}

void img_line(Image& img, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)
{
    colour = img_solid_if_clear(colour);
    int64_t x = x0, y = y0;
    int64_t dx = std::llabs(int64_t(x1) - x0);
    int64_t dy = -std::llabs(int64_t(y1) - y0);
    int64_t sx = x0 < x1 ? 1 : -1;
    int64_t sy = y0 < y1 ? 1 : -1;
    int64_t err = dx + dy;
    // The cap counts clipped pixels too: a line is at most 100,001 pixels from its start.
    for (int64_t plotted = 1;; plotted++) {
        plot(img, x, y, colour);
        if ((x == x1 && y == y1) || plotted == LINE_MAX_PIXELS)
            return;
        int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// An opaque box stores its first row and copies it down: one cached row per memcpy.
static void rect_filled(Image& img, int64_t x, int64_t x2, int64_t first, int64_t last,
                        uint32_t colour)
{
    if (first > last)
        return;
    span(img, x, x2, first, colour);
    int64_t a = std::max<int64_t>(x, 0), b = std::min<int64_t>(x2, int64_t(img.width) - 1);
    for (int64_t row = first + 1; row <= last; row++) {
        if ((colour >> 24) == 255 && a <= b)
            std::memcpy(row_of(img, row) + a, row_of(img, first) + a,
                        size_t(b - a + 1) * sizeof(uint32_t));
        else
            span(img, x, x2, row, colour);
    }
}

// No pixel twice: top and bottom rows whole, then the two sides between them.
static void rect_outline(Image& img, int64_t x, int64_t y, int64_t x2, int64_t y2,
                         uint32_t colour)
{
    span(img, x, x2, y, colour);
    if (y2 > y)
        span(img, x, x2, y2, colour);
    int64_t first = std::max<int64_t>(y + 1, 0);
    int64_t last = std::min<int64_t>(y2 - 1, int64_t(img.height) - 1);
    for (int64_t row = first; row <= last; row++) {
        plot(img, x, row, colour);
        if (x2 > x)
            plot(img, x2, row, colour);
    }
}

void img_rect(Image& img, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour,
              bool filled)
{
    if (w <= 0 || h <= 0)
        return;
    colour = img_solid_if_clear(colour);
    int64_t x2 = int64_t(x) + w - 1;
    int64_t y2 = int64_t(y) + h - 1;
    if (filled)
        rect_filled(img, x, x2, std::max<int64_t>(y, 0),
                    std::min<int64_t>(y2, int64_t(img.height) - 1), colour);
    else
        rect_outline(img, x, y, x2, y2, colour);
}

// Largest n >= 0 with n * n <= v (v >= 0).
static int64_t isqrt(int64_t v)
{
    int64_t n = int64_t(std::sqrt(double(v)));
    while (n > 0 && n * n > v)
        n--;
    while ((n + 1) * (n + 1) <= v)
        n++;
    return n;
}

static void circle_filled(Image& img, int64_t cx, int64_t cy, int64_t r, uint32_t colour)
{
    int64_t first = std::max(-r, -cy);
    int64_t last = std::min(r, int64_t(img.height) - 1 - cy);
    for (int64_t i = first; i <= last; i++) {
        int64_t n = isqrt(r * r - i * i);
        span(img, cx - n, cx + n, cy + i, colour);
    }
}

// The midpoint outline steps y = 0, 1, ... while y <= x, keeping x or taking x - 1 at
// each step. Its x at row y is also the largest x with x(x - 1) < r^2 - y^2 (for r >= 1,
// exact as long as the loop runs), so any stretch of y can be entered directly.
static int64_t midpoint_x(int64_t r, int64_t y)
{
    int64_t v = r * r - y * y;
    if (v <= 0)
        return 0;
    int64_t x = int64_t(std::sqrt(double(v))) + 1;
    while (x > 0 && x * (x - 1) >= v)
        x--;
    while ((x + 1) * x < v)
        x++;
    return x;
}

// The last y the midpoint loop visits: y - x grows with y, so a binary search finds it.
static int64_t midpoint_last_y(int64_t r)
{
    int64_t lo = 0, hi = r;
    while (lo < hi) {
        int64_t mid = lo + (hi - lo + 1) / 2;
        if (mid <= midpoint_x(r, mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

static void plot8(Image& img, int64_t cx, int64_t cy, int64_t x, int64_t y, uint32_t colour)
{
    plot(img, cx + x, cy + y, colour);
    plot(img, cx - x, cy + y, colour);
    plot(img, cx + x, cy - y, colour);
    plot(img, cx - x, cy - y, colour);
    plot(img, cx + y, cy + x, colour);
    plot(img, cx - y, cy + x, colour);
    plot(img, cx + y, cy - x, colour);
    plot(img, cx - y, cy - x, colour);
}

struct YRange {
    int64_t lo, hi;
};

// The y steps whose eight points can reach the image: the four at (cx +- x, cy +- y)
// need cy +- y to be a row, the four at (cx +- y, cy +- x) need cx +- y to be a column.
static int visible_steps(const Image& img, int64_t cx, int64_t cy, int64_t last_y,
                         YRange out[4])
{
    YRange all[4] = {{-cy, img.height - 1 - cy},
                     {cy - img.height + 1, cy},
                     {-cx, img.width - 1 - cx},
                     {cx - img.width + 1, cx}};
    int count = 0;
    for (YRange range : all) {
        range.lo = std::max<int64_t>(range.lo, 0);
        range.hi = std::min(range.hi, last_y);
        if (range.lo <= range.hi)
            out[count++] = range;
    }
    for (int i = 1; i < count; i++)
        for (int j = i; j > 0 && out[j].lo < out[j - 1].lo; j--)
            std::swap(out[j], out[j - 1]);
    int merged = 0;
    for (int i = 0; i < count; i++) {
        if (merged > 0 && out[i].lo <= out[merged - 1].hi + 1)
            out[merged - 1].hi = std::max(out[merged - 1].hi, out[i].hi);
        else
            out[merged++] = out[i];
    }
    return merged;
}

static void circle_outline(Image& img, int64_t cx, int64_t cy, int64_t r, uint32_t colour)
{
    if (r == 0) {
        plot8(img, cx, cy, 0, 0, colour);
        return;
    }
    YRange ranges[4];
    int count = visible_steps(img, cx, cy, midpoint_last_y(r), ranges);
    for (int i = 0; i < count; i++) {
        int64_t y = ranges[i].lo;
        int64_t x = midpoint_x(r, y);
        // The loop's decision value at (x, y), in closed form.
        int64_t d = (x * x - r * r) + y * y - x + 2 * y + 1;
        for (; y <= ranges[i].hi; ) {
            plot8(img, cx, cy, x, y, colour);
            y++;
            if (d < 0) {
                d += 2 * y + 1;
            } else {
                x--;
                d += 2 * (y - x) + 1;
            }
        }
    }
}

void img_circle(Image& img, int32_t cx, int32_t cy, int32_t r, uint32_t colour, bool filled)
{
    if (r < 0)
        return;
    colour = img_solid_if_clear(colour);
    if (filled)
        circle_filled(img, cx, cy, r, colour);
    else
        circle_outline(img, cx, cy, r, colour);
}

// One glyph at (x, y), each set bit an s x s block.
static void draw_glyph(Image& img, int64_t x, int64_t y, const uint8_t* glyph, int64_t s,
                       uint32_t colour)
{
    for (int column = 0; column < IMG_FONT_COLUMNS; column++) {
        for (int k = 0; k < IMG_FONT_ROWS; k++) {
            if (!(glyph[column] & (1u << k)))
                continue;
            int64_t left = x + column * s;
            int64_t top = y + k * s;
            if (s == 1) {
                plot(img, left, top, colour);
                continue;
            }
            int64_t first = std::max<int64_t>(top, 0);
            int64_t last = std::min<int64_t>(top + s - 1, int64_t(img.height) - 1);
            for (int64_t row = first; row <= last; row++)
                span(img, left, left + s - 1, row, colour);
        }
    }
}

int32_t img_text(Image& img, int32_t x, int32_t y, const char* text, uint32_t colour,
                 int32_t scale)
{
    if (!text)
        return x;
    colour = img_solid_if_clear(colour);
    int64_t s = scale < 1 ? 1 : scale;
    int64_t advance = IMG_FONT_ADVANCE * s;
    // Past INT32_MAX the pen only needs to stay there: nothing more can be drawn and the
    // result is held to the int32 range.
    const int64_t pen_limit = int64_t(INT32_MAX) + 1;
    int64_t pen = x;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        if (pen < img.width && pen + IMG_FONT_COLUMNS * s > 0)
            draw_glyph(img, pen, y, img_font_glyph(*p), s, colour);
        pen = std::min(pen + advance, pen_limit);
    }
    return int32_t(std::min<int64_t>(pen, INT32_MAX));
}
