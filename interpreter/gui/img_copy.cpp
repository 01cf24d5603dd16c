// Operations between two images: blits with the source's alpha, the pixel-exact overlap
// test, and the copies that make a new image (scale, mirror, box shrink, crop). A new
// image is built aside and only then given to the destination, which releases what it
// held; so a destination that was not empty leaks nothing and may be the source itself.
#include "gui/image.h"

#include "gui/img_blend.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The part of a w x h picture placed at (x, y) that lies inside a limit_w x limit_h
// area, as half-open column and row ranges in the area's coordinates.
struct Overlap {
    int64_t x0, x1, y0, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

static Overlap clip_to(int64_t x, int64_t y, int64_t w, int64_t h, int64_t limit_w,
                       int64_t limit_h)
{
    return {std::max<int64_t>(x, 0), std::min(limit_w, x + w), std::max<int64_t>(y, 0),
            std::min(limit_h, y + h)};
}

static const uint32_t* src_row(const Image& img, int64_t y)
{
    return img.pixels + size_t(y) * size_t(img.width);
}

static uint32_t* dst_row(Image& img, int64_t y)
{
    return img.pixels + size_t(y) * size_t(img.width);
}

static uint32_t over(uint32_t d, uint32_t s, uint32_t a)
{
    return (d >> 24) == 255 ? img_mix_opaque(d, s, a) : img_mix_translucent(d, s, a);
}

// Full opacity: runs of opaque source pixels are copied as blocks, the rest blended
// with their own alpha, transparent ones skipped.
static void blit_row(uint32_t* d, const uint32_t* s, int64_t n)
{
    int64_t i = 0;
    while (i < n) {
        uint32_t pa = s[i] >> 24;
        if (pa == 255) {
            int64_t j = i + 1;
            while (j < n && (s[j] >> 24) == 255)
                j++;
            std::memcpy(d + i, s + i, size_t(j - i) * sizeof(uint32_t));
            i = j;
            continue;
        }
        if (pa != 0)
            d[i] = over(d[i], s[i], pa);
        i++;
    }
}

static void blit_row_faded(uint32_t* d, const uint32_t* s, int64_t n, uint32_t opacity)
{
    for (int64_t i = 0; i < n; i++) {
        uint32_t a = img_div255(opacity * (s[i] >> 24));
        if (a != 0)
            d[i] = over(d[i], s[i], a);
    }
}

void img_blit(Image& dst, const Image& src, int32_t x, int32_t y)
{
    img_blit_alpha(dst, src, x, y, 255);
}

void img_blit_alpha(Image& dst, const Image& src, int32_t x, int32_t y, int32_t opacity)
{
    if (opacity <= 0 || !dst.pixels || !src.pixels)
        return;
    Overlap seen = clip_to(x, y, src.width, src.height, dst.width, dst.height);
    if (seen.empty())
        return;
    // An image drawn onto itself reads from a copy, or it would read what it just wrote.
    Image copy;
    const Image* from = &src;
    if (dst.pixels == src.pixels) {
        if (img_crop(copy, src, 0, 0, src.width, src.height) != 0)
            return;
        from = &copy;
    }
    int64_t n = seen.x1 - seen.x0;
    for (int64_t row = seen.y0; row < seen.y1; row++) {
        uint32_t* d = dst_row(dst, row) + seen.x0;
        const uint32_t* s = src_row(*from, row - y) + (seen.x0 - x);
        if (opacity >= 255)
            blit_row(d, s, n);
        else
            blit_row_faded(d, s, n, uint32_t(opacity));
    }
    img_free(copy);
}

int img_overlap(const Image& a, int32_t ax, int32_t ay, const Image& b, int32_t bx,
                int32_t by)
{
    if (!a.pixels || !b.pixels)
        return 0;
    int64_t x0 = std::max(ax, bx);
    int64_t x1 = std::min(int64_t(ax) + a.width, int64_t(bx) + b.width);
    int64_t y0 = std::max(ay, by);
    int64_t y1 = std::min(int64_t(ay) + a.height, int64_t(by) + b.height);
    for (int64_t y = y0; y < y1; y++) {
        const uint32_t* pa = src_row(a, y - ay);
        const uint32_t* pb = src_row(b, y - by);
        for (int64_t x = x0; x < x1; x++)
            if ((pa[x - ax] >> 24) >= 128 && (pb[x - bx] >> 24) >= 128)
                return 1;
    }
    return 0;
}

// Hands a finished image to the destination, releasing what it held.
static int give(Image& dst, Image& made)
{
    img_free(dst);
    dst = made;
    made = Image{};
    return 0;
}

static int fail(Image& dst)
{
    img_free(dst);
    return -1;
}

int img_scale(Image& dst, const Image& src, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || !src.pixels)
        return fail(dst);
    Image made;
    if (img_create(made, width, height) != 0)
        return fail(dst);
    for (int64_t y = 0; y < height; y++) {
        const uint32_t* s = src_row(src, y * src.height / height);
        uint32_t* d = dst_row(made, y);
        for (int64_t x = 0; x < width; x++)
            d[x] = s[x * src.width / width];
    }
    return give(dst, made);
}

