// The software image primitives against oracles of their own: the blend formula in
// double precision, point sets defined geometrically (disks, rectangles, lines close to
// the ideal segment), a breadth-first flood fill, index formulas for the copies, and
// clipping checked as "the same drawing on a larger image, seen through a window".
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "gui/image.h"
#include "gui/img_blend.h"

namespace {

// An image the test owns.
struct Pic {
    Image img;
    Pic() = default;
    // The size is checked with EXPECT because the ASSERT macros return from the function, which a
    // constructor does not allow. Sizes must be positive, or there is no block to fill.
    Pic(int32_t w, int32_t h, uint32_t fill)
    {
        EXPECT_EQ(img_create(img, w, h), 0);
        std::fill_n(img.pixels, size_t(w) * size_t(h), fill);
    }
    // A copy would share the pixel block, and both destructors would then free it.
    Pic(const Pic&) = delete;
    Pic& operator=(const Pic&) = delete;
    // Also runs for a Pic left empty by a default constructor or a failed call, which img_free
    // accepts.
    ~Pic() { img_free(img); }
    // Rows follow each other without padding, so the index is y * width + x, computed in 64 bits.
    // There is no range check: the caller must stay inside the image.
    uint32_t& at(int64_t x, int64_t y) { return img.pixels[y * img.width + x]; }
    uint32_t at(int64_t x, int64_t y) const { return img.pixels[y * img.width + x]; }
    // Returns a copy, so a snapshot taken before a drawing call stays as it was.
    std::vector<uint32_t> all() const
    {
        return std::vector<uint32_t>(img.pixels, img.pixels + size_t(img.width) * img.height);
    }
};

uint32_t channel(uint32_t p, int shift)
{
    // Pixels are packed as alpha, red, green and blue from the top byte down: shift 24 gives
    // alpha, 16 red, 8 green and 0 blue.
    return (p >> shift) & 0xFF;
}

// The blend rule written from its definition, in doubles: s's colour with alpha sa over d.
uint32_t expected_over(uint32_t d, uint32_t s, uint32_t sa)
{
    // Alpha 0 must return d untouched, even when d is itself translucent. It also keeps oa below
    // from becoming 0, which would divide by zero.
    if (sa == 0)
        return d;
    if (sa == 255)
        return 0xFF000000u | (s & 0xFFFFFF);
    double da = channel(d, 24);
    double a = sa;
    uint32_t out;
    double ea, oa;
    // Over an opaque pixel the two weights add up to 255 and the result stays opaque. Half red
    // 0x80FF0000 on white has weights 128 and 127: red is 255, green and blue are 127 * 255 / 255
    // = 127, giving 0xFFFF7F7F.
    if (da == 255) {
        out = 0xFF000000u;
        ea = 255 - a;
        oa = 255;
    } else {
        // A translucent pixel counts only by its own alpha, so its weight shrinks to (255 - a) *
        // da / 255, rounded down. The new alpha is the sum of both weights, and the colours are
        // divided by that sum instead of 255.
        ea = std::floor((255 - a) * da / 255.0);
        oa = a + ea;
        out = uint32_t(oa) << 24;
    }
    for (int shift = 0; shift <= 16; shift += 8) {
        // Rounds down once, after the sum; rounding the two products separately could come out one
        // lower.
        double c = std::floor((channel(s, shift) * a + channel(d, shift) * ea) / oa);
        out |= uint32_t(c) << shift;
    }
    return out;
}

// Colour c applied `times` times over d, as a drawing colour (alpha 0 = opaque).
uint32_t drawn(uint32_t d, uint32_t c, int times)
{
    // Drawing colours treat alpha 0 as opaque, so 0x00FF0000 is solid red here, whereas
    // expected_over itself takes alpha 0 as no change.
    uint32_t sa = channel(c, 24) == 0 ? 255 : channel(c, 24);
    // Repeated blending is applied step by step because each step rounds down; a single blend with
    // a combined alpha could differ.
    for (int i = 0; i < times; i++)
        d = expected_over(d, c, sa);
    return d;
}

// A background with every pixel different and a spread of alphas, some opaque.
void fill_pattern(Pic& pic, std::mt19937& rng, bool opaque)
{
    for (int64_t i = 0; i < int64_t(pic.img.width) * pic.img.height; i++) {
        uint32_t p = rng();
        // Opaque backgrounds and mixed ones go through different branches of the blend rule, so
        // callers ask for both. With opaque set no second random number is drawn.
        if (opaque || (rng() & 1))
            p |= 0xFF000000u;
        pic.img.pixels[i] = p;
    }
}

// Values at the ends of the 32-bit range make sums such as x + w overflow in code that does not
// widen them first.
const int32_t FAR[] = {INT32_MIN, INT32_MIN + 1, -1000000, -1, 0, 1, 1000000,
                       INT32_MAX - 1, INT32_MAX};

int32_t pick(std::mt19937& rng, int32_t lo, int32_t hi, bool far_too)
{
    // About one call in five gives a far value, and only if the caller allows it. far_too is
    // tested first, so without it no extra random number is used.
    if (far_too && rng() % 5 == 0)
        return FAR[rng() % (sizeof FAR / sizeof FAR[0])];
    // Both ends are included. Standard libraries may turn the same generator output into different
    // numbers, so a failing round repeats only with the same library.
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
}

// ---- memory ----

TEST(ImgMemory, create_gives_opaque_black_and_free_leaves_the_empty_image)
{
    Image img;
    ASSERT_EQ(img_create(img, 7, 3), 0);
    EXPECT_EQ(img.width, 7);
    EXPECT_EQ(img.height, 3);
    // The 21 pixels are 7 * 3, read straight through the block because rows have no gaps.
    for (int i = 0; i < 21; i++)
        EXPECT_EQ(img.pixels[i], 0xFF000000u);
    img_free(img);
    EXPECT_EQ(img.pixels, nullptr);
    EXPECT_EQ(img.width, 0);
    EXPECT_EQ(img.height, 0);
    img_free(img);  // harmless on the empty image
    EXPECT_EQ(img.pixels, nullptr);
}

TEST(ImgMemory, impossible_sizes_fail_with_the_empty_image)
{
    struct Size {
        int32_t w, h;
    };
    // The product of two INT32_MIN sides is positive, so the sides have to be tested one by one.
    // Two INT32_MAX sides are valid numbers but ask for nearly 2^64 bytes.
    for (Size s : {Size{0, 5}, Size{5, 0}, Size{-1, 5}, Size{INT32_MIN, INT32_MIN},
                   Size{INT32_MAX, INT32_MAX}}) {
        Image img;
        // The image owns a block before the failing call, so the call has to let go of it and not
        // just return -1.
        ASSERT_EQ(img_create(img, 2, 2), 0);
        EXPECT_EQ(img_create(img, s.w, s.h), -1) << s.w << "x" << s.h;
        EXPECT_EQ(img.pixels, nullptr);
        EXPECT_EQ(img.width, 0);
        EXPECT_EQ(img.height, 0);
    }
}

TEST(ImgMemory, resize_keeps_the_top_left_and_adds_opaque_black)
{
    std::mt19937 rng(11);
    Pic pic(5, 4, 0);
    fill_pattern(pic, rng, false);
    std::vector<uint32_t> before = pic.all();
    // Narrower and taller at once: columns are cut while rows are added, so the row length changes
    // and copying the block in one piece would shear the picture.
    ASSERT_EQ(img_resize(pic.img, 3, 6), 0);
    ASSERT_EQ(pic.img.width, 3);
    ASSERT_EQ(pic.img.height, 6);
    // The snapshot still has rows of 5, so pixel (2, 3) must come from before[17]. Rows 4 and 5
    // did not exist and are opaque black.
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(pic.at(x, y), y < 4 ? before[y * 5 + x] : 0xFF000000u) << x << "," << y;
}

TEST(ImgMemory, resize_that_cannot_allocate_leaves_the_image_as_it_was)
{
    Pic pic(4, 4, 0x12345678u);
    // The address is kept to show that failed calls do not replace the block. This is the opposite
    // of img_create, which leaves the empty image on failure.
    uint32_t* block = pic.img.pixels;
    EXPECT_EQ(img_resize(pic.img, INT32_MAX, INT32_MAX), -1);
    EXPECT_EQ(img_resize(pic.img, 0, 4), -1);
    EXPECT_EQ(pic.img.pixels, block);
    EXPECT_EQ(pic.img.width, 4);
    EXPECT_EQ(pic.at(3, 3), 0x12345678u);
    // Asking for the present size succeeds and must keep the same block.
    EXPECT_EQ(img_resize(pic.img, 4, 4), 0);
    EXPECT_EQ(pic.img.pixels, block);
}

// ---- colour and blending ----

TEST(ImgBlend, division_by_255_is_exact_over_every_value_it_meets)
{
    // Goes past 255 * 255 = 65025, the largest product of two channels, up to everything 16 bits
    // can hold.
    for (uint32_t v = 0; v <= 65535; v++)
        ASSERT_EQ(img_div255(v), v / 255) << v;
    for (uint64_t v = 0; v <= 255 * 255; v++) {
        // Three values share one 64-bit word at bits 0, 16 and 32, and a carry from one into the
        // next would spoil it. For v = 255 the lanes hold 255, 64770 and 1785, which must become
        // 1, 254 and 7.
        uint64_t w = 255 * 255 - v, u = (v * 7) % (255 * 255 + 1);
        uint64_t lanes = u << 32 | v << 16 | w;
        ASSERT_EQ(img_div255_lanes(lanes), (u / 255) << 32 | (v / 255) << 16 | w / 255) << v;
    }
}

TEST(ImgBlend, over_an_opaque_pixel_matches_the_formula_for_every_channel_value)
{
    // One 256 x 256 image per alpha: red runs through every source value against every
    // destination value, green and blue through other pairings.
    Pic pic(256, 256, 0);
    // Alphas 0 and 255 are left out because they take the shortcuts of the rule; other tests cover
    // them.
    for (uint32_t sa = 1; sa <= 254; sa++) {
        // The image is written afresh for each alpha, since the blends of the round before have
        // changed it.
        for (uint32_t d = 0; d < 256; d++)
            for (uint32_t s = 0; s < 256; s++)
                pic.at(s, d) = 0xFF000000u | d << 16 | (255 - d) << 8 | (d ^ s);
        for (uint32_t d = 0; d < 256; d++) {
            for (uint32_t s = 0; s < 256; s++) {
                uint32_t colour = sa << 24 | s << 16 | s << 8 | (255 - s);
                // Must be read before the blend, which overwrites the pixel the formula needs.
                uint32_t old = pic.at(s, d);
                img_blend_pixel(pic.img, int32_t(s), int32_t(d), colour);
                ASSERT_EQ(pic.at(s, d), expected_over(old, colour, sa))
                    << "sa " << sa << " s " << s << " d " << d;
            }
        }
    }
}

TEST(ImgBlend, over_a_translucent_pixel_matches_the_formula_for_every_pair_of_alphas)
{
    std::mt19937 rng(5);
    Pic pic(1, 1, 0);
    for (uint32_t sa = 1; sa <= 254; sa++) {
        // With da = 0 the old pixel has no weight, so the result is the source colour with its own
        // alpha. 255 is left to the opaque test above.
        for (uint32_t da = 0; da <= 254; da++) {
            for (int k = 0; k < 3; k++) {
                uint32_t old = da << 24 | (rng() & 0xFFFFFF);
                uint32_t colour = sa << 24 | (rng() & 0xFFFFFF);
                pic.at(0, 0) = old;
                img_blend_pixel(pic.img, 0, 0, colour);
                ASSERT_EQ(pic.at(0, 0), expected_over(old, colour, sa))
                    << "sa " << sa << " da " << da;
            }
        }
    }
}

TEST(ImgBlend, plotted_colours_follow_the_alpha_zero_convention)
{
    // The first two cases must give the same pixel, because img_pset reads alpha 0 as opaque. The
    // last one has an empty background, where blending half red leaves exactly half red.
    struct Case {
        const char* what;
        uint32_t background, colour, expected;
    };
    const Case cases[] = {
        {"red given with alpha 0 draws opaque", 0xFF0000FFu, 0x00FF0000u, 0xFFFF0000u},
        {"red given with alpha 255 draws opaque", 0xFF0000FFu, 0xFFFF0000u, 0xFFFF0000u},
        {"half red on white", 0xFFFFFFFFu, 0x80FF0000u, 0xFFFF7F7Fu},
        {"half red on transparent black is stored", 0x00000000u, 0x80FF0000u, 0x80FF0000u},
    };
    for (const Case& c : cases) {
        Pic pic(2, 2, c.background);
        img_pset(pic.img, 1, 0, c.colour);
        EXPECT_EQ(pic.at(1, 0), c.expected) << c.what;
        // The neighbour is checked as well, so a write to the wrong column shows.
        EXPECT_EQ(pic.at(0, 0), c.background) << c.what;
    }
}

TEST(ImgBlend, blend_pixel_takes_the_colour_as_given_and_alpha_zero_changes_nothing)
{
    for (uint32_t background : {0x00000000u, 0x40102030u, 0xFF102030u}) {
        Pic pic(1, 1, background);
        // The same colour that img_pset draws as solid red changes nothing here: img_blend_pixel
        // takes alpha 0 literally, over transparent, translucent and opaque backgrounds.
        img_blend_pixel(pic.img, 0, 0, 0x00FF0000u);
        EXPECT_EQ(pic.at(0, 0), background);
    }
}

TEST(ImgBlend, points_outside_are_ignored_at_every_edge)
{
    Pic pic(3, 2, 0xFF000000u);
    // 3 is the first column past the right edge. Without the check, x = 3 in row 0 would be index
    // 3, which is pixel (0, 1), so the mistake would be visible inside the image.
    const int32_t xs[] = {INT32_MIN, -1, 3, INT32_MAX};
    const int32_t ys[] = {INT32_MIN, -1, 2, INT32_MAX};
    for (int32_t x : xs)
        for (int32_t y : {0, 1})
            img_pset(pic.img, x, y, 0xFFFFFFFFu);
    for (int32_t y : ys)
        for (int32_t x : {0, 1, 2})
            img_blend_pixel(pic.img, x, y, 0xFFFFFFFFu);
    EXPECT_EQ(pic.all(), std::vector<uint32_t>(6, 0xFF000000u));
}

TEST(ImgBlend, fill_stores_opaque_colours_and_blends_translucent_ones)
{
    std::mt19937 rng(3);
    // The first two colours have alpha 0 and are stored as opaque black and opaque 0x123456; the
    // last two are blended with each pixel's old value.
    for (uint32_t colour : {0x00000000u, 0x00123456u, 0xFF654321u, 0x7F102030u, 0x01FFFFFFu}) {
        Pic pic(9, 5, 0);
        fill_pattern(pic, rng, false);
        std::vector<uint32_t> before = pic.all();
        img_fill(pic.img, colour);
        for (size_t i = 0; i < before.size(); i++)
            ASSERT_EQ(pic.img.pixels[i], drawn(before[i], colour, 1)) << std::hex << colour;
    }
}

// ---- spans and rectangles ----

// How often a rectangle covers a pixel: once inside the filled box or on the outline.
int rect_cover(int64_t px, int64_t py, int64_t x, int64_t y, int64_t w, int64_t h, bool filled)
{
    // An empty or negative size covers nothing, and the corner formula below would not hold for
    // it.
    if (w <= 0 || h <= 0)
        return 0;
    // Computed in 64 bits, because x = INT32_MAX with w = 40 would overflow 32.
    int64_t x2 = x + w - 1, y2 = y + h - 1;
    bool inside = px >= x && px <= x2 && py >= y && py <= y2;
    if (filled || !inside)
        return inside ? 1 : 0;
    // A corner lies on two edges but still counts once, so an outline that draws its corners with
    // both edges fails.
    return (px == x || px == x2 || py == y || py == y2) ? 1 : 0;
}

TEST(ImgRect, covers_its_pixels_exactly_once_wherever_it_lies)
{
    std::mt19937 rng(21);
    const uint32_t colour = 0x90C08040u;  // translucent: a pixel drawn twice would show
    for (int round = 0; round < 3000; round++) {
        Pic pic(16, 12, 0);
        // Alternates opaque and mixed backgrounds, so both branches of the blend rule meet the
        // clipping.
        fill_pattern(pic, rng, round % 2 == 0);
        std::vector<uint32_t> before = pic.all();
        int32_t x = pick(rng, -20, 30, true), y = pick(rng, -20, 30, true);
        // Sizes from -2 include empty and negative ones, and far sizes make the rectangle reach
        // well past the image.
        int32_t w = pick(rng, -2, 40, true), h = pick(rng, -2, 40, true);
        bool filled = rng() & 1;
        img_rect(pic.img, x, y, w, h, colour, filled);
        for (int py = 0; py < 12; py++)
            for (int px = 0; px < 16; px++)
                ASSERT_EQ(pic.at(px, py),
                          drawn(before[py * 16 + px], colour, rect_cover(px, py, x, y, w, h, filled)))
                    << "rect " << x << "," << y << " " << w << "x" << h << " filled " << filled
                    << " at " << px << "," << py;
    }
}

TEST(ImgRect, single_row_and_single_column_are_drawn_once)
{
    // Half red on white gives 0xFFFF7F7F after one blend and 0xFFFF3F3F after two, so an outline
    // whose opposite edges fall together is caught if it draws both.
    const uint32_t colour = 0x80FF0000u;
    for (bool filled : {false, true}) {
        Pic row(6, 3, 0xFFFFFFFFu), column(6, 3, 0xFFFFFFFFu);
        // With a height of 1 the top and bottom edges are the same row; with a width of 1, as in
        // the next call, the left and right edges are the same column.
        img_rect(row.img, 1, 1, 4, 1, colour, filled);
        img_rect(column.img, 2, 0, 1, 3, colour, filled);
        EXPECT_EQ(row.at(1, 1), 0xFFFF7F7Fu);
        EXPECT_EQ(row.at(4, 1), 0xFFFF7F7Fu);
        EXPECT_EQ(row.at(5, 1), 0xFFFFFFFFu);
        for (int y = 0; y < 3; y++)
            EXPECT_EQ(column.at(2, y), 0xFFFF7F7Fu) << y;
    }
}

TEST(ImgSpan, hline_takes_its_ends_in_either_order_and_clips_them)
{
    struct Case {
        int32_t x1, x2, y;
        int first, last;  // covered columns, first > last for none
    };
    // On a row of 8 the span 6..20 is cut to 6..7, and the two 32-bit ends given backwards cover
    // 0..7. Spans that miss the image on a side, or lie on a row outside it, expect nothing.
    const Case cases[] = {
        {2, 5, 1, 2, 5},          {5, 2, 1, 2, 5},        {-3, 3, 0, 0, 3},
        {6, 20, 2, 6, 7},         {INT32_MAX, INT32_MIN, 1, 0, 7},
        {-5, -1, 1, 1, 0},        {8, INT32_MAX, 1, 1, 0},
        {0, 7, -1, 1, 0},         {0, 7, 3, 1, 0},         {4, 4, INT32_MIN, 1, 0},
    };
    for (const Case& c : cases) {
        Pic pic(8, 3, 0xFF000000u);
        // Alpha 0 in the colour means opaque white here, so covered pixels end at 0xFFFFFFFF.
        img_hline(pic.img, c.x1, c.x2, c.y, 0x00FFFFFFu);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 8; x++) {
                bool on = y == c.y && x >= c.first && x <= c.last;
                EXPECT_EQ(pic.at(x, y), on ? 0xFFFFFFFFu : 0xFF000000u)
                    << c.x1 << ".." << c.x2 << " row " << c.y << " at " << x << "," << y;
            }
    }
}

