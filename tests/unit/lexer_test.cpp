// Tokenizer behaviour: line numbers, continuations, comments, numbers, strings, words,
// symbols, line ends and the three lexical errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/lexer.h"

namespace {

// Each token owns its text as a C string that must go through free, and the vector only drops the
// pointers, so the loop has to run before clear(). A null text is harmless because free accepts
// null.
void clear_tokens()
{
    for (Token& t : g_tokens)
        std::free(t.text);
    g_tokens.clear();
}

// Shortest text that reads back as the same double.
std::string number_text(double value)
{
    // The longest result is about 24 characters: a sign, 17 digits, a point and an exponent such
    // as e+308.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    // Fifteen digits keep 0.1 as "0.1" but are too few for some values. 9007199254740992 would
    // print as 9.00719925474099e+15, which reads back as a different double, so it is printed
    // again with 17 digits, enough for any finite double to survive the round trip.
    if (std::strtod(buffer, nullptr) != value)
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// One readable line for the whole token array: N:number S:text W:word Y:symbol EOL EOF.
std::string render_tokens()
{
    std::string out;
    for (const Token& t : g_tokens) {
        if (!out.empty())
            out += ' ';
        switch (t.kind) {
        case TOK_NUMBER: out += "N:" + number_text(t.number); break;
        // A null text is spelled out because building a std::string from a null pointer is
        // undefined. It also keeps a missing text apart from an empty one, which renders as a bare
        // "S:".
        case TOK_STRING: out += "S:" + std::string(t.text ? t.text : "<null>"); break;
        case TOK_WORD: out += "W:" + std::string(t.text ? t.text : "<null>"); break;
        case TOK_SYMBOL: out += "Y:" + std::string(t.text ? t.text : "<null>"); break;
        case TOK_EOL: out += "EOL"; break;
        case TOK_EOF: out += "EOF"; break;
        // An unexpected kind shows up as "?" and its number, so the comparison fails with a
        // readable clue instead of dropping the token.
        default: out += "?" + std::to_string(t.kind); break;
        }
    }
    return out;
}

// Tokens of a fresh array, or "error: <text>" when the lexer raised.
std::string lex(const std::string& text)
{
    // Frees what the preceding case left behind, including tokens gathered before an error, so
    // that a table of cases can call this in a loop.
    clear_tokens();
    try {
        tokenize(text.c_str());
    } catch (const ErrorUnwind&) {
        // After an error the tokens read so far are not rendered. A case therefore expects either
        // a token line or an error text, never a mix.
        return std::string("error: ") + g_error_text;
    }
    return render_tokens();
}

// Gives the line of each token in array order, so the n-th number here belongs to the n-th item of
// render_tokens().
std::string lines_of_tokens()
{
    std::string out;
    for (const Token& t : g_tokens) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(t.line);
    }
    return out;
}

// The fields are std::string so that rows can be built by joining pieces, as the number limit
// tests do. The input reaches the lexer through c_str(), so a zero byte inside it would end the
// text there.
struct LexCase {
    std::string input;
    std::string expected;
};

void run_cases(const std::vector<LexCase>& cases)
{
    for (const LexCase& c : cases) {
        // The rows share one EXPECT line, so the trace is what tells which input failed. EXPECT
        // rather than ASSERT lets the remaining rows run.
        SCOPED_TRACE("input: \"" + c.input + "\"");
        EXPECT_EQ(lex(c.input), c.expected);
    }
}

// The lexer works on globals, so the fixture empties the token array on both sides of a test and
// puts the parse file name back. This keeps one test's tokens and file names out of the next.
class Lexer : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear_tokens();
        saved_parse_file_ = g_parse_file;
        // A null name stands for the main program. Tests that need a module name set it
        // themselves.
        g_parse_file = nullptr;
    }
    void TearDown() override
    {
        clear_tokens();
        g_parse_file = saved_parse_file_;
        // An error leaves g_cur_file pointing at the name of the file being read, so it is cleared
        // rather than left to later tests.
        g_cur_file = nullptr;
    }
    const char* saved_parse_file_ = nullptr;
};

