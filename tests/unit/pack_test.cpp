// The pack reader on images built by hand: plain and scrambled payloads, and damaged or
// hostile trailers that must leave the file "not packed" without a read outside it. Also
// the comment stripping and the window-class check the -pack writer applies.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/pack.h"

namespace fs = std::filesystem;

namespace {

// Appends the value with its low byte first, whatever the order of the host: 1000, which is 0x3E8,
// becomes E8 03 00 00.
void put_u32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out += (char)((value >> (8 * i)) & 0xFF);
}

// Lays the files end to end as name length, name, text length, text, with no terminators or
// padding. One file "p.bas" holding "X" takes 4 + 5 + 4 + 1 = 14 bytes.
std::string payload_of(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::string payload;
    for (const auto& file : files) {
        put_u32(payload, (uint32_t)file.first.size());
        payload += file.first;
        put_u32(payload, (uint32_t)file.second.size());
        payload += file.second;
    }
    return payload;
}

// Builds the 16 bytes that end a packed file: payload length, number of files and an
// eight-character magic. The magic is copied by count, so it must have at least eight characters;
// no terminator is written.
std::string trailer(uint32_t payload_length, uint32_t count, const char* magic)
{
    std::string out;
    put_u32(out, payload_length);
    put_u32(out, count);
    return out + std::string(magic, 8);
}

// These 22 bytes go in front of the payload. The reader has to report their number as the image
// length when it accepts a file.
const std::string IMAGE = "MZ-pretend-image-bytes";

// Gives each test its own temporary file and an empty pack table. The reader delivers its entries
// through the globals g_pack_table and g_pack_count, so both are cleared in SetUp, or entries of
// an earlier test could pass for new ones.
class PackReader : public ::testing::Test {
protected:
    fs::path path;
    size_t file_length = 0;
    size_t image_length = 0;

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name is part of the file name, so different tests do not write to the same
        // file.
        path = fs::temp_directory_path() / ("quorlin-pack-" + std::string(info->name()) + ".bin");
        g_pack_table = nullptr;
        g_pack_count = 0;
    }
    void TearDown() override { fs::remove(path); }

    // Reads a file of these bytes; true when its bytes came back unchanged.
    bool read_back(const std::string& bytes)
    {
        // Binary mode keeps Windows from turning line feeds into pairs, which would shift the
        // lengths in the trailer.
        FILE* file = fopen(path.string().c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
        unsigned char* got = pack_read_payload(path.string().c_str(), &file_length, &image_length);
        bool same = got && file_length == bytes.size() && memcmp(got, bytes.data(), bytes.size()) == 0;
        // The buffer is released here, yet tests read g_pack_table afterwards, so its entries must
        // not point into it. As the bytes must also equal the file, a scrambled payload has to be
        // restored in a separate copy.
        free(got);
        return same;
    }
};

TEST_F(PackReader, plain_payload_gives_the_entries_in_order)
{
    std::string payload = payload_of({{"prog.bas", "PRINT 1\n"}, {"m.bas", "MODULE m\n"}});
    std::string file = IMAGE + payload + trailer((uint32_t)payload.size(), 2, "QORPACK1");
    ASSERT_TRUE(read_back(file));
    // The image ends where the payload starts: file length less the trailer and the payload.
    EXPECT_EQ(image_length, IMAGE.size());
    ASSERT_EQ(g_pack_count, 2);
    EXPECT_STREQ(g_pack_table[0].name, "prog.bas");
    EXPECT_STREQ(g_pack_table[0].text, "PRINT 1\n");
    EXPECT_STREQ(g_pack_table[1].name, "m.bas");
    EXPECT_STREQ(g_pack_table[1].text, "MODULE m\n");
    // One entry with null pointers follows the last file, so the table can also be walked without
    // the count.
    EXPECT_EQ(g_pack_table[2].name, nullptr);
    EXPECT_EQ(g_pack_table[2].text, nullptr);
}