// ---- lines ----

struct Point {
    // 64 bits, so that differences and products of far coordinates can be formed without overflow.
    int64_t x, y;
};

// The pixels a line drew, read back from an image cleared to black and drawn in white.
std::vector<Point> white_pixels(const Pic& pic)
{
    std::vector<Point> points;
    // Points come out row by row and from left to right, not in drawing order. The expected lists
    // of the far end point test are written in this order.
    for (int64_t y = 0; y < pic.img.height; y++)
        for (int64_t x = 0; x < pic.img.width; x++)
            if (pic.at(x, y) == 0xFFFFFFFFu)
                points.push_back({x, y});
    return points;
}

TEST(ImgLine, draws_one_pixel_per_step_along_the_major_axis_close_to_the_segment)
{
    std::mt19937 rng(8);
    for (int round = 0; round < 4000; round++) {
        int64_t x0 = rng() % 40, y0 = rng() % 40, x1 = rng() % 40, y1 = rng() % 40;
        // Horizontal and vertical lines are forced now and then, as random ends rarely give them.
        // When both apply the line is a single point.
        if (round % 7 == 0)
            y1 = y0;  // horizontal
        if (round % 11 == 0)
            x1 = x0;  // vertical
        Pic pic(40, 40, 0xFF000000u);
        img_line(pic.img, int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1), 0xFFFFFF);
        std::vector<Point> points = white_pixels(pic);
        int64_t dx = x1 - x0, dy = y1 - y0;
        bool x_major = std::llabs(dx) >= std::llabs(dy);
        int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
        // A line from (0, 0) to (5, 2) has 6 pixels. Fewer would mean a gap, more a step drawn
        // with two pixels.
        ASSERT_EQ(int64_t(points.size()), steps + 1) << x0 << "," << y0 << " " << x1 << "," << y1;
        EXPECT_EQ(pic.at(x0, y0), 0xFFFFFFFFu);
        EXPECT_EQ(pic.at(x1, y1), 0xFFFFFFFFu);
        std::vector<int> per_step(size_t(steps + 1), 0);
        for (Point p : points) {
            // major counts steps from the start along the longer axis and minor is the distance
            // travelled on the other; both are signed by the direction of the line.
            int64_t major = x_major ? p.x - x0 : p.y - y0;
            int64_t minor = x_major ? p.y - y0 : p.x - x0;
            int64_t dmajor = x_major ? dx : dy, dminor = x_major ? dy : dx;
            // Must hold before major is used as an index into per_step, so it ends the test on
            // failure.
            ASSERT_LE(std::llabs(major), steps);
            per_step[size_t(std::llabs(major))]++;
            if (dmajor != 0) {  // within half a pixel of the ideal minor coordinate
                // The ideal minor is major * dminor / dmajor; multiplying by 2 * dmajor keeps the
                // comparison in integers. For a slope of 1/3 at step 2, minor 1 gives 2 * |3 - 2|
                // = 2, within 3, but minor 0 gives 4 and fails.
                EXPECT_LE(2 * std::llabs(minor * dmajor - major * dminor), std::llabs(dmajor))
                    << x0 << "," << y0 << " " << x1 << "," << y1 << " at " << p.x << "," << p.y;
            }
        }
        // With the right total this shows that no step is missed and none has two pixels.
        EXPECT_EQ(per_step, std::vector<int>(size_t(steps + 1), 1));
    }
}

