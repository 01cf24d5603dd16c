// Console output: column counting, the output redirect of PRINT #, and the LPRINT
// capture with its style headers and its hand-over to printing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/errors.h"
#include "core/run.h"
#include "devices/prn.h"

namespace {

// Drives console_write through its globals and reads back where the bytes went: to g_out_stream,
// here a temporary file, while g_capture is 0, and to the LPRINT buffer while it is 1. The column
// is counted in whatever g_column_in_use points to, so start_lprint and stop_lprint switch both
// together. ConsoleFixture saves the globals, sets known values and puts the old ones back. The
// flush and picture tests expect a failure and so need an environment where printing is not
// available.
const char DEFAULT_STYLE_BYTES[PRINT_STYLE_SIZE] = {'\x1F', 'c', '1', '0', '0', '0'};
const char OTHER_STYLE_BYTES[PRINT_STYLE_SIZE] = {'\x1F', 'h', '1', '2', '1', '0'};
// The size is passed because the style is a fixed number of bytes, not a text that must end in a
// zero.
const std::string DEFAULT_HEADER(DEFAULT_STYLE_BYTES, PRINT_STYLE_SIZE);
const std::string OTHER_HEADER(OTHER_STYLE_BYTES, PRINT_STYLE_SIZE);

// "zażółć": six letters in ten bytes.
const char POLISH_WORD[] = "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87";

std::string stream_contents(FILE* stream)
{
    // A stream that was written to needs a flush or a reposition before it is read; rewind then
    // goes back to the first byte.
    std::fflush(stream);
    std::rewind(stream);
    std::string out;
    // An int, so that EOF stays distinct from the byte 0xFF.
    int c;
    while ((c = std::fgetc(stream)) != EOF)
        out += static_cast<char>(c);
    return out;
}

std::string captured()
{
    size_t length = 0;
    const char* bytes = lprint_buffer(&length);
    // With length 0 the pointer is not used, so it may be null for an empty job.
    return length ? std::string(bytes, length) : std::string();
}

class ConsoleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saving comes before the ASSERT below, since TearDown also runs after a failed SetUp and
        // would otherwise restore the members' initial values.
        saved_out_stream_ = g_out_stream;
        saved_column_in_use_ = g_column_in_use;
        saved_console_column_ = g_console_column;
        saved_capture_ = g_capture;
        saved_exit_code_ = g_exit_code;
        saved_printer_address_ = g_printer_address;
        saved_error_jmp_ = g_error_jmp;
        std::memcpy(saved_style_, g_print_style, PRINT_STYLE_SIZE);
        saved_header_pending_ = g_style_header_pending;

        out_ = std::tmpfile();
        ASSERT_NE(out_, nullptr);
        g_out_stream = out_;
        g_column_in_use = &g_console_column;
        g_console_column = 0;
        g_capture = 0;
        std::memcpy(g_print_style, DEFAULT_STYLE_BYTES, PRINT_STYLE_SIZE);
        g_style_header_pending = 0;
        lprint_reset();
    }
    void TearDown() override
    {
        lprint_reset();
        // The global must let go of the temporary stream before that is closed below.
        g_out_stream = saved_out_stream_;
        g_column_in_use = saved_column_in_use_;
        g_console_column = saved_console_column_;
        g_capture = saved_capture_;
        g_exit_code = saved_exit_code_;
        g_printer_address = saved_printer_address_;
        g_error_jmp = saved_error_jmp_;
        std::memcpy(g_print_style, saved_style_, PRINT_STYLE_SIZE);
        g_style_header_pending = saved_header_pending_;
        // The pointer is null when tmpfile failed, and fclose must not be given null.
        if (out_)
            std::fclose(out_);
    }

    // Capture flag and column pointer have to change together; with the flag alone, captured text
    // would move the console column.
    void start_lprint()
    {
        g_capture = 1;
        g_column_in_use = &g_lprint_column;
    }
    void stop_lprint()
    {
        g_capture = 0;
        g_column_in_use = &g_console_column;
    }

    FILE* out_ = nullptr;
    FILE* saved_out_stream_ = nullptr;
    int32_t* saved_column_in_use_ = nullptr;
    int32_t saved_console_column_ = 0;
    int32_t saved_capture_ = 0;
    int32_t saved_exit_code_ = 0;
    std::string saved_printer_address_;
    ErrorTarget saved_error_jmp_ = 0;
    char saved_style_[PRINT_STYLE_SIZE] = {};
    int32_t saved_header_pending_ = 0;
};

using ConsoleOutput = ConsoleFixture;
using LprintCapture = ConsoleFixture;

