// The table of images that drive every path of the PNG writer: one pixel with and without
// alpha, long runs, noise, repeats at the edges of the match window, odd shapes. Shared by
// the unit tests and by png_cases, which writes them for the outside readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PngCaseImage {
    std::string name;
    int32_t width;
    int32_t height;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows top-down
};

// Seeded, so every platform makes the same pixels.
struct PngCaseRandom {
    uint64_t state;
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (uint32_t)(state >> 16);
    }
};

inline PngCaseImage png_case_filled(const std::string& name, int32_t w, int32_t h, uint32_t c)
{
    return {name, w, h, std::vector<uint32_t>((size_t)w * (size_t)h, c)};
}

inline PngCaseImage png_case_noise(const std::string& name, int32_t w, int32_t h, uint64_t seed,
                                   bool alpha)
{
    PngCaseImage image = png_case_filled(name, w, h, 0);
    PngCaseRandom random{seed};
    for (uint32_t& p : image.pixels)
        p = alpha ? random.next() : (random.next() | 0xFF000000u);
    return image;
}

// One row whose pixels repeat with the given period, so that the filtered bytes repeat at
// period x bytes per pixel (the window's edge lies at 32768).
inline PngCaseImage png_case_period(const std::string& name, int32_t period, int32_t width,
                                    bool alpha, uint64_t seed)
{
    PngCaseImage noise = png_case_noise(name, period, 1, seed, alpha);
    PngCaseImage image = png_case_filled(name, width, 1, 0);
    for (int32_t x = 0; x < width; ++x)
        image.pixels[(size_t)x] = noise.pixels[(size_t)(x % period)];
    return image;
}

inline PngCaseImage png_case_gradient(const std::string& name, int32_t w, int32_t h)
{
    PngCaseImage image = png_case_filled(name, w, h, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image.pixels[(size_t)y * (size_t)w + (size_t)x] =
                0xFF000000u | (uint32_t)(x * 255 / w) << 16 | (uint32_t)(y * 255 / h) << 8 |
                (uint32_t)((x + y) & 0xFF);
    return image;
}

inline std::vector<PngCaseImage> png_case_images()
{
    std::vector<PngCaseImage> cases;
    cases.push_back(png_case_filled("pixel_rgb", 1, 1, 0xFF123456u));
    cases.push_back(png_case_filled("pixel_rgba", 1, 1, 0x80FEDCBAu));
    cases.push_back(png_case_filled("pixel_transparent", 1, 1, 0x00000000u));
    cases.push_back(png_case_filled("uniform", 300, 40, 0xFF336699u));
    cases.push_back(png_case_filled("uniform_clear", 97, 13, 0x00000000u));
    cases.push_back(png_case_noise("noise", 64, 64, 0x9E3779B97F4A7C15ull, false));
    cases.push_back(png_case_noise("noise_alpha_odd", 37, 23, 0x0123456789ABCDEFull, true));
    // Repeats 27003 bytes back: the far distance code with 13 extra bits.
    cases.push_back(png_case_period("far_repeat", 9001, 9001 * 2 + 50, false, 11));
    // Exactly 32768 bytes back: still inside the window.
    cases.push_back(png_case_period("window_edge", 8192, 8192 * 2 + 40, true, 12));
    // 32769 bytes back: just outside, so only chance matches remain.
    cases.push_back(png_case_period("window_past", 10923, 10923 * 2 + 40, false, 13));
    PngCaseImage one_alpha = png_case_gradient("alpha_254", 16, 16);
    one_alpha.pixels[5 * 16 + 7] = (one_alpha.pixels[5 * 16 + 7] & 0x00FFFFFFu) | 0xFE000000u;
    cases.push_back(one_alpha);
    cases.push_back(png_case_gradient("gradient", 200, 150));
    cases.push_back(png_case_gradient("column", 1, 500));
    cases.push_back(png_case_gradient("row", 500, 1));
    // Rows of 1 + 3 x 5 bytes: matches run across row starts.
    PngCaseImage stripes = png_case_filled("stripes", 5, 40, 0);
    for (size_t k = 0; k < stripes.pixels.size(); ++k)
        stripes.pixels[k] = (k % 3 == 0) ? 0xFFFF0000u : (k % 3 == 1 ? 0xFF00FF00u : 0xFF0000FFu);
    cases.push_back(stripes);
    return cases;
}
