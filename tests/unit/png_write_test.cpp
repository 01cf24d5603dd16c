// PNG writer against outside facts: byte-exact files for the code paths (checked once by
// Python's zlib and an encoder of its own), every case image read back by the picture
// loader's decoder, the colour type rule, and the failures: a missing folder, a full
// disk, an image too big to encode. tests/png_check.py reads the same case images.
#include "gui/picture_load.h"
#include "gui/png_write.h"
#include "platform/sys.h"

#include "../png_case_images.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string to_hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A folder of its own for each test, inside the build tree.
class PngWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::current_path() / "scratch" / "png_write" / info->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    std::string path(const std::string& name) const
    {
        return (dir / fs::u8path(name)).generic_u8string();
    }

    fs::path dir;
};

Image view(PngCaseImage& c)
{
    Image image;
    image.width = c.width;
    image.height = c.height;
    image.pixels = c.pixels.data();
    return image;
}

std::vector<uint32_t> loaded_pixels(const std::string& path, int32_t* width, int32_t* height)
{
    Image image;
    if (gui_load_picture(path.c_str(), image) != 0)
        return {};
    *width = image.width;
    *height = image.height;
    std::vector<uint32_t> pixels(image.pixels, image.pixels + (size_t)image.width * image.height);
    img_free(image);
    return pixels;
}

// ---- Exact bytes

struct ExactCase {
    const char* name;
    int32_t width, height;
    uint32_t colour;
    const char* hex;  // the whole file
};

// Literals of both code lengths, a long run at distance 1 with length extra bits, a whole
// row repeated at a distance with extra bits; padding and Adler-32 in every one.
const ExactCase EXACT_CASES[] = {
    {"one_opaque_pixel", 1, 1, 0xFF123456u,
     "89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c4944415478"
     "0163143209030000fc009e1d0535410000000049454e44ae426082"},
    {"one_translucent_pixel", 1, 1, 0x80FEDCBAu,
     "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d4944415478"
     "0163fc7767570300088a03162206c3500000000049454e44ae426082"},
    {"two_uniform_rows", 70, 2, 0xFFC0FFEEu,
     "89504e470d0a1a0a0000000d49484452000000460000000208020000006a853da9000000124944415478"
     "01633cf0ff1dc3f002c3d04b00972e055d8dc518c20000000049454e44ae426082"},
};

TEST_F(PngWrite, files_match_the_checked_bytes)
{
    for (const ExactCase& c : EXACT_CASES) {
        PngCaseImage source = png_case_filled(c.name, c.width, c.height, c.colour);
        Image image = view(source);
        ASSERT_EQ(img_save_png(image, path("exact.png").c_str()), 0) << c.name;
        EXPECT_EQ(to_hex(read_bytes(dir / "exact.png")), c.hex) << c.name;
    }
}