// The number is dropped without a token, with or without blanks before it and even with a letter
// right behind it, as in "10X". A line holding nothing else counts as empty: "10\n20 X" gives one
// EOL, not two.
TEST_F(Lexer, line_numbers_vanish_only_at_line_start)
{
    run_cases({
        {"10 PRINT 5", "W:PRINT N:5 EOL EOF"},
        {"   10 PRINT 5", "W:PRINT N:5 EOL EOF"},
        {"\t10 PRINT 5", "W:PRINT N:5 EOL EOF"},
        {"10 PRINT 5\n20 PRINT 6", "W:PRINT N:5 EOL W:PRINT N:6 EOL EOF"},
        {"PRINT 1\r\n20 PRINT 2", "W:PRINT N:1 EOL W:PRINT N:2 EOL EOF"},
        {"PRINT 5\n\n\n30 END", "W:PRINT N:5 EOL W:END EOL EOF"},
        {"' note\n40 END", "W:END EOL EOF"},
        {"PRINT 10 20", "W:PRINT N:10 N:20 EOL EOF"},
        // Only the first run of digits is the line number.
        {"10 20", "N:20 EOL EOF"},
        {"10X", "W:X EOL EOF"},
        {"10", "EOF"},
        {"10\n20 X", "W:X EOL EOF"},
    });
}

// A "_" outside a word removes the line end, provided that only blanks or a comment follow it. In
// "PRINT 1_" the number stops before "_", so the lines join, while in "A_" the word swallows it
// and the line ends normally. When the text ends after the "_", the statement still gets its EOL.
TEST_F(Lexer, continuation_joins_lines_into_one_statement)
{
    run_cases({
        {"PRINT 1, _\n2", "W:PRINT N:1 Y:, N:2 EOL EOF"},
        {"A _   \t\r\nB", "W:A W:B EOL EOF"},
        {"A _\r\nB", "W:A W:B EOL EOF"},
        {"A _ ' note\nB", "W:A W:B EOL EOF"},
        {"A _ ! note\nB", "W:A W:B EOL EOF"},
        {"A _", "W:A EOL EOF"},
        {"A _  \t ", "W:A EOL EOF"},
        {"A _ ' note", "W:A EOL EOF"},
        {"PRINT 1_\n2", "W:PRINT N:1 N:2 EOL EOF"},
        // Digits at the start of a continued line are a number, not a line number.
        {"PRINT _\n10", "W:PRINT N:10 EOL EOF"},
        {"PRINT _\n  10 + 1", "W:PRINT N:10 Y:+ N:1 EOL EOF"},
        // Inside a word "_" belongs to the word.
        {"A_B = 1", "W:A_B Y:= N:1 EOL EOF"},
        {"A_\nB", "W:A_ EOL W:B EOL EOF"},
        // In a comment "_" is just comment text.
        {"X ' c _\nY", "W:X EOL W:Y EOL EOF"},
    });
}

// The "_" itself is reported, not the text after it. "_X" belongs here too, because a word cannot
// begin with "_".
TEST_F(Lexer, continuation_followed_by_other_text_is_an_error)
{
    run_cases({
        {"A _ B", "error: Unknown character '_'"},
        {"A _ \"s\"", "error: Unknown character '_'"},
        {"_X", "error: Unknown character '_'"},
        {"A = 1 _ : B = 2", "error: Unknown character '_'"},
    });
}

TEST_F(Lexer, continued_lines_still_count_for_line_numbers)
{
    ASSERT_EQ(lex("A\nB _\nC\nD"), "W:A EOL W:B W:C EOL W:D EOL EOF");
    EXPECT_EQ(lines_of_tokens(), "1 1 2 3 3 4 4 4");

    ASSERT_EQ(lex("A _ ' note\nB\nC"), "W:A W:B EOL W:C EOL EOF");
    EXPECT_EQ(lines_of_tokens(), "1 2 2 3 3 3");
}

// Line start includes the place after blanks or a line number. There REM hides the rest of the
// line, even a colon or an unclosed quote. After a colon or "=" it is an ordinary word, and
// "REMARK" is a longer word that merely begins the same way.
TEST_F(Lexer, rem_is_a_comment_only_at_line_start)
{
    run_cases({
        {"REM note", "EOF"},
        {"rem note", "EOF"},
        {"Rem note\nX", "W:X EOL EOF"},
        {"   REM note", "EOF"},
        {"10 REM note\n20 X", "W:X EOL EOF"},
        {"REM:X", "EOF"},
        {"X\nREM a \"never closed", "W:X EOL EOF"},
        {"PRINT 1 : REM note", "W:PRINT N:1 Y:: W:REM W:NOTE EOL EOF"},
        {"PRINT 1 : rem note", "W:PRINT N:1 Y:: W:REM W:NOTE EOL EOF"},
        {"REMARK = 1", "W:REMARK Y:= N:1 EOL EOF"},
        {"X = REM", "W:X Y:= W:REM EOL EOF"},
    });
}