TEST_F(ConsoleOutput, column_counts_characters_not_bytes)
{
    // The text comes in pieces because the column carries over from one console_write to the next.
    struct ColumnCase {
        std::vector<std::string> writes;
        int32_t column;
    };
    // The fourth write list shows the count: "abc" gives 3, the line feed sets 0, the Polish word
    // adds 6 for its ten bytes and "!" makes 7. A tab counts as one character and does not jump to
    // a tab stop.
    const std::vector<ColumnCase> cases = {
        {{POLISH_WORD}, 6},
        {{"abc"}, 3},
        {{"ab", "cd"}, 4},
        {{"ab\ncd"}, 2},
        {{"abc\n"}, 0},
        {{"abc", "\n", POLISH_WORD, "!"}, 7},
        {{"\xE2\x82\xAC"}, 1},
        {{"\xF0\x9F\x98\x80x"}, 2},
        {{"\t"}, 1},
        // Only the LPRINT capture treats form feed as a new line.
        {{"ab\fc"}, 4},
        {{""}, 0},
    };
    for (const ColumnCase& c : cases) {
        std::string shown;
        // The brackets show in a failure message where one write ends and the next begins.
        for (const std::string& w : c.writes)
            shown += "[" + w + "]";
        SCOPED_TRACE(shown);
        g_console_column = 0;
        for (const std::string& w : c.writes)
            console_write(w.c_str());
        EXPECT_EQ(g_console_column, c.column);
    }
}

TEST_F(ConsoleOutput, redirect_receives_every_byte_and_stdout_none)
{
    // The byte 0x1F passes through unchanged here; it becomes a blank only in the LPRINT capture.
    const std::string text = std::string("line 1\r\n") + POLISH_WORD + "\x1F\f\tend";
    testing::internal::CaptureStdout();
    console_write(text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(stream_contents(out_), text);
}

TEST_F(ConsoleOutput, column_in_use_is_the_one_updated)
{
    int32_t channel_column = 5;
    g_console_column = 2;
    g_column_in_use = &channel_column;
    console_write("abc");
    // The count goes on from the channel's own 5, and three characters make 8.
    EXPECT_EQ(channel_column, 8);
    EXPECT_EQ(g_console_column, 2);
}

TEST_F(LprintCapture, default_style_job_has_no_header_and_marker_bytes_become_blanks)
{
    struct CaptureCase {
        std::string text;
        std::string expected;
    };
    // A header in the buffer starts with 0x1F, so printed text may not bring that byte in: "\x1F"
    // followed by "c1000" would otherwise look like a header. The literal "a\x1F" "b" is split
    // because b is a hex digit and would be read as part of the escape.
    const std::vector<CaptureCase> cases = {
        {"hello\n", "hello\n"},
        {"a\x1F" "b", "a b"},
        {"\x1F\x1F", "  "},
        {std::string("\x1F") + "c1000", " c1000"},
        {POLISH_WORD, POLISH_WORD},
    };
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(c.text);
        lprint_reset();
        start_lprint();
        console_write(c.text.c_str());
        stop_lprint();
        EXPECT_EQ(captured(), c.expected);
    }
    EXPECT_EQ(stream_contents(out_), "");
}

TEST_F(LprintCapture, changed_style_puts_its_header_first)
{
    print_style_set(OTHER_STYLE_BYTES);
    start_lprint();
    console_write("hi");
    console_write(" there");
    // Two writes give one header: the first puts it into the buffer and the second finds none
    // pending.
    EXPECT_EQ(captured(), OTHER_HEADER + "hi there");
    // The header is no text: only the printed characters count.
    EXPECT_EQ(g_lprint_column, 8);
}

TEST_F(LprintCapture, every_job_with_a_changed_style_starts_with_its_header)
{
    print_style_set(OTHER_STYLE_BYTES);
    start_lprint();
    console_write("first job");
    // Starts a new job without setting the style again, so the header must come from the style
    // still in force.
    lprint_reset();
    console_write("second job");
    EXPECT_EQ(captured(), OTHER_HEADER + "second job");
}

TEST_F(LprintCapture, style_change_inside_a_job_inserts_a_header)
{
    start_lprint();
    console_write("a");
    print_style_set(OTHER_STYLE_BYTES);
    console_write("b");
    // Going back to the default style needs a header inside a job, because the text before it has
    // another style; only a job that starts with the default goes without.
    print_style_set(DEFAULT_STYLE_BYTES);
    console_write("c");
    EXPECT_EQ(captured(), "a" + OTHER_HEADER + "b" + DEFAULT_HEADER + "c");
}

TEST_F(LprintCapture, lprint_column_counts_characters_and_restarts_at_page_and_line)
{
    struct ColumnCase {
        std::string text;
        int32_t column;
    };
    // Three marker bytes count as three columns because they are stored as blanks.
    const std::vector<ColumnCase> cases = {
        {POLISH_WORD, 6},
        {"abc\fde", 2},
        {"abc\f", 0},
        {"abc\nd", 1},
        {"\x1F\x1F\x1F", 3},
    };
    for (const ColumnCase& c : cases) {
        SCOPED_TRACE(c.text);
        lprint_reset();
        // An arbitrary value that must survive, which shows that captured text leaves the console
        // column alone.
        g_console_column = 4;
        start_lprint();
        console_write(c.text.c_str());
        stop_lprint();
        EXPECT_EQ(g_lprint_column, c.column);
        EXPECT_EQ(g_console_column, 4);
    }
}

