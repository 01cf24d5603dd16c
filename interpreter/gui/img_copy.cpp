// Operations between two images: blits with the source's alpha (four pixels at a time
// where SSE2 is there, with the same results), the pixel-exact overlap test, and the
// copies that make a new image (scale, mirror, box shrink, crop). A new image is built
// aside and only then given to the destination, which releases what it held; so a
// destination that was not empty leaks nothing and may be the source itself.
#include "gui/image.h"

#include "gui/img_blend.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// s's colour with alpha a (0..255) over d. Over an opaque pixel the two-way mix is exact
// at a = 0 (d stays) and a = 255 (s replaces) too, so that case needs no test of a.
static inline uint32_t over(uint32_t d, uint32_t s, uint32_t a)
{
    if ((d >> 24) == 255)
        return img_mix_opaque(d, s, a);
    if (a == 0)
        return d;
    return a == 255 ? s | 0xFF000000u : img_mix_translucent(d, s, a);
}

#if defined(__SSE2__)
// Four pixels at once on x86-64 (SSE2 is part of the architecture), with exactly the
// scalar results: every channel is weighed in a 16-bit lane and divided by 255 as
// (v + 1 + (v >> 8)) >> 8, exact for all v up to 255 x 255.
static inline __m128i div255_epi16(__m128i v)
{
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_set1_epi16(1)), _mm_srli_epi16(v, 8)), 8);
}

// Source pixels s with alphas a (0..255, one per 32-bit lane) over four opaque pixels d.
static inline __m128i mix4_opaque(__m128i d, __m128i s, __m128i a)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i a2 = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    __m128i a_lo = _mm_unpacklo_epi32(a2, a2), a_hi = _mm_unpackhi_epi32(a2, a2);
    __m128i full = _mm_set1_epi16(255);
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), a_lo),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, a_lo)));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), a_hi),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, a_hi)));
    __m128i mixed = _mm_packus_epi16(div255_epi16(lo), div255_epi16(hi));
    return _mm_or_si128(mixed, _mm_set1_epi32(int32_t(0xFF000000u)));
}

static inline bool all_opaque4(__m128i d)
{
    __m128i filled = _mm_or_si128(d, _mm_set1_epi32(0x00FFFFFF));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(filled, _mm_set1_epi32(-1))) == 0xFFFF;
}

// Pixels 0..n-1 with their alphas (opacity 255: the source's own; else scaled by it);
// returns how many it did, a multiple of 4, the rest being left to the scalar loop.
static int64_t blit4(uint32_t* d, const uint32_t* s, int64_t n, uint32_t opacity)
{
    const __m128i fade = _mm_set1_epi32(int32_t(opacity));
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        __m128i a = _mm_srli_epi32(sv, 24);
        if (opacity < 255)
            a = div255_epi16(_mm_mullo_epi16(a, fade));
        if (all_opaque4(dv)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), mix4_opaque(dv, sv, a));
            continue;
        }
        alignas(16) uint32_t alphas[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(alphas), a);
        for (int k = 0; k < 4; k++)
            d[i + k] = over(d[i + k], s[i + k], alphas[k]);
    }
    return i;
}
#else
static int64_t blit4(uint32_t*, const uint32_t*, int64_t, uint32_t)
{
    return 0;
}
#endif

// A wholly opaque stretch of source row at full opacity is one block copy (backgrounds,
// tiles); anything else is mixed pixel by pixel, transparent pixels leaving d as it was.
static void blit_row(uint32_t* d, const uint32_t* s, int64_t n, uint32_t opacity)
{
    if (opacity >= 255) {
        uint32_t common = 0xFFFFFFFFu;
        for (int64_t i = 0; i < n; i++)
            common &= s[i];
        if ((common >> 24) == 255) {
            std::memcpy(d, s, size_t(n) * sizeof(uint32_t));
            return;
        }
    }
    for (int64_t i = blit4(d, s, n, opacity); i < n; i++) {
        uint32_t a = s[i] >> 24;
        d[i] = over(d[i], s[i], opacity >= 255 ? a : img_div255(opacity * a));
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
        blit_row(d, s, n, uint32_t(std::min(opacity, 255)));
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
