// Log lines, the Problems table and captions, and the string table in both languages.
#include "panels.h"
#include "string_table.h"
#include "text.h"
#include <gtest/gtest.h>

TEST(IdePanels, log_line_format_and_cut)
{
    EXPECT_EQ(text_to_utf8(log_line(9, 5, 7, u"Started")), "09:05:07  Started\r\n");
    std::u16string long_text(1300, u'x');
    std::u16string line = log_line(23, 59, 59, long_text);
    // The 10 is eight characters of time plus two spaces, and the 2 is the line end. The cut
    // applies to the message alone, so the CR LF survives it.
    EXPECT_EQ(line.size(), 10 + 1199 + 2u);
    EXPECT_EQ(line.substr(line.size() - 2), u"\r\n");
    // A message of exactly 1199 characters is kept whole; the limit is inclusive.
    EXPECT_EQ(log_line(0, 0, 0, std::u16string(1199, u'y')).size(), 10 + 1199 + 2u);
}

TEST(IdePanels, log_is_emptied_only_past_60000)
{
    EXPECT_FALSE(log_needs_clearing(60000));
    EXPECT_TRUE(log_needs_clearing(60001));
}

TEST(IdePanels, problems_table_cap_and_insert_at_top)
{
    ProblemTable t;
    // These 199 rows leave one free place, which the insert below takes. After that both ways of
    // adding return false and leave the table as it was; no old row is pushed out to make room.
    for (int i = 0; i < 199; i++)
        ASSERT_TRUE(problems_append(t, {u"C:\\a.bas", i + 1}));
    EXPECT_TRUE(problems_insert_top(t, {u"C:\\top.bas", 0}));
    EXPECT_EQ(t.rows.size(), 200u);
    EXPECT_EQ(text_to_utf8(t.rows[0].path), "C:\\top.bas");
    EXPECT_EQ(t.rows[1].line, 1);
    EXPECT_FALSE(problems_append(t, {u"C:\\b.bas", 1}));
    EXPECT_FALSE(problems_insert_top(t, {u"C:\\b.bas", 1}));
    EXPECT_EQ(t.rows.size(), 200u);
    problems_clear(t);
    EXPECT_TRUE(t.rows.empty());
}

TEST(IdePanels, row_jump_lines_and_texts)
{
    // Problem lines count from 1 and the jump target from 0, so 12 becomes 11. Zero and negative
    // lines go to the first line instead of giving a negative index.
    EXPECT_EQ(problems_target_line({u"", 0}), 0);
    EXPECT_EQ(problems_target_line({u"", -4}), 0);
    EXPECT_EQ(problems_target_line({u"", 1}), 0);
    EXPECT_EQ(problems_target_line({u"", 12}), 11);
    // The first flag chooses between error and warning, the last one the language. Only the file
    // name is shown, without its folder, and the message is not translated.
    EXPECT_EQ(text_to_utf8(problems_row_text(true, u"C:\\w\\game.bas", 12, u"Bad name", false)),
              "Error  game.bas:12   Bad name");
    EXPECT_EQ(text_to_utf8(problems_row_text(false, u"C:\\w\\game.bas", 3, u"Unused", true)),
              "Ostrzeżenie  game.bas:3   Unused");
}

TEST(IdePanels, problems_caption)
{
    // A count of zero is left out of the caption altogether.
    EXPECT_EQ(text_to_utf8(problems_caption(0, false)), "Problems");
    EXPECT_EQ(text_to_utf8(problems_caption(3, false)), "Problems (3)");
    EXPECT_EQ(text_to_utf8(problems_caption(200, true)), "Problemy (200)");
}

TEST(IdePanels, every_text_exists_in_both_languages)
{
    // The loop relies on the ids running from 0 to TX_COUNT without gaps, so a new id that lacks
    // either language fails here with its number.
    for (int id = 0; id < TX_COUNT; id++) {
        std::u16string en = ide_text((TextId)id, false), pl = ide_text((TextId)id, true);
        EXPECT_FALSE(en.empty()) << id;
        EXPECT_FALSE(pl.empty()) << id;
    }
    EXPECT_EQ(text_to_utf8(ide_text(TX_MENU_LANGUAGE, true)), "&Jezyk (Language)");
    EXPECT_EQ(text_to_utf8(ide_text(TX_MENU_VIEW, true)), "&Widok");
}

TEST(IdePanels, utf8_round_trip_and_bad_bytes)
{
    // The sample mixes one-, two- and four-byte characters; the four-byte one becomes a surrogate
    // pair in UTF-16 and must come back as a single character.
    std::string s = "a\xC5\x82\xF0\x9F\x98\x80z";
    EXPECT_EQ(text_to_utf8(text_from_utf8(s)), s);
    // Each byte of a bad sequence gives its own U+FFFD: two for an overlong form, three for a
    // surrogate encoded in UTF-8.
    EXPECT_EQ(text_from_utf8("\xC0\xAF"), u"\uFFFD\uFFFD");
    EXPECT_EQ(text_from_utf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
    EXPECT_TRUE(text_equal_nocase(u"C:\\Łódź.bas", u"c:\\łÓdŹ.BAS"));
    EXPECT_FALSE(text_equal_nocase(u"a.bas", u"b.bas"));
    // Parsing skips leading spaces, stops at the first character that is not a digit, and gives 0
    // when there is no number.
    EXPECT_EQ(text_parse_int(u" -12x"), -12);
    EXPECT_EQ(text_parse_int(u"x"), 0);
    EXPECT_EQ(text_parse_int(u"-2147483648"), -2147483648LL);
}
