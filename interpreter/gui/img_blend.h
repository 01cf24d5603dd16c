// The one blend rule of the image primitives, inline for their inner loops. Internal to
// the img_*.cpp files; everything else draws through gui/image.h.
#pragma once
#include <cstdint>

// x / 255 for x in 0..65535, exactly (checked over the whole range by the unit tests).
static inline uint32_t img_div255(uint32_t x)
{
    return (x * 0x8081u) >> 23;
}

// The three colour channels spread into 16-bit lanes of one word (blue at bit 0, red at
// 16, green at 32), so that one multiply weighs all of them.
static inline uint64_t img_lanes(uint32_t c)
{
    return (c & 0x00FF00FFu) | (uint64_t(c & 0x0000FF00u) << 24);
}

static inline uint32_t img_unlanes(uint64_t v)
{
    return uint32_t(v & 0x00FF00FFu) | (uint32_t(v >> 24) & 0x0000FF00u);
}

// Each lane (at most 255 x 255) divided by 255 exactly: (v + 1 + (v >> 8)) >> 8 is v / 255
// for v up to 65534, and no lane carries into the next.
static inline uint64_t img_div255_lanes(uint64_t v)
{
    const uint64_t lanes = 0x000000FF00FF00FFull;
    return ((v + 0x0000000100010001ull + ((v >> 8) & lanes)) >> 8) & lanes;
}

// Source colour s with alpha sa (1..254) over an opaque pixel d: the two-way mix.
static inline uint32_t img_mix_opaque(uint32_t d, uint32_t s, uint32_t sa)
{
    uint64_t mixed = img_lanes(s) * sa + img_lanes(d) * (255 - sa);
    return 0xFF000000u | img_unlanes(img_div255_lanes(mixed));
}

// Source over a translucent pixel: the destination's share is (255 - sa) x da / 255 and
// the result's alpha the sum of both shares, never 0 since sa >= 1.
static inline uint32_t img_mix_translucent(uint32_t d, uint32_t s, uint32_t sa)
{
    uint32_t da = d >> 24;
    uint32_t ea = img_div255((255 - sa) * da);
    uint32_t oa = sa + ea;
    uint32_t out = oa << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t sc = (s >> shift) & 0xFFu;
        uint32_t dc = (d >> shift) & 0xFFu;
        out |= ((sc * sa + dc * ea) / oa) << shift;
    }
    return out;
}

// s's colour with alpha sa (0..255) over d; the alpha byte of s itself is ignored.
static inline uint32_t img_mix(uint32_t d, uint32_t s, uint32_t sa)
{
    if (sa >= 255)
        return 0xFF000000u | s;
    if (sa == 0)
        return d;
    if ((d >> 24) == 255)
        return img_mix_opaque(d, s, sa);
    return img_mix_translucent(d, s, sa);
}

// The drawing colours' convention: alpha 0 means opaque.
static inline uint32_t img_solid_if_clear(uint32_t colour)
{
    return (colour >> 24) == 0 ? colour | 0xFF000000u : colour;
}
