// Speed of the PNG writer on a 1024 x 1024 picture: flat areas, gradients, a noisy
// patch and hard edges, the mix a saved canvas holds. Writes the file into the given
// folder and prints the best encoding time; png_bench.py sets it against zlib level 6
// on the same filtered bytes.
#include "gui/png_write.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static const int SIZE = 1024;

static uint32_t scene_pixel(int x, int y, uint64_t& noise)
{
    int dx = x - 600, dy = y - 380;
    if (dx * dx + dy * dy < 200 * 200)
        return 0xFFE04030u;  // a flat disc
    if (x > 100 && x < 400 && y > 600 && y < 900) {
        noise ^= noise << 13;
        noise ^= noise >> 7;
        noise ^= noise << 17;
        uint32_t grain = (uint32_t)(noise >> 40) & 0x0F0F0F;  // photo-like grain
        return 0xFF406080u + grain;
    }
    if ((x / 16 + y / 16) % 2 == 0 && y > 900)
        return 0xFF202020u;  // a checker strip
    return 0xFF000000u | (uint32_t)(x * 255 / SIZE) << 16 | (uint32_t)(y * 255 / SIZE) << 8 |
           (uint32_t)((x ^ y) & 0x3F);
}

int main(int argc, char** argv)
{
    std::string folder = argc > 1 ? argv[1] : ".";
    int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    std::vector<uint32_t> pixels((size_t)SIZE * SIZE);
    uint64_t noise = 0x2545F4914F6CDD1Dull;
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++)
            pixels[(size_t)y * SIZE + x] = scene_pixel(x, y, noise);
    Image image;
    image.width = SIZE;
    image.height = SIZE;
    image.pixels = pixels.data();
    std::string path = folder + "/png_bench.png";
    double best = 1e9;
    for (int round = 0; round < rounds; round++) {
        auto start = std::chrono::steady_clock::now();
        if (img_save_png(image, path.c_str()) != 0) {
            std::fprintf(stderr, "png_bench: cannot write %s\n", path.c_str());
            return 1;
        }
        std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count());
    }
    std::printf("png_bench: %dx%d encoded in %.2f ms (best of %d) -> %s\n", SIZE, SIZE,
                best * 1000, rounds, path.c_str());
    return 0;
}
