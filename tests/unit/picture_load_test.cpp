// Picture loader against real files of every format it reads, made fresh by
// tests/make_pictures.py into the build tree (the ctest fixture "pictures"), each beside
// the pixels it must give; then the files it must refuse, leaving the image empty.
#include "gui/picture_load.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Relative to the working directory, not to the test program's own folder, so the tests must start
// in the folder that holds "pictures".
fs::path pictures()
{
    return fs::current_path() / "pictures";
}

// The name is UTF-8 in and UTF-8 out, with forward slashes on every platform. Plain fs::path(name)
// would read it in the local code page on Windows and lose the Polish letters.
std::string picture_path(const std::string& name)
{
    return (pictures() / fs::u8path(name)).generic_u8string();
}

// A file that cannot be opened gives an empty vector, not an error; the missing picture in the
// refusal test relies on that.
std::vector<uint8_t> read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

struct Expected {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

Expected read_expected(const std::string& name)
{
    std::vector<uint8_t> bytes = read_bytes(pictures() / fs::u8path(name + ".expect"));
    Expected e;
    // Without the eight header bytes the size stays 0x0, so pixel_difference reports a size
    // mismatch for any picture that loaded.
    if (bytes.size() < 8)
        return e;
    // Bytes 2C 01 00 00 give 300. The top byte is widened to unsigned before its shift, as a value
    // of 0x80 or more would overflow an int.
    auto le32 = [&bytes](size_t at) {
        return (int32_t)(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                         (uint32_t)bytes[at + 3] << 24);
    };
    e.width = le32(0);
    e.height = le32(4);
    e.rgba.assign(bytes.begin() + 8, bytes.end());
    return e;
}

// The first pixel whose channels stray more than the tolerance, or "" when none does.
std::string pixel_difference(const Image& image, const Expected& e, int tolerance)
{
    // Sizes must agree first, since the loop below indexes both sides by the expected size.
    if (image.width != e.width || image.height != e.height)
        return "size " + std::to_string(image.width) + "x" + std::to_string(image.height);
    for (size_t k = 0; k < (size_t)e.width * e.height; ++k) {
        uint32_t p = image.pixels[k];
        // Image pixels are 0xAARRGGBB, while the expected bytes run R, G, B, A. So 0x80FF0000
        // becomes 255, 0, 0, 128 and lines up with the file.
        int got[4] = {(int)(p >> 16 & 0xFF), (int)(p >> 8 & 0xFF), (int)(p & 0xFF),
                      (int)(p >> 24)};
        for (int c = 0; c < 4; ++c)
            if (std::abs(got[c] - (int)e.rgba[k * 4 + c]) > tolerance)
                return "pixel " + std::to_string(k) + " channel " + std::to_string(c) + ": " +
                       std::to_string(got[c]) + " for " + std::to_string(e.rgba[k * 4 + c]);
    }
    return "";
}

class PictureLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing fixture gives
        // this one message instead of one per picture.
        ASSERT_TRUE(fs::exists(pictures() / "rgba.png"))
            << "no pictures in " << pictures().generic_u8string()
            << ": run through ctest (fixture pictures.make) or tests/make_pictures.py";
    }
};

struct Format {
    const char* file;
    int tolerance;  // per channel; only the lossy format needs any
};

const Format FORMATS[] = {
    {"rgba.png", 0},         {"grey.png", 0},         {"interlaced.png", 0},
    {"deep16.png", 0},       {"palette.png", 0},      {"opaque.gif", 0},
    {"frames.gif", 0},       {"rgb24.bmp", 0},        {"rgba32.bmp", 0},
    {"rgb24.tga", 0},        {"rgba32_rle.tga", 0},   {"smooth.jpg", 8},
    {"progressive.jpg", 8},
    {"wide.png", 0},         {"bild-zażółć.png", 0},
};

TEST_F(PictureLoad, every_format_gives_its_pixels)
{
    for (const Format& f : FORMATS) {
        Image image;
        // Fatal, because a failed load leaves no pixels for the comparison below.
        ASSERT_EQ(gui_load_picture(picture_path(f.file).c_str(), image), 0) << f.file;
        EXPECT_EQ(pixel_difference(image, read_expected(f.file), f.tolerance), "") << f.file;
        img_free(image);
    }
}

TEST_F(PictureLoad, memory_gives_what_the_file_gives)
{
    for (const Format& f : FORMATS) {
        // The test opens the file itself, so the decoder sees bytes alone and must tell the format
        // from them, without a name or extension.
        std::vector<uint8_t> bytes = read_bytes(pictures() / fs::u8path(f.file));
        Image image;
        ASSERT_EQ(gui_load_picture_memory(bytes.data(), bytes.size(), image), 0) << f.file;
        EXPECT_EQ(pixel_difference(image, read_expected(f.file), f.tolerance), "") << f.file;
        img_free(image);
    }
}

// Missing, empty, damaged, of a format not read, or claiming more than the decoder
// takes: -1, and the image stays empty.
const char* const REFUSED[] = {
    "no such picture.png", "empty.png",       "text.png",
    "truncated.png",       "unsupported.ppm", "too_wide.png",
    "too_many_pixels.png", "overfull_huffman.jpg",
};

TEST_F(PictureLoad, refused_files_leave_the_image_empty)
{
    for (const char* name : REFUSED) {
        Image image;
        EXPECT_EQ(gui_load_picture(picture_path(name).c_str(), image), -1) << name;
        EXPECT_EQ(image.pixels, nullptr) << name;
        EXPECT_EQ(image.width, 0) << name;
        // The missing and the empty file both arrive here as zero bytes, so the memory call is
        // also tried with size 0. The image is the one the failed file load left behind.
        std::vector<uint8_t> bytes = read_bytes(pictures() / name);
        EXPECT_EQ(gui_load_picture_memory(bytes.data(), bytes.size(), image), -1) << name;
        EXPECT_EQ(image.pixels, nullptr) << name;
    }
    // A folder exists but is no file. On Linux it can be opened for reading and fails only at the
    // read, a different path from a missing name.
    Image image;
    EXPECT_EQ(gui_load_picture(pictures().generic_u8string().c_str(), image), -1);
    EXPECT_EQ(image.pixels, nullptr);
}

}  // namespace
