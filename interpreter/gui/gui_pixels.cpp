// Flattening over a background and the icon box filter. Sums are 64-bit: a box may
// cover a whole large picture.
#include "gui/gui_pixels.h"

#include <cstddef>

// Two separate passes over 32-bit 0xAARRGGBB pixels: one composes an image in place over a solid
// colour and leaves it opaque, the other resamples it into a new buffer of the wanted size. For
// the resampling, box_span gives each target pixel its box of source rows and columns, and the box
// is averaged with colours weighted by alpha. The passes share no state.
void img_flatten_on_colour(Image& image, uint32_t back) {
    size_t count =
        size_t(image.width > 0 ? image.width : 0) * size_t(image.height > 0 ? image.height : 0);
    if (!image.pixels) return;
    for (size_t i = 0; i < count; ++i) {
        uint32_t p = image.pixels[i], a = p >> 24, out = 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8) {
            uint32_t s = (p >> shift) & 0xFF, b = (back >> shift) & 0xFF;
            // With s = 200, a = 128 and b = 100 this is (25600 + 12700) / 255 = 150. The sum never
            // passes 255 x 255, so 32 bits are enough.
            out |= ((s * a + b * (255 - a)) / 255) << shift;
        }
        image.pixels[i] = out;
    }
}

// Source rows (or columns) of target row i: floor(n x i / size) to floor((n + n x i) /
// size), at least one, never past n.
static void box_span(int32_t n, int32_t size, int32_t i, int32_t& from, int32_t& to) {
    // Shrinking 10 rows to 4 gives 0-2, 2-5, 5-7 and 7-10, without gap or overlap. Enlarging 2
    // rows to 4 makes the first span 0-0, which the next test widens to one row.
    from = int32_t(int64_t(n) * i / size);
    to = int32_t((int64_t(n) + int64_t(n) * i) / size);
    if (to <= from) to = from + 1;
    if (to > n) to = n;
    if (from >= n) from = n - 1;
}

std::vector<uint32_t> gui_icon_pixels(const Image& image, int32_t size, int32_t& width,
                                      int32_t& height) {
    width = size > 0 ? size : image.width;
    height = size > 0 ? size : image.height;
    std::vector<uint32_t> out;
    if (!image.pixels || image.width < 1 || image.height < 1 || width < 1 || height < 1) {
        width = height = 0;
        return out;
    }
    out.resize(size_t(width) * size_t(height));
    for (int32_t ty = 0; ty < height; ++ty) {
        int32_t y0, y1;
        box_span(image.height, height, ty, y0, y1);
        for (int32_t tx = 0; tx < width; ++tx) {
            int32_t x0, x1;
            box_span(image.width, width, tx, x0, x1);
            uint64_t sum_a = 0, sum_r = 0, sum_g = 0, sum_b = 0, count = 0;
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x = x0; x < x1; ++x) {
                    uint32_t p = image.pixels[size_t(y) * size_t(image.width) + size_t(x)];
                    uint64_t a = p >> 24;
                    sum_a += a;
                    sum_r += ((p >> 16) & 0xFF) * a;
                    sum_g += ((p >> 8) & 0xFF) * a;
                    sum_b += (p & 0xFF) * a;
                    ++count;
                }
            uint32_t pixel = 0;
            // A fully transparent box stays 0 and avoids dividing by sum_a = 0. Alpha is averaged
            // over the count but colour over sum_a: an opaque red of 200 beside a transparent
            // pixel gives alpha 127 and red still 200.
            if (sum_a > 0)
                pixel = uint32_t(sum_a / count) << 24 | uint32_t(sum_r / sum_a) << 16 |
                        uint32_t(sum_g / sum_a) << 8 | uint32_t(sum_b / sum_a);
            out[size_t(ty) * size_t(width) + size_t(tx)] = pixel;
        }
    }
    return out;
}