TEST(ImgLine, clipped_line_is_the_unclipped_one_seen_through_the_image)
{
    std::mt19937 rng(9);
    // Ends from -30 to 70 move to 20 to 120, inside the 140 x 130 image, so the large drawing
    // needs no clipping at all.
    const int64_t margin = 50;
    // Translucent, so a pixel blended twice at the clipped edge differs from the large drawing.
    const uint32_t colour = 0x7040C0FFu;
    for (int round = 0; round < 3000; round++) {
        int32_t x0 = pick(rng, -30, 70, false), y0 = pick(rng, -30, 60, false);
        int32_t x1 = pick(rng, -30, 70, false), y1 = pick(rng, -30, 60, false);
        Pic small(40, 30, 0), big(140, 130, 0);
        fill_pattern(small, rng, round % 2 == 0);
        // The large image gets the same background under the window, since blended results depend
        // on it.
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 40; x++)
                big.at(x + margin, y + margin) = small.at(x, y);
        // Clipping may skip pixels but must not change how the rest are rounded. Cutting the ends
        // to the image and starting a new line there would shift some of them.
        img_line(small.img, x0, y0, x1, y1, colour);
        img_line(big.img, int32_t(x0 + margin), int32_t(y0 + margin), int32_t(x1 + margin),
                 int32_t(y1 + margin), colour);
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 40; x++)
                ASSERT_EQ(small.at(x, y), big.at(x + margin, y + margin))
                    << x0 << "," << y0 << " " << x1 << "," << y1 << " at " << x << "," << y;
    }
}

