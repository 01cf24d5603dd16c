// Writes every image of the PNG case table into a folder, as NAME.png by the writer and
// NAME.raw (width, height and the 0xAARRGGBB pixels, all little-endian 32-bit) for
// png_check.py, which reads them with tools of its own.
#include "gui/png_write.h"
#include "png_case_images.h"

#include <cstdio>
#include <string>

static bool write_raw(const std::string& path, const PngCaseImage& image)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::vector<uint8_t> bytes;
    auto put32 = [&bytes](uint32_t v) {
        for (int k = 0; k < 4; ++k)
            bytes.push_back((uint8_t)(v >> (8 * k)));
    };
    put32((uint32_t)image.width);
    put32((uint32_t)image.height);
    for (uint32_t p : image.pixels)
        put32(p);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: png_cases FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    int failures = 0;
    std::vector<PngCaseImage> cases = png_case_images();
    for (PngCaseImage& c : cases) {
        Image image;
        image.width = c.width;
        image.height = c.height;
        image.pixels = c.pixels.data();
        int result = img_save_png(image, (folder + "/" + c.name + ".png").c_str());
        if (result != 0 || !write_raw(folder + "/" + c.name + ".raw", c)) {
            std::fprintf(stderr, "png_cases: %s failed (%d)\n", c.name.c_str(), result);
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