// Comment text is skipped unread, so an unclosed quote, "[" or a UTF-8 byte in it raises nothing.
// Inside a string both marks are plain characters.
TEST_F(Lexer, bang_and_apostrophe_start_comments)
{
    run_cases({
        {"PRINT 1 ! note", "W:PRINT N:1 EOL EOF"},
        {"PRINT 1 ' note", "W:PRINT N:1 EOL EOF"},
        {"PRINT 1 'note\nPRINT 2", "W:PRINT N:1 EOL W:PRINT N:2 EOL EOF"},
        {"! one\n' two\nX", "W:X EOL EOF"},
        {"X ' \"unclosed [ @ \xC3\xA9", "W:X EOL EOF"},
        {"PRINT \"a!b'c\"", "W:PRINT S:a!b'c EOL EOF"},
    });
}

// An EOL is given only to a line that produced a token, so blank and comment lines leave no trace.
// The last line gets its EOL even without a newline, which means a statement can count on one
// before EOF.
TEST_F(Lexer, line_ends_and_end_of_text)
{
    run_cases({
        {"", "EOF"},
        {"\n\n  \n\t\r\n", "EOF"},
        {"' only\n! comments\nREM and this\n", "EOF"},
        {"X", "W:X EOL EOF"},
        {"X\n", "W:X EOL EOF"},
        {"\n\nX", "W:X EOL EOF"},
        {"X\n\n\nY\n\n", "W:X EOL W:Y EOL EOF"},
        {"X ' note\n' line\nY", "W:X EOL W:Y EOL EOF"},
    });
}

