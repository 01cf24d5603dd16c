// Flattening over a background and the icon box filter, against formulas written out
// per pixel in double precision where integer division must agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "gui/gui_pixels.h"

namespace {

TEST(GuiPixels, flatten_composes_each_channel_over_the_background) {
    Image img;
    ASSERT_EQ(img_create(img, 4, 1), 0);
    img.pixels[0] = 0x00FF0000;  // alpha 0: the background alone
    img.pixels[1] = 0xFF123456;  // opaque: unchanged
    // Alpha 0x80 is 128, so red becomes (255 * 128 + 32 * 127) / 255 = 143, with the fraction cut
    // off. The result is always opaque.
    img.pixels[2] = 0x80FF8000;
    // With alpha 1 the white adds less than one step to each channel: red is (255 + 32 * 254) /
    // 255 = 32, the background's own value.
    img.pixels[3] = 0x01FFFFFF;
    img_flatten_on_colour(img, 0x204060);
    EXPECT_EQ(img.pixels[0], 0xFF204060u);
    EXPECT_EQ(img.pixels[1], 0xFF123456u);
    uint32_t r = (0xFF * 128 + 0x20 * 127) / 255, g = (0x80 * 128 + 0x40 * 127) / 255,
             b = (0x00 * 128 + 0x60 * 127) / 255;
    EXPECT_EQ(img.pixels[2], 0xFF000000u | r << 16 | g << 8 | b);
    EXPECT_EQ(img.pixels[3], 0xFF000000u | ((255 + 0x20 * 254) / 255) << 16 |
                                 ((255 + 0x40 * 254) / 255) << 8 | ((255 + 0x60 * 254) / 255));
    img_free(img);
}

// The filter written directly from its definition.
uint32_t box_pixel(const Image& src, int size_w, int size_h, int tx, int ty) {
    auto span = [](int n, int size, int i, int& from, int& to) {
        // Target pixel i covers the source from n * i / size up to n * (i + 1) / size. Shrinking 7
        // to 3 gives the spans 0-2, 2-4 and 4-7, without gap or overlap. When enlarging, a span
        // can be empty, so it is widened to one pixel.
        from = int(int64_t(n) * i / size);
        to = int((int64_t(n) + int64_t(n) * i) / size);
        if (to < from + 1) to = from + 1;
        if (to > n) to = n;
        if (from > n - 1) from = n - 1;
    };
    int x0, x1, y0, y1;
    span(src.width, size_w, tx, x0, x1);
    span(src.height, size_h, ty, y0, y1);
    uint64_t a = 0, r = 0, g = 0, b = 0, n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            uint32_t p = src.pixels[y * src.width + x];
            uint64_t al = p >> 24;
            a += al;
            r += (p >> 16 & 0xFF) * al;
            g += (p >> 8 & 0xFF) * al;
            b += (p & 0xFF) * al;
            ++n;
        }
    // With no alpha in the box there is no colour to weigh, and the division by a below would be
    // by zero.
    if (a == 0) return 0;
    // Alpha is averaged over all n pixels, but colour is divided by the alpha sum, so clear pixels
    // thin the result without tinting it.
    return uint32_t(a / n) << 24 | uint32_t(r / a) << 16 | uint32_t(g / a) << 8 | uint32_t(b / a);
}

TEST(GuiPixels, icon_box_filter_weights_colour_by_alpha) {
    // The fixed seed gives the same pixels on every run.
    std::mt19937 rng(7);
    struct Shape {
        int w, h, size;
    } shapes[] = {{32, 32, 16}, {7, 5, 3}, {3, 3, 8}, {50, 20, 16}, {5, 9, 0}};
    for (const Shape& s : shapes) {
        Image img;
        ASSERT_EQ(img_create(img, s.w, s.h), 0);
        for (int i = 0; i < s.w * s.h; ++i) img.pixels[i] = rng();
        int32_t w = 0, h = 0;
        std::vector<uint32_t> px = gui_icon_pixels(img, s.size, w, h);
        // Size 0 keeps the source dimensions. Any other size gives a square, so 50 by 20 is
        // squeezed into 16 by 16.
        int want_w = s.size ? s.size : s.w, want_h = s.size ? s.size : s.h;
        ASSERT_EQ(w, want_w);
        ASSERT_EQ(h, want_h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(px[size_t(y * w + x)], box_pixel(img, w, h, x, y)) << x << "," << y;
        img_free(img);
    }
}

TEST(GuiPixels, transparent_box_gives_zero_and_colour_ignores_clear_pixels) {
    Image img;
    ASSERT_EQ(img_create(img, 2, 2), 0);
    img.pixels[0] = 0x00FFFFFF;
    img.pixels[1] = 0x00FFFFFF;
    img.pixels[2] = 0xFF0000FF;  // opaque blue beside a clear white one
    img.pixels[3] = 0x00FFFFFF;
    int32_t w, h;
    std::vector<uint32_t> px = gui_icon_pixels(img, 1, w, h);
    ASSERT_EQ(px.size(), 1u);
    EXPECT_EQ(px[0], 0x3F0000FFu);  // alpha 255/4, colour pure blue
    img.pixels[2] = 0x000000FF;
    EXPECT_EQ(gui_icon_pixels(img, 1, w, h)[0], 0u);
    Image empty;
    EXPECT_TRUE(gui_icon_pixels(empty, 16, w, h).empty());
    img_free(img);
}

}  // namespace
