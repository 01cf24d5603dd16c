// Fuzz target: the PNG writer over images the input chooses. Bytes 0-1 give the width
// (1-1024), byte 2 the height (1-64), byte 3 bit 0 forces every pixel opaque; the rest,
// repeated, are the pixels, so short inputs make long runs and repeats. The file written
// must decode, by the loader's independent decoder, to exactly the image.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "gui/picture_load.h"
#include "gui/png_write.h"

static const std::string& output_file()
{
    static const std::string name = "fuzz_png_write." + std::to_string(getpid()) + ".png";
    return name;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    int32_t width = 1 + (int32_t)((data[0] | data[1] << 8) % 1024);
    int32_t height = 1 + data[2] % 64;
    bool opaque = data[3] & 1;
    const uint8_t* bytes = data + 4;
    size_t count = size - 4;
    std::vector<uint32_t> pixels((size_t)width * height, opaque ? 0xFF000000u : 0u);
    for (size_t k = 0; count > 0 && k < pixels.size(); k++) {
        uint32_t p = 0;
        for (size_t b = 0; b < 4; b++)
            p = p << 8 | bytes[(k * 4 + b) % count];
        pixels[k] = opaque ? (p | 0xFF000000u) : p;
    }
    Image image;
    image.width = width;
    image.height = height;
    image.pixels = pixels.data();
    if (img_save_png(image, output_file().c_str()) != 0)
        abort();
    Image back;
    if (gui_load_picture(output_file().c_str(), back) != 0 || back.width != width ||
        back.height != height ||
        std::memcmp(back.pixels, pixels.data(), pixels.size() * 4) != 0)
        abort();
    img_free(back);
    std::remove(output_file().c_str());
    return 0;
}