TEST_F(PackReader, scrambled_payload_is_restored_and_hidden_in_the_file)
{
    std::string payload = payload_of({{"prog.bas", "PRINT \"secret words\"\n"}});
    std::string scrambled = payload;
    // Only the payload is scrambled, in place. The trailer stays plain, and its magic QORPACK2
    // tells the reader to undo the scrambling.
    pack_scramble((unsigned char*)&scrambled[0], scrambled.size());
    EXPECT_EQ(scrambled.find("secret"), std::string::npos);
    std::string file = IMAGE + scrambled + trailer((uint32_t)scrambled.size(), 1, "QORPACK2");
    ASSERT_TRUE(read_back(file));
    EXPECT_EQ(image_length, IMAGE.size());
    ASSERT_EQ(g_pack_count, 1);
    EXPECT_STREQ(g_pack_table[0].text, "PRINT \"secret words\"\n");
}

TEST(PackScramble, applying_it_twice_restores_the_bytes)
{
    std::string bytes = "any bytes \x01\xff at all";
    std::string copy = bytes;
    pack_scramble((unsigned char*)&copy[0], copy.size());
    // Without this check a scramble that changes nothing would pass the test as well.
    EXPECT_NE(copy, bytes);
    pack_scramble((unsigned char*)&copy[0], copy.size());
    EXPECT_EQ(copy, bytes);
}

