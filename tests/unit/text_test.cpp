// Text helpers: UTF-8 decoding of good and bad bytes, encoding, the two folds, the
// number text in both directions, collation order, the string buffer's growth and the
// quoting of separated lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/text.h"

namespace {

// Every character of bytes as "cp/len", separated by blanks, in hex.
std::string decode_all(const std::string& bytes)
{
    // Walks the text by the lengths the decoder returns. Length 0 marks the terminator, which is
    // written out too, so every expected string ends in 0/0.
    std::string out;
    const char* s = bytes.c_str();
    for (;;) {
        int32_t cp = -1;
        int length = utf8_read_codepoint(s, &cp);
        char item[32];
        snprintf(item, sizeof item, "%X/%d", static_cast<unsigned>(cp), length);
        if (!out.empty())
            out += ' ';
        out += item;
        if (length == 0)
            return out;
        s += length;
    }
}

struct DecodeCase {
    std::string bytes;
    std::string expected;
};

TEST(TextUtf8, decodes_valid_forms_and_returns_bad_lead_bytes_alone)
{
    // A bad sequence gives its first byte alone with length 1, and decoding goes on at the next
    // byte. So the overlong E0 80 80, the surrogate ED A0 80 and F4 90 80 80, which lies above
    // 10FFFF, fall apart into single bytes, while their neighbours at the edge of the valid range
    // decode whole.
    const std::vector<DecodeCase> cases = {
        {"", "0/0"},
        {"A", "41/1 0/0"},
        {"\xC3\xA9", "E9/2 0/0"},
        {"\xC3\x28", "C3/1 28/1 0/0"},
        {"\xE2\x82\xAC", "20AC/3 0/0"},
        {"\xE0\xA0\x80", "800/3 0/0"},
        {"\xE0\x80\x80", "E0/1 80/1 80/1 0/0"},
        {"\xED\x9F\xBF", "D7FF/3 0/0"},
        {"\xED\xA0\x80", "ED/1 A0/1 80/1 0/0"},
        {"\xEE\x80\x80", "E000/3 0/0"},
        {"\xF0\x9F\x98\x80", "1F600/4 0/0"},
        {"\xF0\x8F\xBF\xBF", "F0/1 8F/1 BF/1 BF/1 0/0"},
        {"\xF4\x8F\xBF\xBF", "10FFFF/4 0/0"},
        {"\xF4\x90\x80\x80", "F4/1 90/1 80/1 80/1 0/0"},
        {"\xC0\x80", "C0/1 80/1 0/0"},
        {"\xC1\xBF", "C1/1 BF/1 0/0"},
        {"\xF5\x80\x80\x80", "F5/1 80/1 80/1 80/1 0/0"},
        {"\xFF", "FF/1 0/0"},
        {"\xE2\x82", "E2/1 82/1 0/0"},
        {"a\xC3", "61/1 C3/1 0/0"},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(decode_all(c.bytes), c.expected);
    }
}

TEST(TextUtf8, counts_characters_with_each_bad_byte_as_one)
{
    EXPECT_EQ(utf8_count("za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"), 6);  // zażółć, 10 bytes
    EXPECT_EQ(utf8_count(""), 0);
    // The C3 lacks its continuation byte and counts as one, the 28 is an ordinary character, and
    // the FF is bad by itself.
    EXPECT_EQ(utf8_count("\xC3\x28\xFF"), 3);
}

TEST(TextUtf8, skip_stops_at_the_terminator)
{
    const char* text = "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87";
    // Skipping counts characters, not bytes: z, a and the two-byte third letter take four bytes.
    EXPECT_STREQ(utf8_skip(text, 3), "\xC3\xB3\xC5\x82\xC4\x87");
    // This compares addresses, not texts: a count of zero or less must return the very pointer
    // that was passed.
    EXPECT_EQ(utf8_skip(text, 0), text);
    EXPECT_EQ(utf8_skip(text, -2), text);
    EXPECT_STREQ(utf8_skip(text, 100), "");
}

TEST(TextUtf8, encoding_reads_back_as_the_same_code_point)
{
    // The values sit on both sides of each change of length, such as 7F and 80 or FFFF and 10000.
    const std::vector<std::pair<uint32_t, int>> cases = {
        {0x41, 1}, {0x7F, 1}, {0x80, 2}, {0x7FF, 2}, {0x800, 3},
        {0x20AC, 3}, {0xFFFF, 3}, {0x10000, 4}, {0x10FFFF, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Zero-filled and longer than any encoding, so the bytes are followed by a terminator when
        // they are read back.
        char out[8] = {};
        ASSERT_EQ(utf8_encode(c.first, out), c.second);
        int32_t cp = 0;
        EXPECT_EQ(utf8_read_codepoint(out, &cp), c.second);
        EXPECT_EQ(static_cast<uint32_t>(cp), c.first);
    }
}

// The accent fold also lowers the case: 0xC9 gives 0xE9 as lower and a plain e as accent.
struct FoldCase {
    uint32_t in;
    uint32_t lower;
    uint32_t accent;
};

TEST(TextFold, lower_and_accent_folds)
{
    // The table aims at exceptions inside regular ranges. The signs 0xD7 and 0xF7 lie among
    // letters and stay as they are, and so does the unassigned 0x3A2 between Greek capitals. From
    // 0x139 on the capitals have odd codes instead of even ones, and 0x14A goes back to even.
    const std::vector<FoldCase> cases = {
        {'A', 'a', 'a'},       {'z', 'z', 'z'},       {'@', '@', '@'},
        {0xC9, 0xE9, 'e'},     {0xE9, 0xE9, 'e'},     {0xD7, 0xD7, 0xD7},
        {0xDE, 0xFE, 't'},     {0xDF, 0xDF, 's'},     {0xE6, 0xE6, 'a'},
        {0xF0, 0xF0, 'd'},     {0xF7, 0xF7, 0xF7},    {0xF8, 0xF8, 'o'},
        {0xFF, 0xFF, 'y'},     {0x100, 0x101, 'a'},   {0x101, 0x101, 'a'},
        {0x106, 0x107, 'c'},   {0x110, 0x111, 'd'},   {0x126, 0x127, 'h'},
        {0x130, 'i', 'i'},     {0x131, 0x131, 'i'},   {0x132, 0x133, 'i'},
        {0x138, 0x138, 'k'},   {0x139, 0x13A, 'l'},   {0x141, 0x142, 'l'},
        {0x142, 0x142, 'l'},   {0x147, 0x148, 'n'},   {0x148, 0x148, 'n'},
        {0x149, 0x149, 'n'},   {0x14A, 0x14B, 'n'},   {0x152, 0x153, 'o'},
        {0x166, 0x167, 't'},   {0x178, 0xFF, 'y'},    {0x179, 0x17A, 'z'},
        {0x17B, 0x17C, 'z'},   {0x17E, 0x17E, 'z'},   {0x17F, 0x17F, 's'},
        {0x391, 0x3B1, 0x3B1}, {0x3A2, 0x3A2, 0x3A2}, {0x3A3, 0x3C3, 0x3C3},
        {0x3A9, 0x3C9, 0x3C9}, {0x400, 0x450, 0x450}, {0x40F, 0x45F, 0x45F},
        {0x410, 0x430, 0x430}, {0x42F, 0x44F, 0x44F}, {0x1E9E, 0x1E9E, 0x1E9E},
    };
    for (const FoldCase& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(fold_lower(c.in), c.lower);
        EXPECT_EQ(fold_accent(c.in), c.accent);
    }
}

struct NumberTextCase {
    double x;
    const char* expected;
};

TEST(TextNumberOut, prints_the_language_forms)
{
    // Fifteen significant digits are kept, which is why 0.1 + 0.2 prints as 0.3. The exponent form
    // begins at 1E+15 and for values below 0.0001, and negative zero loses its sign.
    const std::vector<NumberTextCase> cases = {
        {0.0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-1, "-1"},
        {100, "100"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {-2.5, "-2.5"},
        {123456.789, "123456.789"},
        {1e14, "100000000000000"},
        {999999999999999.0, "999999999999999"},
        {-999999999999999.0, "-999999999999999"},
        {1e15, "1E+15"},
        {-1e15, "-1E+15"},
        {1234567890123456.0, "1.23456789012346E+15"},
        {std::ldexp(1.0, 60), "1.15292150460685E+18"},
        {-1e20, "-1E+20"},
        {1e100, "1E+100"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {-0.00001, "-1E-5"},
        {1.5e-7, "1.5E-7"},
        {1e-300, "1E-300"},
        {5e-324, "4.94065645841247E-324"},
        {HUGE_VAL, "INF"},
        {-HUGE_VAL, "-INF"},
        {std::nan(""), "NAN"},
    };
    for (const NumberTextCase& c : cases) {
        SCOPED_TRACE(c.expected);
        char out[NUMBER_TEXT_SIZE];
        // Both functions write into a buffer of NUMBER_TEXT_SIZE and must agree on every case.
        number_to_text(c.x, out);
        EXPECT_STREQ(out, c.expected);
        format_number_text(c.x, out);
        EXPECT_STREQ(out, c.expected);
    }
}

// Whole numbers below the print limit are printed without printf; the digits must be
// the ones printf's "%.0f" gives.
TEST(TextNumberOut, whole_numbers_match_printf)
{
    std::vector<double> wholes = {2, 9, 10, 11, -10, 4294967296.0, -2147483648.0};
    // The powers run from 1 to 1E14, with neighbours on both sides to catch a wrong digit count.
    // The largest value made here is 7E14, still below the print limit.
    for (double power = 1; power < 1e15; power *= 10) {
        for (double x : {power - 1, power, power + 1, 7 * power, -power, -(power + 3)})
            wholes.push_back(x);
    }
    // A fixed seed gives the same numbers on every run, so a failure can be repeated. The
    // multiplication is meant to wrap around, which is well defined for unsigned numbers.
    uint64_t seed = 12345;
    for (int i = 0; i < 2000; i++) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift leaves 50 bits, up to about 1.13E15, and the division brings that below 6E14.
        // It also leaves a fraction, which floor removes on the next line.
        double x = static_cast<double>(seed >> 14) / 1.9;
        x = std::floor(std::fmod(x, 1e15));
        wholes.push_back(i % 2 ? -x : x);
    }
    for (double x : wholes) {
        // Zero is left out because a negated zero would come from printf as -0, while the language
        // prints 0.
        if (x == 0)
            continue;
        char expected[64];
        snprintf(expected, sizeof expected, "%.0f", x);
        char out[NUMBER_TEXT_SIZE];
        number_to_text(x, out);
        EXPECT_STREQ(out, expected);
    }
}

// The value counts only when ok is 1.
struct TextNumberCase {
    std::string text;
    int ok;
    double value;
};

TEST(TextNumberIn, accepts_whole_numbers_only)
{
    // Blanks and tabs around a number are accepted, but nothing else may be left over. Forms that
    // strtod would take, such as 0x10, inf and nan, are refused, and so is a number too large for
    // a double: 300 hex digits F come to about 2^1200, beyond the limit near 2^1024.
    const std::vector<TextNumberCase> cases = {
        {"42", 1, 42},
        {"  42  ", 1, 42},
        {"\t42\t", 1, 42},
        {"+3", 1, 3},
        {"3.25", 1, 3.25},
        {"-.5", 1, -0.5},
        {"1e5", 1, 100000},
        {"1.5E-3", 1, 0.0015},
        {"&hff", 1, 255},
        {"&HFF", 1, 255},
        {" &H10 ", 1, 16},
        {"&HFFFFFFFF", 1, 4294967295.0},
        {"&B101", 1, 5},
        {"&o17", 1, 15},
        {"", 0, 0},
        {"   ", 0, 0},
        {"1,5", 0, 0},
        {"1 2", 0, 0},
        {"1-2", 0, 0},
        {"--1", 0, 0},
        {"1E999", 0, 0},
        {"-1E999", 0, 0},
        {".", 0, 0},
        {"e5", 0, 0},
        {"1e", 0, 0},
        {"12abc", 0, 0},
        {"0x10", 0, 0},
        {"inf", 0, 0},
        {"nan", 0, 0},
        {"&B102", 0, 0},
        {"&O8", 0, 0},
        {"&H", 0, 0},
        {"&H ", 0, 0},
        {"&H1 0", 0, 0},
        {"&H-1", 0, 0},
        {"&HG", 0, 0},
        {"&X10", 0, 0},
        {"&H" + std::string(300, 'F'), 0, 0},
    };
    for (const TextNumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        // No accepted case has this value, so a function that reports success without storing a
        // number is caught.
        double value = -12345;
        ASSERT_EQ(text_to_number(c.text.c_str(), &value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

struct CollateCase {
    const char* a;
    const char* b;
    int expected;
};

TEST(TextCollate, numbers_by_value_then_letters_then_accents_then_bytes)
{
    // Texts that are not numbers to text_to_number, such as 0x10 and inf, sort after all numbers.
    // B comes before b only through the final byte comparison, 42 against 62. The sharp s folds to
    // a single s, so that word compares as strase and its e comes before the z of strasze.
    const std::vector<CollateCase> cases = {
        {"2", "10", -1},
        {"10", "2", 1},
        {"10", "10.0", 0},
        {" 9 ", "10", -1},
        {"1e2", "99", 1},
        {"0x10", "15", 1},
        {"inf", "1e308", 1},
        {"10", "a", -1},
        {"a", "B", -1},
        {"B", "b", -1},
        {"b", "B", 1},
        {"B", "B", 0},
        {"", "", 0},
        {"", "a", -1},
        {"ab", "a", 1},
        {"a", "ab", -1},
        {"e", "\xC3\xA9", -1},
        {"\xC3\xA9", "f", -1},
        {"\xC3\x89", "\xC3\xA9", -1},
        {"\xC3\x89", "\xC3\xA8", 1},
        {"\xC5\x81ukasz", "lata", 1},
        {"\xC5\x81ukasz", "lwy", -1},
        {"stra\xC3\x9F" "e", "strasze", -1},
    };
    for (const CollateCase& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(collate_compare(c.a, c.b), c.expected);
    }
}

// Insertion sort, as the header asks callers not to use the standard sorts.
std::vector<std::string> collated(std::vector<std::string> words)
{
    // Words move only past strictly greater ones, so equal ones keep their order.
    for (size_t i = 1; i < words.size(); i++)
        for (size_t j = i; j > 0 && collate_compare(words[j - 1].c_str(), words[j].c_str()) > 0;
             j--)
            std::swap(words[j - 1], words[j]);
    return words;
}

TEST(TextCollate, sorted_lists)
{
    EXPECT_EQ(collated({"b", "B", "a"}), (std::vector<std::string>{"a", "B", "b"}));
    EXPECT_EQ(collated({"mama", "\xC5\x81ukasz", "lwy", "kot", "lata"}),
              (std::vector<std::string>{"kot", "lata", "\xC5\x81ukasz", "lwy", "mama"}));
    EXPECT_EQ(collated({"f", "\xC3\xA9", "e"}), (std::vector<std::string>{"e", "\xC3\xA9", "f"}));
    EXPECT_EQ(collated({"10", "9", "100", "2"}), (std::vector<std::string>{"2", "9", "10", "100"}));
}

TEST(TextStrBuf, starts_at_32_bytes_and_doubles)
{
    StrBuf buf{};
    strbuf_append(&buf, "");
    // Appending an empty text must not allocate, so the buffer is still null here.
    EXPECT_EQ(buf.text, nullptr);
    strbuf_append_char(&buf, 'x');
    EXPECT_EQ(buf.capacity, 32u);
    EXPECT_STREQ(buf.text, "x");
    strbuf_append(&buf, std::string(30, 'y').c_str());
    // Length 31 and the terminator fill the 32 bytes exactly, so the next character is the first
    // to need more room.
    EXPECT_EQ(buf.length, 31u);
    EXPECT_EQ(buf.capacity, 32u);
    strbuf_append_char(&buf, 'z');
    EXPECT_EQ(buf.capacity, 64u);
    EXPECT_EQ(std::string(buf.text), "x" + std::string(30, 'y') + "z");
    std::string long_text(1000, 'q');
    strbuf_append(&buf, long_text.c_str());
    EXPECT_EQ(buf.length, 1032u);
    // 1032 characters and the terminator need 1033 bytes. Doubling from 64 passes 1024, which is
    // too small, and stops at 2048.
    EXPECT_EQ(buf.capacity, 2048u);
    EXPECT_EQ(buf.text[buf.length], '\0');
    std::free(buf.text);
}

struct JoinCase {
    std::vector<const char*> fields;
    char separator;
    std::string expected;
};

TEST(TextCsvJoin, quotes_only_the_fields_that_need_it)
{
    // A field is quoted when it holds the separator, a quote or a line break, or has a blank at
    // either end; a blank inside is no reason. Quotes within are doubled. With a zero separator
    // the fields are joined with nothing between them and d,e stays bare.
    const std::vector<JoinCase> cases = {
        {{"a", "b c", "x,y", "q\"r", " s"}, ',', "a,b c,\"x,y\",\"q\"\"r\",\" s\""},
        {{"s ", "line\nbreak", "cr\r"}, ',', "\"s \",\"line\nbreak\",\"cr\r\""},
        {{"a;b", "c,d"}, ';', "\"a;b\";c,d"},
        {{"a", nullptr, "", "b"}, ',', "a,,,b"},
        {{"a", "b c", "d,e"}, '\0', "ab c" "d,e"},
        {{"\""}, ',', "\"\"\"\""},
        {{}, ',', ""},
        {{nullptr}, ',', ""},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.expected);
        std::vector<char*> fields;
        // The cast only fits the parameter type of csv_join. The fields are string literals, so
        // they must not be written to.
        for (const char* f : c.fields)
            fields.push_back(const_cast<char*>(f));
        char* joined = csv_join(fields.data(), static_cast<int>(fields.size()), c.separator);
        // Even a list with no fields must give an allocated empty text, which the caller frees.
        ASSERT_NE(joined, nullptr);
        EXPECT_EQ(std::string(joined), c.expected);
        std::free(joined);
    }
}

TEST(TextCsvJoin, empty_field_appends_nothing)
{
    StrBuf buf{};
    strbuf_append_csv_field(&buf, "", ',');
    strbuf_append_csv_field(&buf, nullptr, ',');
    // Neither an empty nor a null field allocates anything, so there is nothing to free at the
    // end.
    EXPECT_EQ(buf.text, nullptr);
    EXPECT_EQ(buf.length, 0u);
}

}  // namespace