// An EOL carries the line it ends, while EOF carries the line where the text stops. For
// "X\n\n\nY\n\n" that gives X and EOL on 1, Y and EOL on 4, and EOF on 6.
TEST_F(Lexer, line_end_tokens_carry_their_line)
{
    struct LineCase {
        std::string input;
        std::string lines;
    };
    const std::vector<LineCase> cases = {
        {"", "1"},
        {"\n\n", "3"},
        {"X", "1 1 1"},
        {"X\n", "1 1 2"},
        {"X\n\n\nY\n\n", "1 1 4 4 6"},
        {"\n\nX = 1", "3 3 3 3 3"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE("input: \"" + c.input + "\"");
        // These inputs go straight to tokenize(), so the clearing that lex() does has to be
        // repeated here.
        clear_tokens();
        tokenize(c.input.c_str());
        EXPECT_EQ(lines_of_tokens(), c.lines);
    }
}

TEST_F(Lexer, every_symbol)
{
    const char* singles[] = {"+", "-", "*", "/", "^", "&", "=", "<", ">", "(",
                             ")", ",", ";", ":", "#", "\\", "{", "}"};
    for (const char* sym : singles) {
        SCOPED_TRACE(std::string("symbol ") + sym);
        // The blanks keep neighbours from changing the meaning. Without them a point, a digit or a
        // based literal could form with the text around the symbol.
        EXPECT_EQ(lex(std::string("x ") + sym + " y"),
                  std::string("W:X Y:") + sym + " W:Y EOL EOF");
    }
    const char* pairs[] = {"<=", "<>", ">=", "+=", "-=", "*=", "/=", "&="};
    for (const char* sym : pairs) {
        SCOPED_TRACE(std::string("symbol ") + sym);
        EXPECT_EQ(lex(std::string("x ") + sym + " y"),
                  std::string("W:X Y:") + sym + " W:Y EOL EOF");
        // A pair must also be recognised when it touches the words on both sides, as in "x<=y".
        EXPECT_EQ(lex(std::string("x") + sym + "y"),
                  std::string("W:X Y:") + sym + " W:Y EOL EOF");
    }
}

// Just the eight pairs of the preceding test are joined, reading from the left: "<>=" becomes "<>"
// and "=". A blank splits a pair, as in "< =". A minus sign stays a symbol, so -5 is two tokens
// and the sign is left to the parser.
TEST_F(Lexer, other_symbol_pairs_stay_apart)
{
    run_cases({
        {"x =< y", "W:X Y:= Y:< W:Y EOL EOF"},
        {"x => y", "W:X Y:= Y:> W:Y EOL EOF"},
        {"x >< y", "W:X Y:> Y:< W:Y EOL EOF"},
        {"x == y", "W:X Y:= Y:= W:Y EOL EOF"},
        {"x ^= y", "W:X Y:^ Y:= W:Y EOL EOF"},
        {"x << y", "W:X Y:< Y:< W:Y EOL EOF"},
        {"x <>= y", "W:X Y:<> Y:= W:Y EOL EOF"},
        {"x < = y", "W:X Y:< Y:= W:Y EOL EOF"},
        {"x--y", "W:X Y:- Y:- W:Y EOL EOF"},
        {"x = -5", "W:X Y:= Y:- N:5 EOL EOF"},
    });
}

// What follows the point decides. A letter makes it a symbol, a digit starts a number (so "x.1" is
// X and 0.1), and a blank or the end of the text is an error.
TEST_F(Lexer, point_is_a_symbol_only_before_a_letter)
{
    run_cases({
        {"x.y", "W:X Y:. W:Y EOL EOF"},
        {"mod.Name$", "W:MOD Y:. W:NAME$ EOL EOF"},
        {"x .y", "W:X Y:. W:Y EOL EOF"},
        {"x. y", "error: Unknown character '.'"},
        {"x = .", "error: Unknown character '.'"},
        {"x.1", "W:X N:0.1 EOL EOF"},
    });
}

// The message holds the raw byte, even a control byte or half of a UTF-8 letter. In "x$$" the
// first "$" closes the word and the second has nothing to belong to.
TEST_F(Lexer, bytes_outside_the_symbol_set_are_unknown_characters)
{
    run_cases({
        {"x = [1]", "error: Unknown character '['"},
        {"x ]", "error: Unknown character ']'"},
        {"x @ y", "error: Unknown character '@'"},
        {"? 1", "error: Unknown character '?'"},
        {"x%", "error: Unknown character '%'"},
        {"x ~ y", "error: Unknown character '~'"},
        {"x | y", "error: Unknown character '|'"},
        {"x ` y", "error: Unknown character '`'"},
        {"x = $", "error: Unknown character '$'"},
        {"x$$", "error: Unknown character '$'"},
        {"x \x01", "error: Unknown character '\x01'"},
        {"x \x7f", "error: Unknown character '\x7f'"},
        {"x \f", "error: Unknown character '\f'"},
        // A UTF-8 letter outside a string: its first byte is named.
        {"x = \xC3\xA9", "error: Unknown character '\xC3'"},
        {"caf\xC3\xA9 = 1", "error: Unknown character '\xC3'"},
        {"\xE2\x82\xAC", "error: Unknown character '\xE2'"},
    });
}

// The longest valid number is taken and reading resumes right after it. "12.34.5" therefore yields
// 12.34 and then .5, and "1e5x" yields 100000 and the word X.
TEST_F(Lexer, decimal_numbers)
{
    run_cases({
        {"PRINT 1e5", "W:PRINT N:100000 EOL EOF"},
        {"PRINT 1E+3", "W:PRINT N:1000 EOL EOF"},
        {"PRINT 1e-2", "W:PRINT N:0.01 EOL EOF"},
        {"PRINT 2E10", "W:PRINT N:20000000000 EOL EOF"},
        {"PRINT .5", "W:PRINT N:0.5 EOL EOF"},
        {".5", "N:0.5 EOL EOF"},
        {"PRINT 1.5e-3", "W:PRINT N:0.0015 EOL EOF"},
        {"PRINT 1.", "W:PRINT N:1 EOL EOF"},
        {"PRINT 1.e2", "W:PRINT N:100 EOL EOF"},
        {"PRINT 0.1", "W:PRINT N:0.1 EOL EOF"},
        {"PRINT 007", "W:PRINT N:7 EOL EOF"},
        {"PRINT 12.34.5", "W:PRINT N:12.34 N:0.5 EOL EOF"},
        // An E that does not open an exponent starts a word.
        {"PRINT 1e", "W:PRINT N:1 W:E EOL EOF"},
        {"PRINT 1E", "W:PRINT N:1 W:E EOL EOF"},
        {"PRINT 1ex", "W:PRINT N:1 W:EX EOL EOF"},
        {"PRINT 1e+", "W:PRINT N:1 W:E Y:+ EOL EOF"},
        {"PRINT 2e-x", "W:PRINT N:2 W:E Y:- W:X EOL EOF"},
        {"PRINT 5X", "W:PRINT N:5 W:X EOL EOF"},
        {"PRINT 1e5x", "W:PRINT N:100000 W:X EOL EOF"},
        // Nearest double: 2^53 + 1 is halfway and goes to the even neighbour.
        {"PRINT 9007199254740993", "W:PRINT N:9007199254740992 EOL EOF"},
    });
}

TEST_F(Lexer, number_length_limits)
{
    // Two limits are tested: 60 characters before the exponent and 70 for the whole number. A 1
    // followed by 59 zeros is exactly 60 characters and equals 1e+59.
    const std::string digits60 = "1" + std::string(59, '0');
    const std::string digits61 = "1" + std::string(60, '0');
    // The point counts toward the 60: "0." plus 57 zeros plus "1" is 60 characters. The 1 stands
    // in the 58th decimal place, hence 1e-58.
    const std::string pointed60 = "0." + std::string(57, '0') + "1";
    const std::string pointed61 = "0." + std::string(58, '0') + "1";
    // Checks the builders themselves, because a string one character off would test the wrong side
    // of the limit.
    ASSERT_EQ(digits60.size(), 60u);
    ASSERT_EQ(pointed61.size(), 61u);
    run_cases({
        {"PRINT " + digits60, "W:PRINT N:1e+59 EOL EOF"},
        {"PRINT " + digits61, "error: Number too long"},
        {"PRINT " + pointed60, "W:PRINT N:1e-58 EOL EOF"},
        {"PRINT " + pointed61, "error: Number too long"},
        // 60 + "e+" + 8 digits = 70 characters; one more exponent digit is 71.
        {"PRINT " + digits60 + "e+00000005", "W:PRINT N:1e+64 EOL EOF"},
        {"PRINT " + digits60 + "e+000000005", "error: Number too long"},
        {"PRINT " + digits60 + "e000000005", "W:PRINT N:1e+64 EOL EOF"},
        {"PRINT " + digits60 + "e0000000005", "error: Number too long"},
        // The exponent does not count toward the 60.
        {"PRINT 1e" + std::string(67, '0') + "2", "W:PRINT N:100 EOL EOF"},
        {"PRINT 1e" + std::string(68, '0') + "2", "error: Number too long"},
    });
}

// The whole run of word characters after "&" has to fit the base, or none of it is taken. "&B102"
// is not read as &B10 followed by 2, but as "&" and the word B102. A sign or bracket ends the run,
// so "&HFF+1" is 255, "+" and 1.
TEST_F(Lexer, based_literals)
{
    run_cases({
        {"PRINT &HFF", "W:PRINT N:255 EOL EOF"},
        {"PRINT &hff", "W:PRINT N:255 EOL EOF"},
        {"PRINT &hFf", "W:PRINT N:255 EOL EOF"},
        {"PRINT &H7fFf", "W:PRINT N:32767 EOL EOF"},
        {"PRINT &B101", "W:PRINT N:5 EOL EOF"},
        {"PRINT &b101", "W:PRINT N:5 EOL EOF"},
        {"PRINT &O17", "W:PRINT N:15 EOL EOF"},
        {"PRINT &o17", "W:PRINT N:15 EOL EOF"},
        {"PRINT &H0", "W:PRINT N:0 EOL EOF"},
        {"PRINT &HFF+1", "W:PRINT N:255 Y:+ N:1 EOL EOF"},
        {"PRINT &HFF)", "W:PRINT N:255 Y:) EOL EOF"},
        // Not a whole literal: "&" is a symbol and the rest a word.
        {"PRINT &B102", "W:PRINT Y:& W:B102 EOL EOF"},
        {"PRINT &HFFG", "W:PRINT Y:& W:HFFG EOL EOF"},
        {"PRINT &H1G", "W:PRINT Y:& W:H1G EOL EOF"},
        {"PRINT &O8", "W:PRINT Y:& W:O8 EOL EOF"},
        {"PRINT &O78", "W:PRINT Y:& W:O78 EOL EOF"},
        {"PRINT &H", "W:PRINT Y:& W:H EOL EOF"},
        {"PRINT &H + 1", "W:PRINT Y:& W:H Y:+ N:1 EOL EOF"},
        {"PRINT &HFF$", "W:PRINT Y:& W:HFF$ EOL EOF"},
        {"PRINT &HFF_", "W:PRINT Y:& W:HFF_ EOL EOF"},
        {"PRINT &H_1", "W:PRINT Y:& W:H_1 EOL EOF"},
        {"PRINT &X1", "W:PRINT Y:& W:X1 EOL EOF"},
        {"a$ & b$", "W:A$ Y:& W:B$ EOL EOF"},
    });
}

TEST_F(Lexer, based_literals_above_two_to_the_53_are_too_long)
{
    // A 1 followed by 53 binary zeros is 2^53, or 9007199254740992. The hexadecimal and octal rows
    // write the same value, which is the largest one accepted. 2^53 + 2 is refused although a
    // double can hold it, so the test is on size, not on whether the value is exact.
    const std::string two53_bin = "&B1" + std::string(53, '0');
    run_cases({
        {"PRINT &H20000000000000", "W:PRINT N:9007199254740992 EOL EOF"},
        {"PRINT " + two53_bin, "W:PRINT N:9007199254740992 EOL EOF"},
        {"PRINT &O400000000000000000", "W:PRINT N:9007199254740992 EOL EOF"},
        {"PRINT &H20000000000001", "error: Number too long"},
        {"PRINT &B1" + std::string(52, '0') + "1", "error: Number too long"},
        {"PRINT &H20000000000002", "error: Number too long"},
        {"PRINT &HFFFFFFFFFFFFFFFF", "error: Number too long"},
        // Followed by a letter it is no literal at all, so no limit applies.
        {"PRINT &HFFFFFFFFFFFFFFFFG", "W:PRINT Y:& W:HFFFFFFFFFFFFFFFFG EOL EOF"},
    });
}

// Two quotes in a row inside a string stand for one, so four quotes are a string holding a single
// quote. A backslash has no special meaning. "x" and "y" with a blank between them stay two
// strings. A quoted 10 at line start is a string, not a line number.
TEST_F(Lexer, strings)
{
    run_cases({
        {"PRINT \"hello world\"", "W:PRINT S:hello world EOL EOF"},
        {"PRINT \"\"\"hi\"\"\"", "W:PRINT S:\"hi\" EOL EOF"},
        {"PRINT \"a\"\"b\"", "W:PRINT S:a\"b EOL EOF"},
        {"PRINT \"\"\"\"", "W:PRINT S:\" EOL EOF"},
        {"PRINT \"x\" \"y\"", "W:PRINT S:x S:y EOL EOF"},
        {"PRINT \"a\tb\"", "W:PRINT S:a\tb EOL EOF"},
        {"PRINT \"' ! REM _ 10 & [\"", "W:PRINT S:' ! REM _ 10 & [ EOL EOF"},
        {"PRINT \"lower\"", "W:PRINT S:lower EOL EOF"},
        {"PRINT \"\\n\"", "W:PRINT S:\\n EOL EOF"},
        {"\"10\"", "S:10 EOL EOF"},
    });
}

TEST_F(Lexer, empty_string_has_an_empty_text)
{
    ASSERT_EQ(lex("PRINT \"\""), "W:PRINT S: EOL EOF");
    // Index 1 is the string, after PRINT. An empty literal must own a real empty text, so that
    // code reading it needs no null check.
    ASSERT_NE(g_tokens[1].text, nullptr);
    EXPECT_STREQ(g_tokens[1].text, "");
}

// A carriage return within a string is data, and so are control bytes and UTF-8 sequences. The
// text is compared directly, without the rendering.
TEST_F(Lexer, string_bytes_are_kept_as_they_are)
{
    struct BytesCase {
        std::string input;
        std::string text;
    };
    const std::vector<BytesCase> cases = {
        {"PRINT \"a\rb\"", "a\rb"},
        {"PRINT \"za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\"", "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"},
        {"PRINT \"\xE2\x82\xAC 5\"", "\xE2\x82\xAC 5"},
        {"PRINT \"\x1F\x01\"", "\x1F\x01"},
    };
    for (const BytesCase& c : cases) {
        SCOPED_TRACE("input: \"" + c.input + "\"");
        clear_tokens();
        tokenize(c.input.c_str());
        // Guards the index below. ASSERT is needed because EXPECT would go on and read past the
        // end.
        ASSERT_GE(g_tokens.size(), 2u);
        ASSERT_EQ(g_tokens[1].kind, TOK_STRING);
        EXPECT_EQ(std::string(g_tokens[1].text), c.text);
    }
}

// A string has to close on its own line, whether that ends in "\n" or "\r\n". In the row ending
// with two quotes the pair is read as a quote character, so the string is still open when the text
// ends.
TEST_F(Lexer, missing_closing_quote)
{
    run_cases({
        {"PRINT \"abc", "error: Missing closing quote"},
        {"PRINT \"abc\nPRINT 1", "error: Missing closing quote"},
        // A quote on the next line does not close it.
        {"PRINT \"abc\n\"", "error: Missing closing quote"},
        {"A$ = \"a\nB$ = \"b\"", "error: Missing closing quote"},
        {"PRINT \"abc\r\nPRINT 1", "error: Missing closing quote"},
        {"PRINT \"abc\"\"", "error: Missing closing quote"},
        {"PRINT \"", "error: Missing closing quote"},
    });
}

// A "$" ends a word, so "name$x" is NAME$ and X. Digits and "_" may follow the first letter.
TEST_F(Lexer, words_are_upper_cased)
{
    run_cases({
        {"print", "W:PRINT EOL EOF"},
        {"MiXeD", "W:MIXED EOL EOF"},
        {"a$ = b$", "W:A$ Y:= W:B$ EOL EOF"},
        {"name$x", "W:NAME$ W:X EOL EOF"},
        {"my_var2 = x1y", "W:MY_VAR2 Y:= W:X1Y EOL EOF"},
        {"a$(1)", "W:A$ Y:( N:1 Y:) EOL EOF"},
        {"x=1", "W:X Y:= N:1 EOL EOF"},
    });
}

TEST_F(Lexer, errors_name_the_line_being_read)
{
    struct ErrorLineCase {
        std::string input;
        std::string text;
    };
    // Each input fails on its third line, reached through plain lines, a continuation, a blank
    // line or comments, so one expected number serves the whole table.
    const std::vector<ErrorLineCase> cases = {
        {"X\nY\nPRINT \"abc", "Missing closing quote"},
        {"X\nY\nPRINT [", "Unknown character '['"},
        {"X\nY\nPRINT 1" + std::string(60, '0'), "Number too long"},
        {"X\nY\nPRINT &H20000000000002", "Number too long"},
        {"X _\nY\n@", "Unknown character '@'"},
        {"X\n\nB _ C", "Unknown character '_'"},
        {"' one\n' two\n\xC3\xA9", "Unknown character '\xC3'"},
    };
    for (const ErrorLineCase& c : cases) {
        SCOPED_TRACE("input: \"" + c.input + "\"");
        // Zeroed for each row. Otherwise the 3 left by the preceding row would pass even if the
        // error did not set the line.
        g_cur_line = 0;
        EXPECT_EQ(lex(c.input), "error: " + c.text);
        EXPECT_EQ(g_cur_line, 3);
    }
}

TEST_F(Lexer, errors_name_the_file_being_read)
{
    static const char module_file[] = "lib/shapes.bas";
    // The cast gives both list elements the same type, which the braced list needs to be deduced.
    for (const char* parse_file : {static_cast<const char*>(nullptr), module_file}) {
        SCOPED_TRACE(parse_file ? parse_file : "(main program)");
        g_parse_file = parse_file;
        // A wrong name is planted so that the check proves the error writes g_cur_file, including
        // writing null for the main program.
        g_cur_file = "stale.bas";
        EXPECT_EQ(lex("X\n["), "error: Unknown character '['");
        // Both sides are const char*, so this compares pointers, not letters: the error must hand
        // on the very pointer kept in g_parse_file.
        EXPECT_EQ(g_cur_file, parse_file);
    }
}

}  // namespace
