// The one blend rule of the image primitives, inline for their inner loops. Internal to
// the img_*.cpp files; everything else draws through gui/image.h.
#pragma once
#include <cstdint>

// x / 255 for x in 0..65535, exactly (checked over the whole range by the unit tests).
static inline uint32_t img_div255(uint32_t x)
{
    return (x * 0x8081u) >> 23;
}

// Red and blue at once: each 16-bit lane holds at most 255 x 255 and is divided by 255
// exactly, (v + 1 + (v >> 8)) >> 8 being v / 255 for v up to 65534.
static inline uint32_t img_div255_lanes(uint32_t rb)
{
    return ((rb + 0x00010001u + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// Source colour s with alpha sa (1..254) over an opaque pixel d: the two-way mix.
static inline uint32_t img_mix_opaque(uint32_t d, uint32_t s, uint32_t sa)
{
    uint32_t da_weight = 255 - sa;
    uint32_t rb = img_div255_lanes((s & 0x00FF00FFu) * sa + (d & 0x00FF00FFu) * da_weight);
    uint32_t g = img_div255(((s >> 8) & 0xFFu) * sa + ((d >> 8) & 0xFFu) * da_weight);
    return 0xFF000000u | rb | (g << 8);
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
