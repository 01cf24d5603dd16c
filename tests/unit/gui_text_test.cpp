// Toolkit text rules: strict UTF-8 with its byte-wise fallback, the way back with lone
// surrogates, mnemonics, CR LF, character positions, cuts that keep characters whole and
// TABLE rows whose long non-ASCII cells survive a round trip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/gui_text.h"

namespace {

struct WideCase {
    const char* name;
    std::string utf8;
    std::u16string wide;
};

// Bytes the strict conversion refuses come back one unit per byte.
const WideCase k_to_wide[] = {
    {"ascii", "abc", u"abc"},
    {"empty", "", u""},
    {"two_three_four_bytes", "\xC5\xBC\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u017C\u20AC\U0001F600"},
    {"highest_code_point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"above_highest", "a\xF4\x90\x80\x80", u"a\u00F4\u0090\u0080\u0080"},
    {"overlong_slash", "\xC0\xAF", u"\u00C0\u00AF"},
    {"overlong_three", "\xE0\x80\xAF", u"\u00E0\u0080\u00AF"},
    {"encoded_surrogate", "\xED\xA0\x80", u"\u00ED\u00A0\u0080"},
    {"cut_sequence", "z\xC5", u"z\u00C5"},
    {"lone_continuation", "\x80x", u"\u0080x"},
    {"latin1_text", "caf\xE9", u"caf\u00E9"},
    {"whole_text_falls_back", "\xC5\xBC\xFF", u"\u00C5\u00BC\u00FF"},
    {"noncharacter_is_valid", "\xEF\xBF\xBE", u"\uFFFE"},
};

// One bad byte sends the whole text to the fallback, not just the part around it: a valid two-byte
// character followed by FF comes back as three units.
class ToWide : public ::testing::TestWithParam<WideCase> {};
TEST_P(ToWide, strict_or_byte_by_byte) {
    // The C string and std::string overloads must agree, so no case may contain a zero byte, where
    // the first would end.
    EXPECT_EQ(gui_utf8_to_wide(GetParam().utf8.c_str()), GetParam().wide);
    EXPECT_EQ(gui_utf8_to_wide(GetParam().utf8), GetParam().wide);
}
INSTANTIATE_TEST_SUITE_P(Text, ToWide, ::testing::ValuesIn(k_to_wide),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GuiText, null_converts_to_empty) { EXPECT_EQ(gui_utf8_to_wide(nullptr), u""); }

TEST(GuiText, back_to_utf8_with_lone_surrogates_replaced) {
    EXPECT_EQ(gui_wide_to_utf8(u"\u017C\U0001F600x"), "\xC5\xBC\xF0\x9F\x98\x80x");
    std::u16string lone_high = u"a";
    lone_high += char16_t(0xD83D);
    EXPECT_EQ(gui_wide_to_utf8(lone_high), "a\xEF\xBF\xBD");
    std::u16string lone_low(1, char16_t(0xDE00));
    lone_low += u'b';
    // The literal is split because a hex escape would take the following b as another digit.
    EXPECT_EQ(gui_wide_to_utf8(lone_low),
              "\xEF\xBF\xBD"
              "b");
    std::u16string reversed = {char16_t(0xDE00), char16_t(0xD83D)};
    EXPECT_EQ(gui_wide_to_utf8(reversed), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(gui_wide_to_utf8(u""), "");
}

TEST(GuiText, mnemonics_in_captions) {
    // A single underscore becomes the & that marks a mnemonic, a double one becomes a plain
    // underscore, and a real & is doubled. Pairs are taken from the left, so "___x" gives an
    // underscore and then the mark.
    struct Case {
        const char* text;
        std::u16string caption;
    } cases[] = {{"_File", u"&File"},
                 {"Salt & pepper", u"Salt && pepper"},
                 {"snake__case", u"snake_case"},
                 {"___x", u"_&x"},
                 {"a_", u"a&"},
                 {"&&", u"&&&&"},
                 {"_Żółw", u"&Żółw"},
                 {"", u""}};
    for (const Case& c : cases) EXPECT_EQ(gui_menu_text(c.text), c.caption) << c.text;
    EXPECT_EQ(gui_menu_caption("_Open", 'o'), u"&Open\tCtrl+O");
    EXPECT_EQ(gui_menu_caption("Save", 0), u"Save");
    // Stripping keeps one & of each pair and drops a single one, even at the very end.
    EXPECT_EQ(gui_strip_mnemonics(u"&Open && close&"), u"Open & close");
}

TEST(GuiText, crlf_before_every_bare_lf) {
    EXPECT_EQ(gui_text_to_crlf("\na\nb\r\nc\r\r\n"), u"\r\na\r\nb\r\nc\r\r\n");
    EXPECT_EQ(gui_text_to_crlf(nullptr), u"");
}

// CR LF counts as one character, as does a surrogate pair, and even CR CR LF does. In "a\r\nb" two
// characters end at index 3, and a count beyond the text stops at its length.
TEST(GuiText, character_positions_in_utf16) {
    struct Case {
        std::u16string text;
        long n;
        size_t index;
    } cases[] = {{u"a\r\nb", 2, 3},      {u"a\r\nb", 3, 4},      {u"a\r\nb", 9, 4},  {u"abc", 0, 0},
                 {u"\U0001F600x", 1, 2}, {u"\U0001F600x", 2, 3}, {u"\r\r\nz", 1, 3}, {u"", 5, 0}};
    for (const Case& c : cases) EXPECT_EQ(gui_char_to_utf16_index(c.text, c.n), c.index) << c.n;
}

TEST(GuiText, cuts_keep_characters_whole) {
    std::string s = "ab\xC5\xBC\xF0\x9F\x98\x80";  // a b ż 😀
    // The limit is in bytes. A limit of 3 falls inside the two-byte character and moves back to 2;
    // limits 5 to 7 fall inside the four-byte one and move back to 4.
    size_t expect8[] = {0, 1, 2, 2, 4, 4, 4, 4, 8, 8};
    for (size_t max = 0; max < 10; ++max)
        EXPECT_EQ(gui_utf8_cut_length(s.data(), s.size(), max), expect8[max]) << max;
    std::u16string w = u"a\U0001F600b";
    size_t expect16[] = {0, 1, 1, 3, 4, 4};
    for (size_t max = 0; max < 6; ++max)
        EXPECT_EQ(gui_utf16_cut_length(w.data(), w.size(), max), expect16[max]) << max;
    // Continuation bytes alone offer no character start to move back to, so the cut stays at the
    // limit.
    std::string junk(8, '\x80');
    EXPECT_EQ(gui_utf8_cut_length(junk.data(), junk.size(), 5), 5u);
}

TEST(GuiText, row_split_by_columns) {
    using Cells = std::vector<std::string>;
    // The result has exactly as many cells as columns: missing ones are empty, and the last takes
    // the rest of the text with its bars.
    EXPECT_EQ(gui_row_split("a|b", 3), (Cells{"a", "b", ""}));
    EXPECT_EQ(gui_row_split("a|b|c|d", 3), (Cells{"a", "b", "c|d"}));
    EXPECT_EQ(gui_row_split("a||c", 3), (Cells{"a", "", "c"}));
    EXPECT_EQ(gui_row_split("|", 2), (Cells{"", ""}));
    EXPECT_EQ(gui_row_split(nullptr, 2), (Cells{"", ""}));
    EXPECT_EQ(gui_row_split("x|y", 1), (Cells{"x|y"}));
    EXPECT_TRUE(gui_row_split("x", 0).empty());
    EXPECT_EQ(gui_row_join({"a", "", "c|d"}), "a||c|d");
}

// A cell of 600 two-byte characters is cut at 1023 bytes: 511 whole characters, so the
// cut text still converts strictly and comes back unchanged.
TEST(GuiText, long_non_ascii_cell_survives_the_round_trip) {
    std::string cell;
    for (int i = 0; i < 600; ++i) cell += "\xC5\xBC";
    std::string row = cell + "|" + cell;
    std::vector<std::string> cells = gui_row_split(row.c_str(), 2);
    ASSERT_EQ(cells.size(), 2u);
    for (const std::string& c : cells) {
        EXPECT_EQ(c.size(), 1022u);
        std::u16string wide = gui_utf8_to_wide(c);
        EXPECT_EQ(wide, std::u16string(511, u'\u017C'));
        EXPECT_EQ(gui_wide_to_utf8(wide), c);
    }
    // Four-byte characters leave more unused: 255 of them fit into 1023 bytes, which makes 1020
    // bytes and, at two units each, 510 units.
    std::string astral;
    for (int i = 0; i < 300; ++i) astral += "\xF0\x9F\x98\x80";
    std::vector<std::string> one = gui_row_split(astral.c_str(), 1);
    EXPECT_EQ(one[0].size(), 1020u);
    EXPECT_EQ(gui_utf8_to_wide(one[0]).size(), 510u);
}

}  // namespace