TEST(ImgLine, a_point_to_itself_is_one_blend)
{
    Pic pic(3, 3, 0xFFFFFFFFu);
    // A line without length still draws its point, once: a second blend would darken green and
    // blue further.
    img_line(pic.img, 1, 1, 1, 1, 0x80FF0000u);
    EXPECT_EQ(pic.at(1, 1), 0xFFFF7F7Fu);
    EXPECT_EQ(pic.at(0, 0), 0xFFFFFFFFu);
}

TEST(ImgLine, stops_after_100001_pixels_counting_those_outside)
{
    // From x = -100000 the 100,001st pixel is x = 0; one column further left it is -1.
    Pic reaches(4, 1, 0xFF000000u), stops(4, 1, 0xFF000000u);
    // From -100000 to 0 inclusive are 100001 pixels, so just the first column of the image is
    // reached. The second line uses up its allowance at x = -1.
    img_line(reaches.img, -100000, 0, 3, 0, 0xFFFFFF);
    img_line(stops.img, -100001, 0, 3, 0, 0xFFFFFF);
    EXPECT_EQ(reaches.all(),
              (std::vector<uint32_t>{0xFFFFFFFFu, 0xFF000000u, 0xFF000000u, 0xFF000000u}));
    EXPECT_EQ(stops.all(), std::vector<uint32_t>(4, 0xFF000000u));
}