TEST_F(PngWrite, chunk_carries_length_type_and_crc)
{
    FILE* file = sys_fopen(path("chunk.bin").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const uint8_t data[] = {'a', 'b', 'c'};
    EXPECT_EQ(png_write_chunk(file, "IEND", nullptr, 0), 1);
    EXPECT_EQ(png_write_chunk(file, "tEXt", data, 3), 1);
    ASSERT_EQ(std::fclose(file), 0);
    // The empty IEND chunk's CRC is the well-known AE 42 60 82; the other is zlib's crc32.
    EXPECT_EQ(to_hex(read_bytes(dir / "chunk.bin")),
              "0000000049454e44ae426082"
              "0000000374455874616263fc859b88");
}

// ---- Read back by an independent decoder

TEST_F(PngWrite, every_case_image_decodes_to_its_pixels)
{
    std::vector<PngCaseImage> cases = png_case_images();
    for (PngCaseImage& c : cases) {
        Image image = view(c);
        std::string file = path(c.name + ".png");
        ASSERT_EQ(img_save_png(image, file.c_str()), 0) << c.name;
        int32_t width = 0, height = 0;
        std::vector<uint32_t> back = loaded_pixels(file, &width, &height);
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
        EXPECT_TRUE(back == c.pixels) << c.name;
    }
}

TEST_F(PngWrite, colour_type_follows_the_alpha_bytes)
{
    struct Case {
        const char* name;
        uint32_t colour;
        uint32_t odd_pixel;  // put at (2, 1)
        int colour_type;
    };
    const Case cases[] = {
        {"all_opaque", 0xFF102030u, 0xFFFFFFFFu, 2},
        {"one_alpha_254", 0xFF102030u, 0xFE102030u, 6},
        {"one_clear_pixel", 0xFF102030u, 0x00102030u, 6},
        {"all_clear", 0x00000000u, 0x00000000u, 6},
    };
    for (const Case& c : cases) {
        PngCaseImage source = png_case_filled(c.name, 5, 3, c.colour);
        source.pixels[1 * 5 + 2] = c.odd_pixel;
        Image image = view(source);
        ASSERT_EQ(img_save_png(image, path("type.png").c_str()), 0) << c.name;
        std::string bytes = read_bytes(dir / "type.png");
        ASSERT_GT(bytes.size(), 26u);
        EXPECT_EQ((int)(unsigned char)bytes[25], c.colour_type) << c.name;
    }
}

TEST_F(PngWrite, same_image_gives_same_bytes)
{
    PngCaseImage source = png_case_noise("twice", 300, 200, 77, true);
    for (size_t k = 0; k < source.pixels.size(); k += 7)
        source.pixels[k] = 0x80808080u;
    Image image = view(source);
    ASSERT_EQ(img_save_png(image, path("a.png").c_str()), 0);
    ASSERT_EQ(img_save_png(image, path("b.png").c_str()), 0);
    EXPECT_TRUE(read_bytes(dir / "a.png") == read_bytes(dir / "b.png"));
}

TEST_F(PngWrite, utf8_file_name_is_the_name_on_disk)
{
    PngCaseImage source = png_case_gradient("name", 9, 4);
    Image image = view(source);
    std::string name = "zażółć gęślą.png";
    ASSERT_EQ(img_save_png(image, path(name).c_str()), 0);
    EXPECT_TRUE(fs::exists(dir / fs::u8path(name)));
    int32_t width = 0, height = 0;
    EXPECT_TRUE(loaded_pixels(path(name), &width, &height) == source.pixels);
}

// ---- Failures

TEST_F(PngWrite, missing_folder_cannot_be_written)
{
    PngCaseImage source = png_case_filled("x", 2, 2, 0xFF000000u);
    Image image = view(source);
    EXPECT_EQ(img_save_png(image, path("no such folder/x.png").c_str()), -2);
    EXPECT_FALSE(fs::exists(dir / "no such folder"));
}

#ifndef _WIN32
TEST_F(PngWrite, full_disk_is_a_write_failure)
{
    PngCaseImage source = png_case_noise("x", 64, 64, 5, false);
    Image image = view(source);
    EXPECT_EQ(img_save_png(image, "/dev/full"), -2);
}
#endif

// Filtered data of 2^31 bytes or more is refused as out of memory, before a pixel is read
// (the one real pixel here stands for a block that is never touched) and before the file
// is made.
TEST_F(PngWrite, image_too_big_to_encode_is_out_of_memory)
{
    uint32_t pixel = 0xFF000000u;
    const int32_t sizes[][2] = {
        {65536, 65536},
        {715827883, 1},  // 1 + 3 x 715827883 = 2^31 exactly
        {1, 536870912},  // 4 bytes a row: 2^31 again
        {2147483647, 2147483647},
    };
    for (const auto& size : sizes) {
        Image image;
        image.width = size[0];
        image.height = size[1];
        image.pixels = &pixel;
        EXPECT_EQ(img_save_png(image, path("big.png").c_str()), -1) << size[0] << "x" << size[1];
        image.pixels = nullptr;
    }
    EXPECT_FALSE(fs::exists(dir / "big.png"));
}

}  // namespace
