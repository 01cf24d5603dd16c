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
#include <vector>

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

// The decoder trusts the symbol counts of a JPEG's Huffman tables: a table whose
// counts add up to more than 256 makes it write past its arrays. Such a file is
// damaged, so it is refused before the decoder sees it. The walk below reads the
// segments exactly as the decoder does wherever the decoder would go on (bytes past the
// end read as 0, padding skipped between header segments); where the decoder would
// give up, the walk ends and leaves the refusal to it.
namespace {

struct JpegWalk {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

enum JpegStep { JPEG_GO_ON, JPEG_LEAVE_IT, JPEG_DAMAGED };

constexpr int JPEG_NO_MARKER = -1;

unsigned jpeg_byte(JpegWalk& w)
{
    return w.pos < w.size ? w.data[w.pos++] : 0u;
}

unsigned jpeg_word(JpegWalk& w)
{
    unsigned high = jpeg_byte(w);
    return high << 8 | jpeg_byte(w);
}

void jpeg_skip(JpegWalk& w, size_t count)
{
    w.pos = count > w.size - w.pos ? w.size : w.pos + count;
}

int jpeg_marker(JpegWalk& w)
{
    if (w.pos >= w.size || jpeg_byte(w) != 0xFF)
        return JPEG_NO_MARKER;
    unsigned x = 0xFF;
    while (x == 0xFF && w.pos < w.size)
        x = jpeg_byte(w);
    return x == 0xFF ? JPEG_NO_MARKER : (int)x;
}

JpegStep jpeg_huffman_tables(JpegWalk& w)
{
    long left = (long)jpeg_word(w) - 2;
    while (left > 0) {
        unsigned header = jpeg_byte(w);
        if ((header >> 4) > 1 || (header & 15) > 3)
            return JPEG_LEAVE_IT;
        unsigned symbols = 0;
        for (int k = 0; k < 16; k++)
            symbols += jpeg_byte(w);
        if (symbols > 256)
            return JPEG_DAMAGED;
        jpeg_skip(w, symbols);
        left -= 17 + (long)symbols;
    }
    return left == 0 ? JPEG_GO_ON : JPEG_LEAVE_IT;
}

JpegStep jpeg_quant_tables(JpegWalk& w)
{
    long left = (long)jpeg_word(w) - 2;
    while (left > 0) {
        unsigned header = jpeg_byte(w);
        unsigned precision = header >> 4;
        if (precision > 1 || (header & 15) > 3)
            return JPEG_LEAVE_IT;
        jpeg_skip(w, precision ? 128 : 64);
        left -= precision ? 129 : 65;
    }
    return left == 0 ? JPEG_GO_ON : JPEG_LEAVE_IT;
}

JpegStep jpeg_segment(JpegWalk& w, int marker)
{
    if (marker == 0xC4)
        return jpeg_huffman_tables(w);
    if (marker == 0xDB)
        return jpeg_quant_tables(w);
    if (marker == 0xDD) {
        if (jpeg_word(w) != 4)
            return JPEG_LEAVE_IT;
        jpeg_word(w);
        return JPEG_GO_ON;
    }
    if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) {
        unsigned length = jpeg_word(w);
        if (length < 2)
            return JPEG_LEAVE_IT;
        jpeg_skip(w, length - 2);
        return JPEG_GO_ON;
    }
    return JPEG_LEAVE_IT;
}

bool jpeg_frame_marker(int marker)
{
    return marker >= 0xC0 && marker <= 0xC2;
}

// Entropy-coded data ends at the first marker that is neither a stuffed 0 nor a restart.
void jpeg_skip_scan_data(JpegWalk& w)
{
    while (w.pos + 1 < w.size &&
           !(w.data[w.pos] == 0xFF && w.data[w.pos + 1] != 0 &&
             (w.data[w.pos + 1] < 0xD0 || w.data[w.pos + 1] > 0xD7)))
        w.pos++;
}

bool jpeg_tables_fit(JpegWalk& w)
{
    int marker = jpeg_marker(w);
    while (!jpeg_frame_marker(marker)) {
        JpegStep step = jpeg_segment(w, marker);
        if (step != JPEG_GO_ON)
            return step != JPEG_DAMAGED;
        do {
            if (w.pos >= w.size)
                return true;
            marker = jpeg_marker(w);
        } while (marker == JPEG_NO_MARKER);
    }
    jpeg_skip(w, jpeg_word(w) - 2u);
    for (marker = jpeg_marker(w); marker != 0xD9; marker = jpeg_marker(w)) {
        if (marker == 0xDA) {
            jpeg_skip(w, jpeg_word(w) - 2u);
            jpeg_skip_scan_data(w);
        } else if (marker == 0xDC) {
            jpeg_word(w);
            jpeg_word(w);
        } else if (marker == JPEG_NO_MARKER) {
            return true;
        } else {
            JpegStep step = jpeg_segment(w, marker);
            if (step != JPEG_GO_ON)
                return step != JPEG_DAMAGED;
        }
    }
    return true;
}

}  // namespace

// The decoder takes a file for a JPEG when its first marker, after any fill bytes, is
// the start of image.
bool gui_jpeg_tables_fit(const uint8_t* data, size_t size)
{
    JpegWalk w{data, size, 0};
    if (jpeg_marker(w) != 0xD8)
        return true;
    return jpeg_tables_fit(w);
}

// A file that may be a JPEG (its first byte is a marker's) is read once for the table
// walk above, then decoded from its start.
static bool gui_picture_file_fits(FILE* file)
{
    int first = std::fgetc(file);
    bool fits = true;
    if (first == 0xFF) {
        std::vector<uint8_t> bytes(1, 0xFF);
        unsigned char chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
        fits = gui_jpeg_tables_fit(bytes.data(), bytes.size());
    }
    return fits && std::fseek(file, 0, SEEK_SET) == 0;
}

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
    if (!file || !gui_picture_file_fits(file.get()))
        return -1;
    int width = 0, height = 0, channels = 0;
    DecodedPixels rgba(stbi_load_from_file(file.get(), &width, &height, &channels, 4));
    file.reset();
    return gui_picture_from_rgba(std::move(rgba), width, height, image);
}

int gui_load_picture_memory(const uint8_t* data, size_t size, Image& image)
{
    if (size > (size_t)INT_MAX || !gui_jpeg_tables_fit(data, size))
        return -1;
    int width = 0, height = 0, channels = 0;
    DecodedPixels rgba(stbi_load_from_memory(data, (int)size, &width, &height, &channels, 4));
    return gui_picture_from_rgba(std::move(rgba), width, height, image);
}
