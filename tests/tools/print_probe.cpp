// Test driver for picture jobs, which no program can start yet, built for both targets:
//   print_probe picture ADDRESS WIDTH HEIGHT FIT
// prints a test card (colour bands, a black frame, a half-transparent square) to the
// printer address. Prints "printed", or "error: MESSAGE" and exits with 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/prn.h"

static std::vector<uint32_t> test_card(int width, int height)
{
    static const uint32_t bands[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint32_t colour = bands[(4 * x) / width];
            if (x < 2 || y < 2 || x >= width - 2 || y >= height - 2)
                colour = 0xFF000000u;
            else if (x > width / 3 && x < 2 * width / 3 && y > height / 3 && y < 2 * height / 3)
                colour = 0x00000000u;  // fully transparent: white on paper
            pixels[static_cast<size_t>(y) * width + x] = colour;
        }
    return pixels;
}

int main(int argc, char** argv)
{
    if (argc != 6 || strcmp(argv[1], "picture") != 0) {
        std::fprintf(stderr, "usage: print_probe picture ADDRESS WIDTH HEIGHT FIT\n");
        return 2;
    }
    int width = atoi(argv[3]);
    int height = atoi(argv[4]);
    std::vector<uint32_t> pixels =
        width > 0 && height > 0 ? test_card(width, height) : std::vector<uint32_t>(1);
    if (prn_print_picture(argv[2], pixels.data(), width, height, atoi(argv[5])) < 0) {
        std::printf("error: %s\n", prn_last_error());
        return 1;
    }
    std::printf("printed\n");
    return 0;
}