// Each of these must read as a plain, unpacked file: image length = file length.
TEST_F(PackReader, damaged_or_hostile_trailers_are_not_packed)
{
    std::string good = payload_of({{"p.bas", "PRINT 1\n"}});
    uint32_t n = (uint32_t)good.size();
    std::string name_past_end;
    // Claims a name of 1000 bytes where only five follow.
    put_u32(name_past_end, 1000);
    name_past_end += "p.bas";
    std::string text_past_end;
    put_u32(text_past_end, 5);
    text_past_end += "p.bas";
    // The name is sound and only the text length is false. In the file the text starts at 22 + 13
    // = 35, and 35 + 0x7FFFFFF0 no longer fits a signed 32-bit number, so a bounds check done by
    // such an addition would wrap.
    put_u32(text_past_end, 0x7FFFFFF0u);
    text_past_end += "x";
    // The sound payload is 4 + 5 + 4 + 8 = 21 bytes, and 22 + 21 = 43 bytes stand before the
    // trailer; the row with a payload longer than the file asks for 44. Cutting the trailer to 12
    // of its 16 bytes loses half of the magic. Two files are announced where the bytes of one are
    // present, and plain bytes under QORPACK2 turn into garbage lengths once the scrambling is
    // undone.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"only a trailer's length", trailer(0, 1, "QORPACK1")},
        {"truncated trailer", IMAGE + good + trailer(n, 1, "QORPACK1").substr(0, 12)},
        {"wrong magic", IMAGE + good + trailer(n, 1, "QORPACK9")},
        {"zero files", IMAGE + good + trailer(n, 0, "QORPACK1")},
        {"negative payload length", IMAGE + good + trailer(0x80000000u, 1, "QORPACK1")},
        {"payload longer than the file", IMAGE + good + trailer(n + (uint32_t)IMAGE.size() + 1, 1, "QORPACK1")},
        {"payload length all ones", IMAGE + good + trailer(0xFFFFFFFFu, 1, "QORPACK1")},
        {"more files than fit", IMAGE + good + trailer(n, 0xFFFFFFFFu, "QORPACK1")},
        {"second file past the payload", IMAGE + good + trailer(n, 2, "QORPACK1")},
        {"name running past the payload",
         IMAGE + name_past_end + trailer((uint32_t)name_past_end.size(), 1, "QORPACK1")},
        {"text running past the payload",
         IMAGE + text_past_end + trailer((uint32_t)text_past_end.size(), 1, "QORPACK1")},
        {"scrambled garbage", IMAGE + good + trailer(n, 1, "QORPACK2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // read_back does not clear the table, and SetUp runs once per test, not once per case.
        g_pack_count = 0;
        g_pack_table = nullptr;
        // A file that is not packed is still returned whole; only the table stays empty and the
        // image length covers all of it.
        ASSERT_TRUE(read_back(c.bytes));
        EXPECT_EQ(image_length, c.bytes.size());
        EXPECT_EQ(g_pack_count, 0);
        EXPECT_EQ(g_pack_table, nullptr);
    }
}

// The counterpart to a payload that is one byte too long: here it starts exactly at byte 0, which
// is allowed and leaves an image of length 0.
TEST_F(PackReader, payload_filling_the_whole_file_is_accepted)
{
    std::string payload = payload_of({{"p.bas", "X"}});
    ASSERT_TRUE(read_back(payload + trailer((uint32_t)payload.size(), 1, "QORPACK1")));
    EXPECT_EQ(image_length, 0u);
    EXPECT_EQ(g_pack_count, 1);
}

TEST(PackReaderFile, missing_file_gives_nothing)
{
    size_t length = 0, image = 0;
    EXPECT_EQ(pack_read_payload("/nonexistent/quorlin-pack-none.bin", &length, &image), nullptr);
}

TEST(PackStripComments, comments_go_and_line_feeds_stay)
{
    // Line feeds are kept so that line numbers stay the same after stripping. REM takes the blanks
    // before it and the carriage return after it, but REMARK is an ordinary name. Comment marks
    // inside quotes are text, and an unclosed quote ends with its line, so the mark on the next
    // line counts again.
    struct Case {
        const char* text;
        const char* stripped;
    } cases[] = {
        {"REM note\nPRINT 1\n", "\nPRINT 1\n"},
        {"  rem\n", "\n"},
        {"REM", ""},
        {"REMARK = 1\n", "REMARK = 1\n"},
        {"x = 1 ' note\n", "x = 1 \n"},
        {"x = 1 ! note\n", "x = 1 \n"},
        {"PRINT \"a ' b ! c\" ' real\n", "PRINT \"a ' b ! c\" \n"},
        {"PRINT \"a\n' b\n", "PRINT \"a\n\n"},
        {"\n\n", "\n\n"},
        {"REM a\r\nx\r\n", "\nx\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The stripping works in place, so it needs a writable copy of the literal.
        std::string text = c.text;
        pack_strip_comments(&text[0]);
        // The comparison goes through c_str because the string object keeps its old size; the
        // shortened text ends at the terminator inside it.
        EXPECT_STREQ(text.c_str(), c.stripped);
    }
}

TEST(PackWindowCheck, only_the_classes_gui_and_game_count)
{
    // GUI and GAME count in either letter case, after a line number and anywhere in the comma list
    // of a USE. A file name in quotes, the alias after AS, printed text and comments do not count.
    // The last row checks that the scan stops at the end of the text inside an open quote.
    struct Case {
        const char* text;
        bool window;
    } cases[] = {
        {"USE GUI\n", true},
        {"use game\n", true},
        {"USE NET, GUI\n", true},
        {"10 USE GUI\n", true},
        {"PRINT 1\n  USE GAME\n", true},
        {"USE NET\n", false},
        {"USE \"guide.bas\"\n", false},
        {"USE \"game.bas\" AS gui\n", false},
        {"PRINT \"USE GUI\"\n", false},
        {"REM USE GUI\n", false},
        {"USE NET ' GUI later\n", false},
        {"x = 1: y = \"unterminated\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pack_names_window_class(c.text), c.window);
    }
}

TEST(PackList, a_name_already_listed_is_not_added_again)
{
    std::vector<PackEntry> list;
    EXPECT_EQ(pack_list_add(list, "a.bas", strdup("one")), 1);
    // The second text is refused with 0, and the entry that came first keeps its own text.
    EXPECT_EQ(pack_list_add(list, "a.bas", strdup("two")), 0);
    EXPECT_EQ(pack_list_add(list, "b.bas", strdup("three")), 1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].text, "one");
}

}  // namespace