TEST_F(LprintCapture, growth_keeps_every_byte)
{
    std::string expected;
    start_lprint();
    for (int i = 0; i < 1000; i++) {
        std::string piece = "line " + std::to_string(i) + " of the report\n";
        console_write(piece.c_str());
        expected += piece;
    }
    std::string big(10000, 'x');
    // The marker byte is replaced by one blank, so the length stays at 10000.
    big[0] = '\x1F';
    console_write(big.c_str());
    expected += " " + big.substr(1);
    // Guards the test itself: the lines make 22890 bytes and the big text 10000, together 32890,
    // well above 16384.
    EXPECT_GT(expected.size(), 4096u * 4);
    EXPECT_EQ(captured(), expected);
    EXPECT_TRUE(lprint_pending());
}

TEST_F(LprintCapture, single_write_larger_than_the_first_buffer_is_kept)
{
    print_style_set(OTHER_STYLE_BYTES);
    // 12293 bytes in one write, so doubling a buffer of 4096 bytes once would not make enough
    // room.
    std::string big(4096 * 3 + 5, 'y');
    start_lprint();
    console_write(big.c_str());
    EXPECT_EQ(captured(), OTHER_HEADER + big);
}

TEST_F(LprintCapture, failed_flush_raises_and_empties_the_job)
{
    start_lprint();
    // Without a line feed at the end, so that the flush has a line to finish before it prints.
    console_write("unfinished line");
    stop_lprint();
    ASSERT_TRUE(lprint_pending());
    // A raise carries the current error target, so a new one shows that the unwind was meant for
    // this test and not for an older target.
    g_error_jmp = error_target_new();
    ErrorTarget expected_target = g_error_jmp;
    try {
        lprint_flush(0);
        ADD_FAILURE() << "the flush did not raise although printing is not available";
    } catch (const ErrorUnwind& unwind) {
        EXPECT_EQ(unwind.target, expected_target);
    }
    EXPECT_EQ(std::string(g_error_text), std::string("LPRINT: ") + prn_last_error());
    // The job is dropped although it was not printed, so a later flush does not send it again.
    EXPECT_FALSE(lprint_pending());
    EXPECT_EQ(captured(), "");
    EXPECT_EQ(g_lprint_column, 0);
    // The line end for the unfinished line went into the capture, not to the console.
    EXPECT_EQ(g_capture, 0);
    EXPECT_EQ(g_column_in_use, &g_console_column);
    EXPECT_EQ(stream_contents(out_), "");
}

TEST_F(LprintCapture, failed_flush_at_the_end_reports_and_sets_exit_code)
{
    struct EndCase {
        int32_t exit_code_before;
        int32_t exit_code_after;
    };
    // The failure sets exit code 10 only when the code is still 0; a 3 set earlier stays 3.
    const std::vector<EndCase> cases = {{0, 10}, {3, 3}, {10, 10}};
    for (const EndCase& c : cases) {
        SCOPED_TRACE("exit code before " + std::to_string(c.exit_code_before));
        // Each row needs new text, since the failed flush empties the job.
        start_lprint();
        console_write("report\n");
        stop_lprint();
        g_exit_code = c.exit_code_before;
        testing::internal::CaptureStderr();
        int result = 0;
        try {
            // With argument 1 the flush writes its message to stderr and returns a negative value,
            // where argument 0 raises.
            result = lprint_flush(1);
        } catch (const ErrorUnwind&) {
            ADD_FAILURE() << "the end-of-run flush raised";
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("LPRINT: ") + prn_last_error() + "\n");
        EXPECT_LT(result, 0);
        EXPECT_EQ(g_exit_code, c.exit_code_after);
        EXPECT_FALSE(lprint_pending());
        EXPECT_EQ(g_lprint_column, 0);
    }
}

TEST_F(LprintCapture, picture_sends_pending_text_first)
{
    // Four pixels for the 2 by 2 picture sent below; the array must cover width times height.
    const uint32_t pixels[4] = {0, 0xFFFFFF, 0xFF0000, 0x00FF00};
    struct PictureCase {
        bool text_pending;
        std::string error_prefix;
    };
    // The prefix tells which step failed. With text pending, its flush comes first and raises, so
    // the error names LPRINT; with none pending, the picture itself fails as PRINTIMAGE.
    const std::vector<PictureCase> cases = {{true, "LPRINT: "}, {false, "PRINTIMAGE: "}};
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.text_pending ? "with LPRINT text" : "without LPRINT text");
        lprint_reset();
        if (c.text_pending) {
            start_lprint();
            console_write("caption\n");
            stop_lprint();
        }
        EXPECT_THROW(printimage_send(pixels, 2, 2, 1), ErrorUnwind);
        EXPECT_EQ(std::string(g_error_text), c.error_prefix + prn_last_error());
        EXPECT_FALSE(lprint_pending());
    }
}

}  // namespace