int img_mirror(Image& dst, const Image& src)
{
    Image made;
    if (!src.pixels)
        return give(dst, made);
    if (img_create(made, src.width, src.height) != 0)
        return fail(dst);
    for (int64_t y = 0; y < src.height; y++) {
        const uint32_t* s = src_row(src, y);
        uint32_t* d = dst_row(made, y);
        std::reverse_copy(s, s + src.width, d);
    }
    return give(dst, made);
}

// The alpha-weighted mean of the block's pixels that lie inside the source; transparent
// pixels lower the alpha but do not darken the colour.
static uint32_t box_mean(const Image& src, int64_t x0, int64_t y0, int64_t f)
{
    int64_t x1 = std::min<int64_t>(x0 + f, src.width);
    int64_t y1 = std::min<int64_t>(y0 + f, src.height);
    uint64_t n = 0, alpha = 0, red = 0, green = 0, blue = 0;
    for (int64_t y = y0; y < y1; y++) {
        const uint32_t* s = src_row(src, y);
        for (int64_t x = x0; x < x1; x++) {
            uint32_t p = s[x];
            uint64_t a = p >> 24;
            n++;
            alpha += a;
            red += ((p >> 16) & 0xFF) * a;
            green += ((p >> 8) & 0xFF) * a;
            blue += (p & 0xFF) * a;
        }
    }
    if (n == 0 || alpha == 0)
        return 0;
    return uint32_t(alpha / n) << 24 | uint32_t(red / alpha) << 16 |
           uint32_t(green / alpha) << 8 | uint32_t(blue / alpha);
}

int img_shrink(Image& dst, const Image& src, int32_t factor)
{
    int64_t f = factor < 1 ? 1 : factor;
    int32_t width = int32_t(std::max<int64_t>(1, src.width / f));
    int32_t height = int32_t(std::max<int64_t>(1, src.height / f));
    Image made;
    if (img_create(made, width, height) != 0)
        return fail(dst);
    for (int64_t y = 0; y < height; y++) {
        uint32_t* d = dst_row(made, y);
        for (int64_t x = 0; x < width; x++)
            d[x] = src.pixels ? box_mean(src, x * f, y * f, f) : 0;
    }
    return give(dst, made);
}

int img_crop(Image& dst, const Image& src, int32_t x, int32_t y, int32_t w, int32_t h)
{
    Overlap kept = clip_to(x, y, w, h, src.width, src.height);
    Image made;
    if (kept.empty() || !src.pixels) {
        give(dst, made);
        return 1;
    }
    int64_t width = kept.x1 - kept.x0;
    if (img_create(made, int32_t(width), int32_t(kept.y1 - kept.y0)) != 0)
        return fail(dst);
    for (int64_t row = kept.y0; row < kept.y1; row++)
        std::memcpy(dst_row(made, row - kept.y0), src_row(src, row) + kept.x0,
                    size_t(width) * sizeof(uint32_t));
    return give(dst, made);
}
