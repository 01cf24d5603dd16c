// Picture loader over stb_image, built here and nowhere else, with only the formats the
// system reads: PNG, JPEG, BMP, GIF (its first frame) and TGA. The decoder's RGBA bytes
// become 0xAARRGGBB pixels. The decoder's own failure texts are never shown.
#include "gui/picture_load.h"

#include "platform/sys.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_ONLY_TGA
#define STBI_NO_LINEAR
#define STBI_NO_FAILURE_STRINGS
#include <stb_image.h>

namespace {

struct DecodedFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};
using DecodedPixels = std::unique_ptr<stbi_uc, DecodedFree>;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

// R, G, B, A bytes, rows top-down, into a new image of the same size.
static int gui_picture_from_rgba(DecodedPixels rgba, int width, int height, Image& image)
{
    if (!rgba || img_create(image, width, height) != 0)
        return -1;
    const stbi_uc* in = rgba.get();
    size_t count = (size_t)width * (size_t)height;
    for (size_t k = 0; k < count; ++k, in += 4)
        image.pixels[k] = (uint32_t)in[3] << 24 | (uint32_t)in[0] << 16 |
                          (uint32_t)in[1] << 8 | in[2];
    return 0;
}

int gui_load_picture(const char* path, Image& image)
{
    std::unique_ptr<FILE, FileCloser> file(sys_fopen(path, "rb"));
    if (!file)
        return -1;
    int width = 0, height = 0, channels = 0;
    DecodedPixels rgba(stbi_load_from_file(file.get(), &width, &height, &channels, 4));
    file.reset();
    return gui_picture_from_rgba(std::move(rgba), width, height, image);
}

int gui_load_picture_memory(const uint8_t* data, size_t size, Image& image)
{
    if (size > (size_t)INT_MAX)
        return -1;
    int width = 0, height = 0, channels = 0;
    DecodedPixels rgba(stbi_load_from_memory(data, (int)size, &width, &height, &channels, 4));
    return gui_picture_from_rgba(std::move(rgba), width, height, image);
}
