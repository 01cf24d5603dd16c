// Status bar, title and tab caption texts.
#include "status.h"
#include "text.h"
#include <gtest/gtest.h>

// Checks the texts shown in the status bar, tab captions and window title by comparing whole
// strings, with no window involved. The status tests fill a StatusInput and call status_text,
// which puts the position first and then, in the cases here, at most one of arguments, error or
// help. The text functions return UTF-16, so this helper converts their results to UTF-8 for
// comparison with plain literals.
static std::string utf8(const std::u16string& s)
{
    return text_to_utf8(s);
}

TEST(IdeStatus, status_text_cases)
{
    struct Case {
        const char* what;
        const char16_t* path;
        bool has_args;
        const char16_t* args;
        const char16_t* error_text;
        const char16_t* error_file;
        long error_line;
        const char* help;
        const char* want;
    } cases[] = {
        {"plain", u"C:\\a.bas", false, u"", u"", u"", 0, nullptr, "Line 3, column 5"},
        {"no path never shows args", u"", true, u"x y", u"", u"", 0, nullptr, "Line 3, column 5"},
        {"args", u"C:\\a.bas", true, u"x y", u"", u"", 0, nullptr, "Line 3, column 5   Args: x y"},
        {"long args cut at 40", u"C:\\a.bas", true,
         u"0123456789012345678901234567890123456789X", u"", u"", 0, nullptr,
         "Line 3, column 5   Args: 0123456789012345678901234567890123456789..."},
        {"40 args not cut", u"C:\\a.bas", true, u"0123456789012345678901234567890123456789",
         u"", u"", 0, nullptr, "Line 3, column 5   Args: 0123456789012345678901234567890123456789"},
        {"error on this line, other case", u"C:\\a.bas", false, u"", u"Bad", u"c:\\A.BAS", 3,
         "PRINT x", "Line 3, column 5   Error: Bad"},
        {"error without a line", u"C:\\a.bas", false, u"", u"Bad", u"C:\\a.bas", 0, nullptr,
         "Line 3, column 5   Error: Bad"},
        {"error on another line shows help", u"C:\\a.bas", false, u"", u"Bad", u"C:\\a.bas", 4,
         "PRINT x\nmore", "Line 3, column 5      PRINT x"},
        {"error of another file", u"C:\\a.bas", false, u"", u"Bad", u"C:\\b.bas", 0, nullptr,
         "Line 3, column 5"},
        {"untitled never matches an error", u"", false, u"", u"Bad", u"", 0, nullptr,
         "Line 3, column 5"},
    };
    for (const Case& c : cases) {
        StatusInput in;
        in.line = 2;
        in.column = 4;
        in.path = c.path;
        in.has_args = c.has_args;
        in.args = c.args;
        in.error_text = c.error_text;
        in.error_file = c.error_file;
        in.error_line = c.error_line;
        in.help_syntax = c.help;
        EXPECT_EQ(utf8(status_text(in)), c.want) << c.what;
    }
}

TEST(IdeStatus, help_syntax_is_cut_at_199_bytes_and_status_at_599)
{
    std::string help(300, 'h');
    StatusInput in;
    in.help_syntax = help.c_str();
    std::u16string s = status_text(in);
    // The position takes 16 characters and the gap 6, so the whole is 22 + 199 = 221, and 101 of
    // the 300 help bytes are dropped.
    EXPECT_EQ(s.size(), std::string("Line 1, column 1      ").size() + 199);

    in.help_syntax = nullptr;
    in.path = u"C:\\a.bas";
    in.error_file = in.path;
    in.error_text = std::u16string(800, u'e');
    // This limit covers the whole text, position and error label included, so fewer than 599 of
    // the 800 letters survive.
    EXPECT_EQ(status_text(in).size(), 599u);
}

TEST(IdeStatus, polish_status_and_help_line)
{
    StatusInput in;
    in.polish = true;
    in.path = u"C:\\a.bas";
    in.error_file = in.path;
    in.error_text = u"Zły";
    EXPECT_EQ(utf8(status_text(in)), "Wiersz 1, kolumna 1   Błąd: Zły");
    // The literal is split because b is a hex digit: "\x01b" would be read as the single byte 1B.
    EXPECT_EQ(status_help_line(u"a\u0105b"), std::string("a\x01" "b"));
}

TEST(IdeStatus, tab_caption_and_title)
{
    // A name may have 24 characters. One of 25 keeps its first 22 plus "..", and the " *" mark is
    // added after the cut, so it does not count toward the limit.
    struct Case { const char16_t* path; bool modified; bool polish; const char* want; } cases[] = {
        {u"", false, false, "untitled"},
        {u"", true, true, "bez nazwy *"},
        {u"C:\\work\\game.bas", false, false, "game.bas"},
        {u"C:\\work\\game.bas", true, false, "game.bas *"},
        {u"C:\\x\\abcdefghijklmnopqrstuvwx", false, false, "abcdefghijklmnopqrstuvwx"},  // 24
        {u"C:\\x\\abcdefghijklmnopqrstuvwxy", true, false, "abcdefghijklmnopqrstuv.. *"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8(doc_tab_caption_text(c.path, c.modified, c.polish)), c.want);
    // velkan_inspect recognises the main window by a title starting with "velkan 0.9.5", so a
    // change of version affects that helper as well as this literal.
    EXPECT_EQ(utf8(title_text(u"game.bas *")), "velkan 0.9.5-alpha (2026-12-05.2) - game.bas *");
}
