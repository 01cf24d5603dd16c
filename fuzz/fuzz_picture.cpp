// Fuzz target: the picture loader on hostile bytes, from memory and from a file. Whatever
// the bytes claim, the loader refuses them and leaves the image empty, or gives an image
// of the size the header claims whose every pixel can be read; both ways agree on the
// outcome and the size. (Not on the pixels: the decoder fills palette indices beyond a
// short palette from memory it never set.) Headers claiming more than 16M pixels are
// skipped: they would only measure the memory limit.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <stb/stb_image.h>
#include <unistd.h>

#include "gui/picture_load.h"

static const size_t MAX_PIXELS = (size_t)1 << 24;

static const std::string& input_file()
{
    static const std::string name = "fuzz_picture." + std::to_string(getpid());
    return name;
}

static bool write_input(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(input_file().c_str(), "wb");
    if (!file)
        return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

// Every pixel is touched, so that a short block shows under the sanitizer.
static void touch_pixels(const Image& image)
{
    if (image.width <= 0 || image.height <= 0 || !image.pixels)
        abort();
    volatile uint32_t sum = 0;
    for (size_t k = 0; k < (size_t)image.width * image.height; k++)
        sum = sum + image.pixels[k];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int width = 0, height = 0, channels = 0;
    // The decoder's own header reading meets the same damaged tables the loader refuses.
    bool claimed = size > 0 && size <= INT_MAX && gui_jpeg_tables_fit(data, size) &&
                   stbi_info_from_memory(data, (int)size, &width, &height, &channels);
    if (claimed && (size_t)width * (size_t)height > MAX_PIXELS)
        return 0;
    Image from_memory;
    int result = gui_load_picture_memory(data, size, from_memory);
    if (result != 0 && (result != -1 || from_memory.pixels || from_memory.width))
        abort();
    if (!write_input(data, size))
        abort();
    Image from_file;
    if (gui_load_picture(input_file().c_str(), from_file) != result)
        abort();
    if (result == 0) {
        if (claimed && (from_memory.width != width || from_memory.height != height))
            abort();
        if (from_file.width != from_memory.width || from_file.height != from_memory.height)
            abort();
        touch_pixels(from_memory);
        touch_pixels(from_file);
    }
    img_free(from_memory);
    img_free(from_file);
    std::remove(input_file().c_str());
    return 0;
}