// The limit of 100001 pixels explains the empty lists: those lines start so far out that they stop
// before the image. Lines that start inside show their first pixels, although the differences of
// their ends need up to 33 bits.
TEST(ImgLine, far_end_points_neither_overflow_nor_run_long)
{
    struct Case {
        int32_t x0, y0, x1, y1;
        std::vector<Point> expected;
    };
    // With slope 1/3 the ideal rows for x = 0 to 4 are 0, 0.33, 0.67, 1 and 1.33, hence 0, 0, 1,
    // 1, 1. With slope -1/2, x = 1 falls on 2.5 exactly, and the tie is expected to go to row 2.
    const Case cases[] = {
        {INT32_MIN, 2, INT32_MAX, 2, {}},
        {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, {}},
        {2, INT32_MIN, 2, INT32_MAX, {}},
        {1, 2, INT32_MAX, 2, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {1, 1, INT32_MAX, INT32_MAX, {{1, 1}, {2, 2}, {3, 3}}},
        {3, 3, INT32_MIN, INT32_MIN, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        // Steps worked out with exact integers elsewhere; slopes of 1/3 and -1/2.
        {0, 0, INT32_MAX, INT32_MAX / 3, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
        {0, 3, INT32_MAX - 1, 3 - (INT32_MAX - 1) / 2, {{3, 1}, {4, 1}, {1, 2}, {2, 2}, {0, 3}}},
    };
    for (const Case& c : cases) {
        Pic pic(5, 4, 0xFF000000u);
        img_line(pic.img, c.x0, c.y0, c.x1, c.y1, 0xFFFFFF);
        std::vector<Point> points = white_pixels(pic);
        // The lengths must agree before the loop below indexes both lists.
        ASSERT_EQ(points.size(), c.expected.size()) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        for (size_t i = 0; i < points.size(); i++) {
            EXPECT_EQ(points[i].x, c.expected[i].x);
            EXPECT_EQ(points[i].y, c.expected[i].y);
        }
    }
}

// ---- circles ----

// The outline loop as plain 64-bit steps, each point plotted with img_pset: the slow
// reference for the fast outline, which only visits the steps that reach the image.
void reference_outline(Image& img, int64_t cx, int64_t cy, int64_t r, uint32_t colour)
{
    auto put = [&](int64_t x, int64_t y) {
        // img_pset takes 32-bit coordinates, and a point outside that range would wrap when cast
        // and might land in the image.
        if (x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX)
            img_pset(img, int32_t(x), int32_t(y), colour);
    };
    // d tells whether the circle calls for a step inwards. For r = 3 it runs -2, 1, 2 and the
    // points (x, y) visited are (3, 0), (3, 1) and (2, 2); then y passes x and the eighth is done.
    int64_t x = r, y = 0, d = 1 - r;
    while (y <= x) {
        // Eight mirror images of one point. At y = 0 and where x equals y they coincide in pairs,
        // so those pixels are blended twice, and the fast outline must repeat that to match.
        put(cx + x, cy + y);
        put(cx - x, cy + y);
        put(cx + x, cy - y);
        put(cx - x, cy - y);
        put(cx + y, cy + x);
        put(cx - y, cy + x);
        put(cx + y, cy - x);
        put(cx - y, cy - x);
        y++;
        // Uses the y just raised. Negative d means the midpoint is still inside the circle, so x
        // stays; otherwise x moves in by one and d must take that into account.
        if (d < 0) {
            d += 2 * y + 1;
        } else {
            x--;
            d += 2 * (y - x) + 1;
        }
    }
}

void expect_outline_like_reference(int32_t w, int32_t h, int32_t cx, int32_t cy, int32_t r,
                                   std::mt19937& rng)
{
    // Translucent, so the comparison also covers how many times a pixel is drawn, not just which
    // pixels are.
    const uint32_t colour = 0x6040FF80u;
    Pic fast(w, h, 0), slow(w, h, 0);
    fill_pattern(fast, rng, rng() & 1);
    // The reference starts from the same pixels; a second call of fill_pattern would give others.
    std::memcpy(slow.img.pixels, fast.img.pixels, size_t(w) * h * 4);
    img_circle(fast.img, cx, cy, r, colour, false);
    reference_outline(slow.img, cx, cy, r, colour);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            ASSERT_EQ(fast.at(x, y), slow.at(x, y))
                << "centre " << cx << "," << cy << " r " << r << " at " << x << "," << y;
}

TEST(ImgCircle, outline_matches_the_slow_reference_on_small_random_cases)
{
    std::mt19937 rng(13);
    // The radius starts at 0 and goes beyond the image size, so circles inside, across and around
    // the image all can occur. The order in which the arguments draw from rng is up to the
    // compiler.
    for (int round = 0; round < 3000; round++)
        expect_outline_like_reference(24, 20, pick(rng, -30, 50, false), pick(rng, -30, 50, false),
                                      pick(rng, 0, 60, false), rng);
}

TEST(ImgCircle, outline_matches_the_slow_reference_where_big_circles_cross_the_image)
{
    std::mt19937 rng(14);
    for (int round = 0; round < 60; round++) {
        int32_t r = pick(rng, 100, 4000, false);
        // A point of the circle near the image, at a random angle, then the centre from it.
        double angle = std::uniform_real_distribution<double>(0, 6.2832)(rng);
        // Works back from a point near the middle of the 30 x 24 image. With angle 0 and r = 100
        // the centre is (-85, 12), and the rightmost point of the circle falls on (15, 12).
        int32_t cx = int32_t(15 - std::lround(r * std::cos(angle)));
        int32_t cy = int32_t(12 - std::lround(r * std::sin(angle)));
        expect_outline_like_reference(30, 24, cx, cy, r, rng);
    }
}

TEST(ImgCircle, radius_100000_outline_matches_the_reference_on_every_part_of_the_circle)
{
    std::mt19937 rng(15);
    const int32_t r = 100000;
    const int32_t d = 70711;  // about r / sqrt(2): where the eighths meet
    struct Centre {
        int32_t cx, cy;
    };
    // The centres put a chosen point of the circle near (10, 10): the four ends of its axes first,
    // then three of its diagonals, where the roles of x and y swap.
    for (Centre c : {Centre{10 - r, 10}, Centre{10 + r, 10}, Centre{10, 10 - r},
                     Centre{10, 10 + r}, Centre{10 - d, 10 - d}, Centre{10 + d, 10 + d},
                     Centre{10 - d, 10 + d}})
        expect_outline_like_reference(24, 24, c.cx, c.cy, r, rng);
}

TEST(ImgCircle, filled_covers_the_disk_once)
{
    std::mt19937 rng(16);
    const uint32_t colour = 0x80FF2040u;
    for (int round = 0; round < 3000; round++) {
        int32_t cx = pick(rng, -30, 50, true), cy = pick(rng, -30, 50, true);
        // Negative radii are included and must draw nothing. Far radii come only in every tenth
        // round, as they mostly cover the image or miss it.
        int32_t r = pick(rng, -2, 60, round % 10 == 0);
        Pic pic(24, 20, 0);
        fill_pattern(pic, rng, round % 2 == 0);
        std::vector<uint32_t> before = pic.all();
        img_circle(pic.img, cx, cy, r, colour, true);
        for (int64_t y = 0; y < 20; y++)
            for (int64_t x = 0; x < 24; x++) {
                // In doubles: (x - cx)^2 + (y - cy)^2 can exceed int64 for far centres.
                long double ddx = x - cx, ddy = y - cy, rr = r;
                // The test for r >= 0 is needed because squaring hides the sign: r = -2 would
                // otherwise pass as a disk of radius 2. Points exactly on the rim belong to the
                // disk.
                bool in = r >= 0 && ddx * ddx + ddy * ddy <= rr * rr;
                ASSERT_EQ(pic.at(x, y), drawn(before[y * 24 + x], colour, in ? 1 : 0))
                    << "centre " << cx << "," << cy << " r " << r << " at " << x << "," << y;
            }
    }
}

TEST(ImgCircle, radius_zero_plots_the_centre_eight_times_as_outline_and_once_filled)
{
    Pic outline(3, 3, 0xFFFFFFFFu), filled(3, 3, 0xFFFFFFFFu);
    // Alpha 32 over white leaves 223 in each channel after one blend and 195 after two, so the
    // number of blends can be told from the result.
    img_circle(outline.img, 1, 1, 0, 0x20000000u, false);
    img_circle(filled.img, 1, 1, 0, 0x20000000u, true);
    // With r = 0 the eight mirror images all fall on the centre. This is the outcome of the
    // outline steps, and the filled disk does not share it.
    EXPECT_EQ(outline.at(1, 1), drawn(0xFFFFFFFFu, 0x20000000u, 8));
    EXPECT_EQ(filled.at(1, 1), drawn(0xFFFFFFFFu, 0x20000000u, 1));
    EXPECT_EQ(outline.at(0, 1), 0xFFFFFFFFu);
    // Negative radii draw nothing in either mode; the check below still expects the single blend
    // from before.
    img_circle(filled.img, 1, 1, -1, 0xFF0000, true);
    img_circle(filled.img, 1, 1, INT32_MIN, 0xFF0000, false);
    EXPECT_EQ(filled.at(1, 1), drawn(0xFFFFFFFFu, 0x20000000u, 1));
}

TEST(ImgCircle, largest_radius_finishes_and_stays_on_the_circle)
{
    const int64_t r = INT32_MAX;
    Pic filled(8, 8, 0xFF000000u);
    img_circle(filled.img, 3, 3, INT32_MAX, 0xFFFFFF, true);
    // The image lies wholly within the disk, so each pixel must be filled, although the squared
    // radius is about 4.6e18.
    EXPECT_EQ(filled.all(), std::vector<uint32_t>(64, 0xFFFFFFFFu));

    // The rightmost point of a circle centred far to the left lands at (4, 4).
    Pic outline(8, 8, 0xFF000000u);
    // 4 - 2147483647 = -2147483643 still fits 32 bits, so the rightmost point can be placed
    // exactly on column 4.
    int32_t cx = int32_t(4 - r), cy = 4;
    img_circle(outline.img, cx, cy, INT32_MAX, 0xFFFFFF, false);
    std::vector<Point> points = white_pixels(outline);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(outline.at(4, 4), 0xFFFFFFFFu);
    for (Point p : points) {
        long double dx = p.x - cx, dy = p.y - cy;
        // One pixel of distance is the allowance for rounding. The squares are near 4.6e18, so
        // long double is used where the platform gives it more precision than double.
        EXPECT_LE(std::fabs(std::sqrt(dx * dx + dy * dy) - (long double)r), 1.0L)
            << p.x << "," << p.y;
    }
    // Every row of the image is crossed by the near-vertical arc exactly once.
    for (int y = 0; y < 8; y++) {
        int count = 0;
        for (int x = 0; x < 8; x++)
            count += outline.at(x, y) == 0xFFFFFFFFu;
        EXPECT_EQ(count, 1) << y;
    }
}

// ---- text ----

// A glyph as art: one line per row, '#' for a set pixel.
std::vector<std::string> art(const Pic& pic, int x0, int y0, int w, int h)
{
    std::vector<std::string> rows;
    for (int y = y0; y < y0 + h; y++) {
        std::string row;
        for (int x = x0; x < x0 + w; x++)
            row += pic.at(x, y) == 0xFFFFFFFFu ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(ImgText, glyphs_are_columns_with_the_top_row_in_bit_0)
{
    Pic pic(13, 8, 0xFF000000u);
    // The result is the x where the next character would go: 1 + 2 * 6 = 13. Each glyph is five
    // columns wide and followed by one blank column.
    EXPECT_EQ(img_text(pic.img, 1, 1, "A7", 0xFFFFFF, 1), 13);
    EXPECT_EQ(art(pic, 0, 0, 13, 8), (std::vector<std::string>{
                                         ".............",
                                         "..###..#####.",
                                         ".#...#.....#.",
                                         ".#...#....#..",
                                         ".#...#...#...",
                                         ".#####..#....",
                                         ".#...#..#....",
                                         ".#...#..#....",
                                     }));
}

TEST(ImgText, bytes_outside_printable_ascii_draw_a_question_mark_each)
{
    Pic accented(40, 8, 0xFF000000u), asked(40, 8, 0xFF000000u);
    // Bytes are drawn one by one, so the two bytes of a UTF-8 letter give two question marks and
    // the newline does not start a new row. Four bytes move the pen by 24, from 2 to 26.
    EXPECT_EQ(img_text(accented.img, 2, 0, "\xC3\xA9\n\x01", 0xFFFFFF, 1), 2 + 6 * 4);
    EXPECT_EQ(img_text(asked.img, 2, 0, "????", 0xFFFFFF, 1), 2 + 6 * 4);
    EXPECT_EQ(accented.all(), asked.all());
    Pic ring(6, 7, 0xFF000000u);
    // Byte 0x7F is not treated like the others: it has a glyph of its own, a small ring.
    img_text(ring.img, 0, 0, "\x7F", 0xFFFFFF, 1);
    EXPECT_EQ(art(ring, 0, 0, 5, 4), (std::vector<std::string>{".##..", "#..#.", "#..#.", ".##.."}));
}

TEST(ImgText, scaled_text_is_the_plain_text_with_blocks_for_pixels)
{
    for (int32_t scale : {2, 3, 5}) {
        Pic plain(30, 8, 0xFF000000u), big(30 * scale, 8 * scale, 0xFF000000u);
        EXPECT_EQ(img_text(plain.img, 0, 0, "Hi5%", 0xFFFFFF, 1), 24);
        EXPECT_EQ(img_text(big.img, 0, 0, "Hi5%", 0xFFFFFF, scale), 24 * scale);
        // Dividing by the scale maps each block back to one pixel of the plain text, so blocks
        // must be full and must not overlap.
        for (int y = 0; y < 8 * scale; y++)
            for (int x = 0; x < 30 * scale; x++)
                ASSERT_EQ(big.at(x, y), plain.at(x / scale, y / scale)) << scale << " " << x << "," << y;
    }
    // Scales below 1 act as 1, also for the advance: 1 + 2 * 6 = 13. INT32_MIN matters because it
    // cannot be negated in 32 bits.
    for (int32_t scale : {0, -7, INT32_MIN}) {
        Pic one(30, 8, 0xFF000000u), odd(30, 8, 0xFF000000u);
        img_text(one.img, 1, 0, "Qz", 0xFFFFFF, 1);
        EXPECT_EQ(img_text(odd.img, 1, 0, "Qz", 0xFFFFFF, scale), 13);
        EXPECT_EQ(one.all(), odd.all());
    }
}

TEST(ImgText, clipped_text_is_the_unclipped_text_seen_through_the_image)
{
    std::mt19937 rng(17);
    const int64_t margin = 80;
    const uint32_t colour = 0x80FFFF00u;
    for (int round = 0; round < 500; round++) {
        int32_t x = pick(rng, -60, 40, false), y = pick(rng, -30, 20, false);
        int32_t scale = pick(rng, 1, 4, false);
        // The small image is the window starting at (80, 80) of the large one. Text starts there
        // at 20 or more from the left and 50 or more from the top, so cuts at those edges happen
        // only in the small image.
        Pic small(30, 12, 0xFF102030u), big(30 + 2 * margin, 12 + 2 * margin, 0xFF102030u);
        img_text(small.img, x, y, "W@g|", colour, scale);
        img_text(big.img, int32_t(x + margin), int32_t(y + margin), "W@g|", colour, scale);
        for (int py = 0; py < 12; py++)
            for (int px = 0; px < 30; px++)
                ASSERT_EQ(small.at(px, py), big.at(px + margin, py + margin))
                    << x << "," << y << " scale " << scale << " at " << px << "," << py;
    }
}

TEST(ImgText, far_positions_and_huge_scales_finish_and_hold_the_result_in_range)
{
    Pic pic(8, 8, 0xFF000000u);
    // The pen would end at INT32_MAX - 3 + 9 * 6, so the result is held at INT32_MAX instead of
    // wrapping to a negative number.
    EXPECT_EQ(img_text(pic.img, INT32_MAX - 3, 0, "long text", 0xFFFFFF, 1), INT32_MAX);
    // Nothing is visible, yet the pen still moves by 12.
    EXPECT_EQ(img_text(pic.img, INT32_MIN, INT32_MIN, "ab", 0xFFFFFF, 1), INT32_MIN + 12);
    EXPECT_EQ(img_text(pic.img, 0, INT32_MAX, "ab", 0xFFFFFF, INT32_MAX), INT32_MAX);
    // Checked before the next text, which is meant to cover the image.
    EXPECT_EQ(pic.all(), std::vector<uint32_t>(64, 0xFF000000u));
    // 'T' has its top-left bit set: one block of the largest scale covers the image.
    EXPECT_EQ(img_text(pic.img, 0, 0, "T", 0xFFFFFF, INT32_MAX), INT32_MAX);
    EXPECT_EQ(pic.all(), std::vector<uint32_t>(64, 0xFFFFFFFFu));
}

// ---- blits ----

void fill_sprite(Pic& pic, std::mt19937& rng)
{
    for (int64_t i = 0; i < int64_t(pic.img.width) * pic.img.height; i++) {
        // Colour bits are random even where the alpha ends up 0, so code that lets a transparent
        // pixel leak its colour is noticed.
        uint32_t p = rng() & 0xFFFFFF;
        // About half the pixels become opaque and a quarter transparent, the two cases a blit can
        // shortcut. The rest take a random alpha, which may also be 0 or 255.
        switch (rng() % 4) {
        case 0: break;  // transparent
        case 1: p |= 0xFF000000u; break;
        case 2: p |= 0xFF000000u; break;
        default: p |= (rng() % 256) << 24; break;
        }
        pic.img.pixels[i] = p;
    }
}

TEST(ImgBlit, each_visible_pixel_follows_the_formula_with_the_source_alpha_and_opacity)
{
    std::mt19937 rng(19);
    // Opacity 0 and below must draw nothing, and 255 and above must act like a plain blit. The
    // values between scale the alpha of the source.
    const int32_t opacities[] = {INT32_MIN, -5, 0, 1, 77, 128, 254, 255, 300, INT32_MAX};
    for (int round = 0; round < 4000; round++) {
        Pic dst(20, 14, 0), src(rng() % 12 + 1, rng() % 12 + 1, 0);
        fill_pattern(dst, rng, round % 2 == 0);
        fill_sprite(src, rng);
        std::vector<uint32_t> before = dst.all();
        // Positions from -14 let the sprite hang over or miss the left and top edges, and far ones
        // make x plus its width overflow in 32 bits.
        int32_t x = pick(rng, -14, 22, true), y = pick(rng, -14, 16, true);
        int32_t opacity = round % 3 == 0 ? 255 : opacities[rng() % 10];
        if (round % 3 == 0)
            img_blit(dst.img, src.img, x, y);
        else
            img_blit_alpha(dst.img, src.img, x, y, opacity);
        for (int64_t py = 0; py < 14; py++)
            for (int64_t px = 0; px < 20; px++) {
                uint32_t expected = before[py * 20 + px];
                // The position in the sprite, taken in 64 bits because x may be INT32_MIN.
                int64_t sx = px - x, sy = py - y;
                if (opacity > 0 && sx >= 0 && sy >= 0 && sx < src.img.width && sy < src.img.height) {
                    uint32_t p = src.at(sx, sy), pa = p >> 24;
                    // The scaled alpha is rounded down before blending: opacity 77 on alpha 200
                    // gives 15400 / 255 = 60. From 255 on the alpha is used as it is.
                    uint32_t a = opacity >= 255 ? pa : uint32_t(std::floor(opacity * pa / 255.0));
                    expected = expected_over(expected, p, a);
                }
                ASSERT_EQ(dst.at(px, py), expected)
                    << "at " << x << "," << y << " opacity " << opacity << " pixel " << px << "," << py;
            }
    }
}

TEST(ImgBlit, every_source_alpha_and_channel_pair_over_opaque_pixels_matches_the_formula)
{
    // Red meets every source value against every destination value at each alpha; the
    // rows are long, so the four-at-a-time path does nearly all of them.
    Pic src(256, 256, 0), dst(256, 256, 0);
    // Includes 0 and 255, which are literal alphas for a blit: 0 leaves the destination and 255
    // replaces it.
    for (uint32_t a = 0; a <= 255; a++) {
        for (uint32_t y = 0; y < 256; y++)
            for (uint32_t x = 0; x < 256; x++) {
                src.at(x, y) = a << 24 | x << 16 | (255 - y) << 8 | (x ^ y);
                // Written again for each alpha because the blit changes it.
                dst.at(x, y) = 0xFF000000u | y << 16 | x << 8 | (y * 7 & 0xFF);
            }
        std::vector<uint32_t> before = dst.all();
        img_blit(dst.img, src.img, 0, 0);
        for (uint32_t i = 0; i < 65536; i++)
            ASSERT_EQ(dst.img.pixels[i], expected_over(before[i], src.img.pixels[i], a))
                << "alpha " << a << " pixel " << i;
    }
}

TEST(ImgBlit, every_opacity_scales_every_source_alpha_by_the_formula)
{
    Pic src(256, 16, 0), dst(256, 16, 0);
    for (uint32_t y = 0; y < 16; y++)
        for (uint32_t x = 0; x < 256; x++)
            src.at(x, y) = x << 24 | (x * 13 + y) << 8 | y * 16;
    for (int32_t opacity = 1; opacity <= 254; opacity++) {
        for (uint32_t i = 0; i < 256 * 16; i++)
            dst.img.pixels[i] = 0xFF000000u | (i * 2654435761u >> 8);
        std::vector<uint32_t> before = dst.all();
        img_blit_alpha(dst.img, src.img, 0, 0, opacity);
        for (uint32_t i = 0; i < 256 * 16; i++) {
            // Two roundings follow each other, here and in expected_over, and their order matters
            // for the exact result.
            uint32_t a = uint32_t(std::floor(opacity * double(src.img.pixels[i] >> 24) / 255.0));
            ASSERT_EQ(dst.img.pixels[i], expected_over(before[i], src.img.pixels[i], a))
                << "opacity " << opacity << " pixel " << i;
        }
    }
}

TEST(ImgBlit, onto_itself_reads_the_picture_as_it_was)
{
    std::mt19937 rng(20);
    Pic pic(9, 7, 0), copy(9, 7, 0);
    fill_sprite(pic, rng);
    std::memcpy(copy.img.pixels, pic.img.pixels, 9 * 7 * 4);
    Pic expected(9, 7, 0);
    std::memcpy(expected.img.pixels, pic.img.pixels, 9 * 7 * 4);
    // The expectation comes from a separate copy of the source, where reading and writing cannot
    // meet.
    img_blit(expected.img, copy.img, 2, 1);
    // Going forward through the rows, a direct blit by (2, 1) would read pixels it has already
    // written and repeat parts of the picture down the diagonal.
    img_blit(pic.img, pic.img, 2, 1);
    EXPECT_EQ(pic.all(), expected.all());
}

// ---- overlap ----

TEST(ImgOverlap, agrees_with_a_search_over_every_shared_position)
{
    std::mt19937 rng(23);
    for (int round = 0; round < 3000; round++) {
        Pic a(rng() % 8 + 1, rng() % 8 + 1, 0), b(rng() % 8 + 1, rng() % 8 + 1, 0);
        for (Pic* pic : {&a, &b})
            for (int64_t i = 0; i < int64_t(pic->img.width) * pic->img.height; i++)
                pic->img.pixels[i] = rng() % 6 == 0 ? (rng() % 256) << 24 : 0x7F000000u;
        int32_t ax = pick(rng, -6, 6, round % 4 == 0), ay = pick(rng, -6, 6, round % 4 == 0);
        int32_t bx = pick(rng, -6, 6, round % 4 == 0), by = pick(rng, -6, 6, round % 4 == 0);
        int expected = 0;
        // Both loops stop at the first hit, since the answer is only yes or no.
        for (int64_t y = 0; y < a.img.height && !expected; y++)
            for (int64_t x = 0; x < a.img.width && !expected; x++) {
                // Each pixel of a is taken to common coordinates and from there into b, in 64 bits
                // because the offsets may be far.
                int64_t gx = x + ax, gy = y + ay;
                int64_t bxi = gx - bx, byi = gy - by;
                if (bxi < 0 || byi < 0 || bxi >= b.img.width || byi >= b.img.height)
                    continue;
                // A position counts only if both pixels have an alpha of at least 128.
                expected = (a.at(x, y) >> 24) >= 128 && (b.at(bxi, byi) >> 24) >= 128;
            }
        ASSERT_EQ(img_overlap(a.img, ax, ay, b.img, bx, by), expected)
            << ax << "," << ay << " " << bx << "," << by;
    }
}

// ---- copies that make a new image ----

TEST(ImgCopy, scale_takes_the_nearest_source_pixel_by_index)
{
    std::mt19937 rng(29);
    for (int round = 0; round < 300; round++) {
        Pic src(rng() % 9 + 1, rng() % 9 + 1, 0), dst;
        fill_sprite(src, rng);
        int32_t w = rng() % 20 + 1, h = rng() % 20 + 1;
        ASSERT_EQ(img_scale(dst.img, src.img, w, h), 0);
        ASSERT_EQ(dst.img.width, w);
        ASSERT_EQ(dst.img.height, h);
        // The index is multiplied first and then divided, rounding down: 3 columns stretched to 5
        // take 0, 0, 1, 1, 2. Dividing first would lose the fraction.
        for (int64_t y = 0; y < h; y++)
            for (int64_t x = 0; x < w; x++)
                ASSERT_EQ(dst.at(x, y), src.at(x * src.img.width / w, y * src.img.height / h));
    }
}

TEST(ImgCopy, scale_refuses_sizes_below_one_and_an_empty_source)
{
    Pic src(3, 3, 0xFF112233u), empty;
    struct Case {
        // A pointer, so that the case refers to the image without copying it; ownership stays with
        // the Pic.
        const Image* source;
        int32_t w, h;
    };
    for (Case c : {Case{&src.img, 0, 3}, Case{&src.img, 3, -1}, Case{&src.img, INT32_MAX, INT32_MAX},
                   Case{&empty.img, 3, 3}}) {
        Image dst;
        // On failure dst must stay the empty image, as it has no destructor here that would
        // release a block.
        EXPECT_EQ(img_scale(dst, *c.source, c.w, c.h), -1);
        EXPECT_EQ(dst.pixels, nullptr);
        EXPECT_EQ(dst.width, 0);
    }
}

TEST(ImgCopy, mirror_reverses_every_row)
{
    std::mt19937 rng(31);
    for (int round = 0; round < 100; round++) {
        Pic src(rng() % 9 + 1, rng() % 9 + 1, 0), dst;
        fill_sprite(src, rng);
        ASSERT_EQ(img_mirror(dst.img, src.img), 0);
        ASSERT_EQ(dst.img.width, src.img.width);
        ASSERT_EQ(dst.img.height, src.img.height);
        // Odd and even widths both occur, so the middle column, which stays in place, is covered
        // too.
        for (int64_t y = 0; y < src.img.height; y++)
            for (int64_t x = 0; x < src.img.width; x++)
                ASSERT_EQ(dst.at(x, y), src.at(src.img.width - 1 - x, y));
    }
}

TEST(ImgCopy, crop_copies_the_part_inside_the_source_without_its_offset)
{
    std::mt19937 rng(37);
    for (int round = 0; round < 3000; round++) {
        Pic src(rng() % 10 + 1, rng() % 10 + 1, 0), dst;
        fill_sprite(src, rng);
        int32_t x = pick(rng, -12, 12, true), y = pick(rng, -12, 12, true);
        int32_t w = pick(rng, -3, 25, true), h = pick(rng, -3, 25, true);
        // The wanted part is cut to the source in 64 bits. For x = -2 and w = 5 it is columns 0 to
        // 2, so the result is 3 wide and not 5.
        int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(src.img.width, int64_t(x) + w);
        int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(src.img.height, int64_t(y) + h);
        int result = img_crop(dst.img, src.img, x, y, w, h);
        // Nothing of the source is inside: the result is 1, apart from the 0 of success, and the
        // destination is empty.
        if (x0 >= x1 || y0 >= y1) {
            ASSERT_EQ(result, 1) << x << "," << y << " " << w << "x" << h;
            ASSERT_EQ(dst.img.pixels, nullptr);
            ASSERT_EQ(dst.img.width, 0);
            continue;
        }
        ASSERT_EQ(result, 0);
        ASSERT_EQ(dst.img.width, x1 - x0);
        ASSERT_EQ(dst.img.height, y1 - y0);
        for (int64_t py = 0; py < dst.img.height; py++)
            for (int64_t px = 0; px < dst.img.width; px++)
                ASSERT_EQ(dst.at(px, py), src.at(px + x0, py + y0));
    }
}

// The alpha-weighted box mean, from its definition.
uint32_t expected_box(const Pic& src, int64_t x0, int64_t y0, int64_t f)
{
    double n = 0, alpha = 0, sum[3] = {0, 0, 0};
    // Stops at the source edge, so n may be below f * f. With the sizes used by img_shrink this
    // happens when the source is smaller than the factor.
    for (int64_t y = y0; y < y0 + f && y < src.img.height; y++)
        for (int64_t x = x0; x < x0 + f && x < src.img.width; x++) {
            uint32_t p = src.at(x, y);
            n++;
            alpha += p >> 24;
            // Each colour counts by its alpha, so a transparent pixel adds nothing to the colour.
            // The shifts 16, 8 and 0 take red, green and blue in turn.
            for (int c = 0; c < 3; c++)
                sum[c] += double(channel(p, 16 - 8 * c)) * (p >> 24);
        }
    // A block of transparent pixels has no weight to divide by and gives 0, which drops their
    // hidden colours.
    if (n == 0 || alpha == 0)
        return 0;
    // Alpha is the mean over all n pixels, while the colours below are divided by the alpha sum,
    // which already contains the count.
    uint32_t out = uint32_t(std::floor(alpha / n)) << 24;
    for (int c = 0; c < 3; c++)
        out |= uint32_t(std::floor(sum[c] / alpha)) << (16 - 8 * c);
    return out;
}

TEST(ImgCopy, shrink_averages_each_block_weighted_by_alpha)
{
    std::mt19937 rng(41);
    for (int round = 0; round < 500; round++) {
        Pic src(rng() % 14 + 1, rng() % 14 + 1, 0), dst;
        fill_sprite(src, rng);
        int32_t factor = pick(rng, -1, 6, false);
        // Factors below 1 act as 1, which copies the picture except for the colours of transparent
        // pixels.
        int64_t f = std::max(factor, 1);
        ASSERT_EQ(img_shrink(dst.img, src.img, factor), 0);
        // Rounding down leaves out an incomplete block at the right or bottom: 14 columns by 4
        // give 3, and columns 12 and 13 are not used. A source smaller than the factor still gives
        // one pixel.
        ASSERT_EQ(dst.img.width, std::max<int64_t>(1, src.img.width / f));
        ASSERT_EQ(dst.img.height, std::max<int64_t>(1, src.img.height / f));
        for (int64_t y = 0; y < dst.img.height; y++)
            for (int64_t x = 0; x < dst.img.width; x++)
                ASSERT_EQ(dst.at(x, y), expected_box(src, x * f, y * f, f)) << factor;
    }
}

TEST(ImgCopy, shrink_of_three_by_three_by_two_keeps_the_top_left_block)
{
    Pic src(3, 3, 0xFFFFFFFFu), dst;
    src.at(0, 0) = 0xFF000000u;
    src.at(1, 0) = 0x00FFFFFFu;  // transparent: lowers the alpha, not the colour
    src.at(0, 1) = 0xFF0000FFu;
    src.at(1, 1) = 0xFF00FF00u;
    ASSERT_EQ(img_shrink(dst.img, src.img, 2), 0);
    ASSERT_EQ(dst.img.width, 1);
    ASSERT_EQ(dst.img.height, 1);
    // The alphas add up to 765, so the new alpha is 765 / 4 = 191. Green and blue are each 255 *
    // 255 / 765 = 85, which is 0x55. The white third row and column have no part in it.
    EXPECT_EQ(dst.at(0, 0), (uint32_t(765 / 4) << 24) | 0x00005555u);
}

TEST(ImgCopy, a_destination_that_was_not_empty_is_released_and_may_be_the_source)
{
    std::mt19937 rng(43);
    Pic src(6, 4, 0), expected;
    fill_sprite(src, rng);
    ASSERT_EQ(img_mirror(expected.img, src.img), 0);
    Pic held(3, 3, 0xFFFFFFFFu);  // its block must be freed, not leaked (ASan builds tell)
    ASSERT_EQ(img_mirror(held.img, src.img), 0);
    EXPECT_EQ(held.all(), expected.all());
    // Here source and destination are one object, so the result has to be finished before the old
    // block is released.
    ASSERT_EQ(img_mirror(src.img, src.img), 0);
    EXPECT_EQ(src.all(), expected.all());
    ASSERT_EQ(img_scale(src.img, src.img, 12, 4), 0);
    EXPECT_EQ(src.img.width, 12);
    // An empty crop empties the destination, and so the source as well when they are the same.
    EXPECT_EQ(img_crop(src.img, src.img, 100, 0, 5, 5), 1);
    EXPECT_EQ(src.img.pixels, nullptr);
    // Held is 6 x 4 by now, so the 2 x 2 part at (1, 1) lies inside it. The shrink that follows
    // turns it into a single pixel.
    EXPECT_EQ(img_crop(held.img, held.img, 1, 1, 2, 2), 0);
    EXPECT_EQ(held.img.width, 2);
    EXPECT_EQ(img_shrink(held.img, held.img, 2), 0);
    EXPECT_EQ(held.img.width, 1);
}

// ---- flood fill ----

bool within(uint32_t p, uint32_t t, int32_t tolerance)
{
    if (p == t)
        return true;
    // Alpha is compared like the colours, so two equal colours with different alpha can separate
    // regions.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int(channel(p, shift)) - int(channel(t, shift))) > tolerance)
            return false;
    return true;
}

// Breadth-first over 4-neighbours of the seed that match its colour.
std::vector<bool> bfs_region(const Pic& pic, int64_t sx, int64_t sy, int32_t tolerance)
{
    int64_t w = pic.img.width, h = pic.img.height;
    std::vector<bool> in(size_t(w * h), false);
    // Pixels are compared with the seed and not with their neighbour, so a slow gradient does not
    // creep beyond the tolerance.
    uint32_t target = pic.at(sx, sy);
    std::deque<Point> queue{{sx, sy}};
    // Marked when queued, here and below, so that a pixel reached from several sides enters the
    // queue once.
    in[size_t(sy * w + sx)] = true;
    while (!queue.empty()) {
        Point p = queue.front();
        queue.pop_front();
        const Point next[] = {{p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}};
        for (Point n : next) {
            // The bounds come before the look-up in the same condition, as an index outside the
            // image must not be used.
            if (n.x < 0 || n.y < 0 || n.x >= w || n.y >= h || in[size_t(n.y * w + n.x)])
                continue;
            if (!within(pic.at(n.x, n.y), target, tolerance))
                continue;
            in[size_t(n.y * w + n.x)] = true;
            queue.push_back(n);
        }
    }
    return in;
}

TEST(ImgFlood, fills_the_region_a_breadth_first_search_finds)
{
    std::mt19937 rng(47);
    // The second colour is 8 away from the first in blue, so it joins the region from tolerance 8
    // on. The third and fourth differ only in alpha, by 127, which the tolerances used here do not
    // bridge.
    const uint32_t palette[] = {0xFF000000u, 0xFF000008u, 0xFF102030u, 0x80102030u, 0xFFFFFFFFu};
    for (int round = 0; round < 2000; round++) {
        int32_t w = rng() % 24 + 1, h = rng() % 18 + 1;
        Pic pic(w, h, 0);
        // Mostly one colour with walls of others, so that regions wind around.
        for (int64_t i = 0; i < int64_t(w) * h; i++)
            pic.img.pixels[i] = rng() % 3 ? palette[0] : palette[rng() % 5];
        std::vector<uint32_t> before = pic.all();
        int32_t sx = rng() % w, sy = rng() % h;
        int32_t tolerance = round % 4 == 0 ? int32_t(rng() % 40) : 0;
        // Both colour kinds take part: one drawn opaque, one translucent, with which a pixel
        // filled twice would show.
        uint32_t colour = round % 2 ? 0x00FF00FFu : 0x9000FF00u;
        // The region has to be found before the fill, which overwrites the colours it is defined
        // by.
        std::vector<bool> region = bfs_region(pic, sx, sy, tolerance);
        ASSERT_EQ(img_flood_fill(pic.img, sx, sy, colour, tolerance), 0);
        for (int64_t i = 0; i < int64_t(w) * h; i++)
            ASSERT_EQ(pic.img.pixels[i], drawn(before[i], colour, region[size_t(i)] ? 1 : 0))
                << "seed " << sx << "," << sy << " tolerance " << tolerance << " pixel " << i;
    }
}

TEST(ImgFlood, seed_outside_draws_nothing_and_succeeds)
{
    Pic pic(4, 3, 0xFF000000u);
    struct Seed {
        int32_t x, y;
    };
    for (Seed s : {Seed{-1, 0}, Seed{4, 0}, Seed{0, -1}, Seed{0, 3}, Seed{INT32_MIN, INT32_MAX}})
        EXPECT_EQ(img_flood_fill(pic.img, s.x, s.y, 0xFFFFFF, 255), 0);
    EXPECT_EQ(pic.all(), std::vector<uint32_t>(12, 0xFF000000u));
}

TEST(ImgFlood, the_region_own_colour_finishes_and_tolerance_255_takes_everything)
{
    std::mt19937 rng(53);
    Pic same(30, 20, 0xFF336699u);
    // Filled pixels still match the seed's colour here, so a fill that tells finished pixels by
    // their changed colour would run forever.
    EXPECT_EQ(img_flood_fill(same.img, 5, 5, 0xFF336699u, 0), 0);
    EXPECT_EQ(same.all(), std::vector<uint32_t>(600, 0xFF336699u));

    Pic noisy(30, 20, 0);
    fill_pattern(noisy, rng, false);
    // No channel can differ by more than 255, so the noise is one region. The colour has alpha 0
    // and is drawn as opaque 0xFFFF00FF.
    EXPECT_EQ(img_flood_fill(noisy.img, 7, 3, 0xFF00FF, 255), 0);
    EXPECT_EQ(noisy.all(), std::vector<uint32_t>(600, 0xFFFF00FFu));
}

TEST(ImgFlood, a_winding_region_needs_the_stack_to_grow)
{
    // Open rows between rows of short walls: every open row pushes a seed for each gap
    // of the rows beside it, far more than width + height + 64 seeds before they drain.
    const int w = 301, h = 40;
    Pic pic(w, h, 0xFFFFFFFFu);
    // Each odd row gets 150 single black pixels, which leaves 151 gaps. The sum in the comment
    // above is 301 + 40 + 64 = 405, so a few rows of pending seeds exceed it.
    for (int y = 1; y < h; y += 2)
        for (int x = 1; x < w; x += 2)
            pic.at(x, y) = 0xFF000000u;
    std::vector<bool> region = bfs_region(pic, 0, 0, 0);
    ASSERT_EQ(img_flood_fill(pic.img, 0, 0, 0xFF0000, 0), 0);
    // Checks both directions: region pixels must have turned opaque red, and the black walls must
    // not.
    for (int64_t i = 0; i < int64_t(w) * h; i++)
        ASSERT_EQ(pic.img.pixels[i] == 0xFFFF0000u, bool(region[size_t(i)])) << i;
}

}  // namespace
