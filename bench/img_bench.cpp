// Speed of the image primitives that games lean on every frame, each against a plain
// loop written here doing the same work: alpha blits of 32x32 sprites onto 640x480, and
// a full 1920x1080 box fill against memset. Prints pixels a second and the ratios.
#include "gui/image.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

static const int SPRITE = 32;
static const int SCREEN_W = 640, SCREEN_H = 480;

// Best time of one call of each of two pieces of work. Their rounds alternate, so that a
// busy machine slows both alike; the best round of each counts.
struct Times {
    double a, b;
};

static Times best_seconds(const std::function<void()>& a, const std::function<void()>& b)
{
    using clock = std::chrono::steady_clock;
    auto time_calls = [](const std::function<void()>& work, int calls) {
        auto start = clock::now();
        for (int i = 0; i < calls; i++)
            work();
        return std::chrono::duration<double>(clock::now() - start).count();
    };
    int calls_a = 1, calls_b = 1;
    while (time_calls(a, calls_a) < 0.005)
        calls_a *= 2;
    while (time_calls(b, calls_b) < 0.005)
        calls_b *= 2;
    Times best{1e9, 1e9};
    for (int round = 0; round < 61; round++) {
        best.a = std::min(best.a, time_calls(a, calls_a) / calls_a);
        best.b = std::min(best.b, time_calls(b, calls_b) / calls_b);
    }
    return best;
}

// A ball: opaque inside, a soft translucent rim, transparent corners.
static void make_ball(Image& sprite)
{
    img_create(sprite, SPRITE, SPRITE);
    for (int y = 0; y < SPRITE; y++)
        for (int x = 0; x < SPRITE; x++) {
            double d = std::hypot(x - 15.5, y - 15.5);
            double cover = std::min(1.0, std::max(0.0, (15.5 - d) / 3.0));
            uint32_t a = uint32_t(std::lround(cover * 255));
            sprite.pixels[y * SPRITE + x] = a << 24 | uint32_t(x * 8) << 16 | uint32_t(y * 8) << 8 | 0x40;
        }
}

static void make_translucent(Image& sprite)
{
    img_create(sprite, SPRITE, SPRITE);
    for (int i = 0; i < SPRITE * SPRITE; i++)
        sprite.pixels[i] = 0x80000000u | uint32_t(i * 2654435761u >> 8);
}

// The plain loop: the sprite wholly inside, each channel divided by 255.
static void reference_blit(Image& dst, const Image& src, int x0, int y0, int opacity)
{
    for (int y = 0; y < src.height; y++) {
        uint32_t* d = dst.pixels + (y0 + y) * dst.width + x0;
        const uint32_t* s = src.pixels + y * src.width;
        for (int x = 0; x < src.width; x++) {
            uint32_t p = s[x];
            uint32_t a = opacity >= 255 ? p >> 24 : opacity * (p >> 24) / 255;
            if (a == 0)
                continue;
            if (a == 255) {
                d[x] = p;
                continue;
            }
            uint32_t q = d[x], out = 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                uint32_t c = (((p >> shift) & 0xFF) * a + ((q >> shift) & 0xFF) * (255 - a)) / 255;
                out |= c << shift;
            }
            d[x] = out;
        }
    }
}

static uint64_t checksum(const Image& img)
{
    uint64_t sum = 0;
    for (int i = 0; i < img.width * img.height; i++)
        sum = sum * 31 + img.pixels[i];
    return sum;
}

// The same sprite at eight places 512 bytes apart within a page. How fast a blit runs
// depends on where source and destination lie relative to each other (by up to 2x
// here), so a frame cycles through the eight and the figure is the average a program
// sees rather than the luck of one allocation. The views are not owned: never freed.
static const int PLACES = 8;
struct SpritePlaces {
    std::vector<uint32_t> block;
    Image at[PLACES];
};

static void spread(SpritePlaces& places, const Image& sprite)
{
    const size_t page = 1024, step = 128;  // in pixels: 4096 and 512 bytes
    size_t count = size_t(sprite.width) * sprite.height;
    places.block.assign(page + PLACES * step + count + page, 0);
    uintptr_t start = reinterpret_cast<uintptr_t>(places.block.data());
    size_t skip = ((4096 - start % 4096) % 4096) / 4;
    for (int k = 0; k < PLACES; k++) {
        uint32_t* pixels = places.block.data() + skip + k * step;
        std::copy(sprite.pixels, sprite.pixels + count, pixels);
        places.at[k] = Image{sprite.width, sprite.height, pixels};
    }
}

static void bench_blits(const char* name, const Image& sprite, int opacity)
{
    SpritePlaces places;
    spread(places, sprite);
    Image ours, plain;
    img_create(ours, SCREEN_W, SCREEN_H);
    img_create(plain, SCREEN_W, SCREEN_H);
    img_fill(ours, 0xFF204060u);
    img_fill(plain, 0xFF204060u);
    // One frame: the screen tiled with sprites, 300 of them, 307,200 pixels.
    auto frame = [&](Image& screen, bool reference) {
        int k = 0;
        for (int y = 0; y + SPRITE <= SCREEN_H; y += SPRITE)
            for (int x = 0; x + SPRITE <= SCREEN_W; x += SPRITE) {
                const Image& one = places.at[k++ % PLACES];
                if (reference)
                    reference_blit(screen, one, x, y, opacity);
                else
                    img_blit_alpha(screen, one, x, y, opacity);
            }
    };
    Times t = best_seconds([&] { frame(ours, false); }, [&] { frame(plain, true); });
    double t_ours = t.a, t_plain = t.b;
    double pixels = double(SCREEN_W) * SCREEN_H;
    std::printf("%-34s %8.0f Mpx/s   plain loop %8.0f Mpx/s   speed-up %.2fx%s\n", name,
                pixels / t_ours / 1e6, pixels / t_plain / 1e6, t_plain / t_ours,
                checksum(ours) == checksum(plain) ? "" : "   (results differ!)");
    img_free(ours);
    img_free(plain);
}

static void bench_box_fill()
{
    const int w = 1920, h = 1080;
    Image img;
    img_create(img, w, h);
    size_t bytes = size_t(w) * h * 4;
    auto memset_all = [&] { std::memset(img.pixels, 0x5A, bytes); };
    Times rect = best_seconds([&] { img_rect(img, 0, 0, w, h, 0xFF3366CCu, true); }, memset_all);
    Times fill = best_seconds([&] { img_fill(img, 0xFF3366CCu); }, memset_all);
    double t_rect = rect.a, t_fill = fill.a, t_memset = std::min(rect.b, fill.b);
    double pixels = double(w) * h;
    std::printf("%-34s %8.0f Mpx/s   memset %8.0f Mpx/s   time / memset %.2fx\n",
                "box fill 1920x1080 (img_rect)", pixels / t_rect / 1e6, pixels / t_memset / 1e6,
                t_rect / t_memset);
    std::printf("%-34s %8.0f Mpx/s   memset %8.0f Mpx/s   time / memset %.2fx\n",
                "whole-image fill (img_fill)", pixels / t_fill / 1e6, pixels / t_memset / 1e6,
                t_fill / t_memset);
    img_free(img);
}

int main()
{
    Image ball, glass;
    make_ball(ball);
    make_translucent(glass);
    bench_blits("blit 32x32 ball, opacity 255", ball, 255);
    bench_blits("blit 32x32 ball, opacity 128", ball, 128);
    bench_blits("blit 32x32 all alpha 128", glass, 255);
    bench_box_fill();
    img_free(ball);
    img_free(glass);
    return 0;
}
