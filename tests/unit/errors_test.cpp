// Raising errors, ERRCODE, the -check collection, the error file, allocation and the
// bounded formatting wrapper.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/run.h"

namespace {

namespace fs = std::filesystem;

// Drives the error layer through its global state and compares the texts, codes, return values,
// stderr output and file bytes that result. A raise leaves by throwing ErrorUnwind, whose target
// tells which handler it is meant for, so the tests catch it and compare that target with
// g_error_jmp or g_toplevel_jmp. The fixture saves the globals that the tests overwrite and
// empties the -check collection before and after a test, because both outlive a single test. Its
// three aliases give separate suite names to one fixture, while the allocation, formatting and
// argument tests touch none of that state and use plain TEST.
class ErrorsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_check_only_ = g_check_only;
        saved_program_name_ = g_program_name;
        saved_error_file_path_ = g_error_file_path;
        saved_cur_line_ = g_cur_line;
        saved_cur_file_ = g_cur_file;
        saved_parse_file_ = g_parse_file;
        saved_error_jmp_ = g_error_jmp;
        saved_toplevel_jmp_ = g_toplevel_jmp;
        saved_errcode_ = g_errcode;
        saved_errcode_class_ = g_errcode_class;
        saved_pending_errcode_ = g_pending_errcode;
        // Comes after the saves, so the saved copies hold the values from before the reset.
        check_errors_reset();
    }
    void TearDown() override
    {
        // Comes before the restores, so the saved values are what remains in the globals whatever
        // the reset does.
        check_errors_reset();
        g_check_only = saved_check_only_;
        g_program_name = saved_program_name_;
        g_error_file_path = saved_error_file_path_;
        g_cur_line = saved_cur_line_;
        g_cur_file = saved_cur_file_;
        g_parse_file = saved_parse_file_;
        g_error_jmp = saved_error_jmp_;
        g_toplevel_jmp = saved_toplevel_jmp_;
        g_errcode = saved_errcode_;
        g_errcode_class = saved_errcode_class_;
        g_pending_errcode = saved_pending_errcode_;
    }

    int32_t saved_check_only_ = 0;
    std::string saved_program_name_;
    std::string saved_error_file_path_;
    int32_t saved_cur_line_ = 0;
    // The pointer is saved, not the text. Tests point g_cur_file at static arrays because it still
    // holds that address between the end of the test body and TearDown.
    const char* saved_cur_file_ = nullptr;
    const char* saved_parse_file_ = nullptr;
    ErrorTarget saved_error_jmp_ = 0;
    ErrorTarget saved_toplevel_jmp_ = 0;
    int32_t saved_errcode_ = 1;
    int32_t saved_errcode_class_ = 1;
    int32_t saved_pending_errcode_ = 0;
};

using RaiseError = ErrorsFixture;
using CheckCollection = ErrorsFixture;
using ErrorFile = ErrorsFixture;

// Binary mode keeps CR LF pairs as they are on disk, which the exact comparisons below rely on. A
// file that cannot be opened reads as an empty string, so it shows up as a failed comparison and
// not as an exception.
std::string read_whole_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh path in the temporary folder, removed again when the test ends.
struct TempPath {
    fs::path path;
    // Needs a running test, since current_test_info() is null outside one. The path is built from
    // the test name and the stem, so two objects in the same test need different stems. The
    // constructor removes leftovers of an earlier run but creates nothing.
    explicit TempPath(const std::string& stem)
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = fs::temp_directory_path() /
               ("quorlin_" + std::string(info->name()) + "_" + stem);
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    ~TempPath()
    {
        // The error_code overload reports a failure through its argument and does not throw; an
        // exception leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove(path, ignored);
    }
};

TEST_F(RaiseError, runtime_error_sets_text_and_unwinds_to_the_current_target)
{
    g_toplevel_jmp = 0;
    g_error_jmp = error_target_new();
    // Kept in a local so that the comparison does not depend on what g_error_jmp holds after the
    // raise.
    ErrorTarget expected = g_error_jmp;
    try {
        raise_runtime_error("Bad value %d in %s", 7, "X");
        // Reached only if the raise comes back to its caller. FAIL records the failure and leaves
        // the test function.
        FAIL() << "raise_runtime_error returned";
    } catch (const ErrorUnwind& unwind) {
        EXPECT_EQ(unwind.target, expected);
    }
    EXPECT_STREQ(g_error_text, "Bad value 7 in X");
}

// A pending code other than zero wins over the class, and zero means that none is pending. With
// class 5, pending 0 gives 5 and pending 42 gives 42. The row with -3 shows that a negative code
// counts as pending too, so the rule is "not zero" and not "greater than zero".
TEST_F(RaiseError, errcode_comes_from_the_error_statement_else_from_the_call_class)
{
    struct CodeCase {
        int32_t errcode_class;
        int32_t pending;
        int32_t expected;
    };
    const std::vector<CodeCase> cases = {
        {1, 0, 1},
        {5, 0, 5},
        {5, 42, 42},
        {1, 1000, 1000},
        {7, -3, -3},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE("class " + std::to_string(c.errcode_class) + ", pending " +
                     std::to_string(c.pending));
        // No row expects this value, so a raise that leaves g_errcode alone cannot pass by
        // accident.
        g_errcode = 99999;
        g_errcode_class = c.errcode_class;
        g_pending_errcode = c.pending;
        EXPECT_THROW(raise_runtime_error("boom"), ErrorUnwind);
        EXPECT_EQ(g_errcode, c.expected);
        EXPECT_EQ(g_pending_errcode, 0);
    }
}

// The first raise takes 77 and clears the pending code; the second finds nothing pending and falls
// back to class 6. The class itself is not used up by a raise.
TEST_F(RaiseError, error_statement_code_is_used_once)
{
    g_errcode_class = 6;
    g_pending_errcode = 77;
    EXPECT_THROW(raise_runtime_error("first"), ErrorUnwind);
    EXPECT_EQ(g_errcode, 77);
    EXPECT_THROW(raise_runtime_error("second"), ErrorUnwind);
    EXPECT_EQ(g_errcode, 6);
}

TEST_F(RaiseError, long_texts_are_cut_to_1023_bytes)
{
    struct LengthCase {
        size_t length;
        size_t kept;
    };
    // The rows lie on both sides of the limit: 1022 and 1023 bytes are kept whole, 1024 loses its
    // last byte, and 5000 shows that far longer texts end at the same place.
    const std::vector<LengthCase> cases = {{1022, 1022}, {1023, 1023}, {1024, 1023}, {5000, 1023}};
    for (const LengthCase& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        std::string text;
        // Repeating the alphabet makes a shifted or repeated piece visible, which one repeated
        // letter would hide. The last byte kept at the limit has index 1022, and 1022 % 26 is 8,
        // so it is an "i".
        for (size_t i = 0; i < c.length; i++)
            text += static_cast<char>('a' + i % 26);
        EXPECT_THROW(raise_runtime_error("%s", text.c_str()), ErrorUnwind);
        EXPECT_EQ(std::strlen(g_error_text), c.kept);
        EXPECT_EQ(std::string(g_error_text), text.substr(0, c.kept));
    }
}

// A parse error copies g_parse_file into g_cur_file before it unwinds. The comparison of the two
// is by pointer, so the address itself must be handed over. The null row stands for the main
// program and must replace the old file name as well.
TEST_F(RaiseError, parse_error_takes_the_file_being_parsed)
{
    static const char module_file[] = "lib/geo.bas";
    for (const char* parse_file : {static_cast<const char*>(nullptr), module_file}) {
        SCOPED_TRACE(parse_file ? parse_file : "(main program)");
        g_parse_file = parse_file;
        // A leftover name that neither row expects, so the null case passes only if g_cur_file is
        // really overwritten.
        g_cur_file = "stale.bas";
        g_error_jmp = error_target_new();
        ErrorTarget expected = g_error_jmp;
        try {
            raise_parse_error("Expected %s", "THEN");
            FAIL() << "raise_parse_error returned";
        } catch (const ErrorUnwind& unwind) {
            EXPECT_EQ(unwind.target, expected);
        }
        EXPECT_STREQ(g_error_text, "Expected THEN");
        EXPECT_EQ(g_cur_file, parse_file);
    }
}

// Parse errors obey the same 1023-byte limit as runtime errors: 3000 bytes go in and 1023 stay.
TEST_F(RaiseError, long_parse_error_text_is_cut)
{
    std::string text(3000, 'p');
    EXPECT_THROW(raise_parse_error("%s", text.c_str()), ErrorUnwind);
    EXPECT_EQ(std::strlen(g_error_text), 1023u);
}

// With g_check_only at 0 the report turns into an ordinary raise: it unwinds to g_error_jmp, takes
// its code from the class (4 here), prints nothing and adds nothing to the collection.
TEST_F(RaiseError, check_error_without_check_mode_is_a_runtime_error)
{
    g_check_only = 0;
    g_errcode_class = 4;
    g_pending_errcode = 0;
    g_error_jmp = error_target_new();
    ErrorTarget expected = g_error_jmp;
    testing::internal::CaptureStderr();
    try {
        report_check_error("Type mismatch: %s is %d%%", "A$", 100);
        // The capture has to be closed on this path as well as in the handler, because GoogleTest
        // allows one stderr capture at a time and a later CaptureStderr would abort.
        testing::internal::GetCapturedStderr();
        FAIL() << "report_check_error returned without -check";
    } catch (const ErrorUnwind& unwind) {
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(unwind.target, expected);
    }
    // The formatted text is passed on as it is; its "%" is not read as a format again.
    EXPECT_STREQ(g_error_text, "Type mismatch: A$ is 100%");
    EXPECT_EQ(g_errcode, 4);
    EXPECT_EQ(check_error_count(), 0);
}

// In check mode a report prints its line and returns the number of errors collected so far, here 1
// and then 2. With g_cur_file null the printed name is g_program_name. g_error_text is set as
// well, as it is by a raise.
TEST_F(CheckCollection, check_errors_are_collected_and_printed)
{
    g_check_only = 1;
    g_program_name = "prog.bas";
    g_cur_file = nullptr;
    testing::internal::CaptureStderr();
    g_cur_line = 3;
    int first = report_check_error("Undefined %s", "FOO");
    EXPECT_STREQ(g_error_text, "Undefined FOO");
    g_cur_line = 5;
    int second = report_check_error("Wrong %d", 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "prog.bas, line 3: Undefined FOO\nprog.bas, line 5: Wrong 2\n");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(check_error_count(), 2);
}

// File and line together identify a report. A second one for the same pair returns 0, prints
// nothing and leaves the count alone, even if its text differs. The six rows thus return 1, 0, 2,
// 0, 3 and 4, and four lines are printed.
TEST_F(CheckCollection, one_line_per_file_and_line)
{
    // Two arrays are used because distinct arrays have distinct addresses, while equal string
    // literals may share one. The fourth row therefore shows that file names are compared by text.
    static const char module_file[] = "lib/m.bas";
    static const char module_copy[] = "lib/m.bas";  // equal text, other pointer
    struct Report {
        const char* file;
        int32_t line;
        const char* text;
        int expected_result;
    };
    const std::vector<Report> reports = {
        {nullptr, 4, "first", 1},
        {nullptr, 4, "same line again", 0},
        {module_file, 4, "same line, other file", 2},
        {module_copy, 4, "same module by text", 0},
        {nullptr, 5, "next line", 3},
        {module_file, 5, "module next line", 4},
    };
    g_check_only = 1;
    g_program_name = "main.bas";
    testing::internal::CaptureStderr();
    for (const Report& r : reports) {
        g_cur_file = r.file;
        g_cur_line = r.line;
        int result = report_check_error("%s", r.text);
        EXPECT_EQ(result, r.expected_result) << r.text;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "main.bas, line 4: first\n"
              "lib/m.bas, line 4: same line, other file\n"
              "main.bas, line 5: next line\n"
              "lib/m.bas, line 5: module next line\n");
    EXPECT_EQ(check_error_count(), 4);
}

TEST_F(CheckCollection, first_error_is_kept_apart)
{
    static const char module_file[] = "lib/first.bas";
    g_check_only = 1;
    g_program_name = "main.bas";
    testing::internal::CaptureStderr();
    g_cur_file = module_file;
    g_cur_line = 8;
    report_check_error("the first");
    g_cur_file = nullptr;
    g_cur_line = 2;
    report_check_error("the second");
    // Ends the capture; the printed text does not matter to this test.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(check_first_error_line(), 8);
    // Compares addresses, so the collection hands back the pointer it was given. The text behind
    // g_cur_file must therefore live as long as the collection may be asked for it.
    EXPECT_EQ(check_first_error_file(), module_file);
    EXPECT_STREQ(check_first_error_text(), "the first");
}

// The main program is reported as a null file here, although g_program_name is set. A caller that
// wants a name to show has to supply it.
TEST_F(CheckCollection, first_error_of_the_main_program_has_no_file)
{
    g_check_only = 1;
    g_program_name = "main.bas";
    testing::internal::CaptureStderr();
    g_cur_file = nullptr;
    g_cur_line = 12;
    report_check_error("in main");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(check_first_error_file(), nullptr);
    EXPECT_EQ(check_first_error_line(), 12);
}

// report_collected_error takes the text already in g_error_text and needs no format. Otherwise it
// acts like report_check_error: it returns the new count, prints the line and keeps the first
// error.
TEST_F(CheckCollection, collected_error_reads_the_current_error_text)
{
    g_check_only = 1;
    g_program_name = "p.bas";
    g_cur_file = nullptr;
    g_cur_line = 9;
    std::strcpy(g_error_text, "raised by the parser");
    testing::internal::CaptureStderr();
    EXPECT_EQ(report_collected_error(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "p.bas, line 9: raised by the parser\n");
    EXPECT_STREQ(check_first_error_text(), "raised by the parser");
}

// Reports 1 to 19 return their number. The twentieth is still collected and printed, then adds the
// "stopped after" line and unwinds to g_toplevel_jmp instead of g_error_jmp. Later reports return
// quietly, and the count stays at 20.
TEST_F(CheckCollection, twentieth_error_stops_the_check_at_the_top_level)
{
    static const char module_file[] = "lib/mod.bas";
    g_check_only = 1;
    g_program_name = "main.bas";
    g_toplevel_jmp = 0;
    g_error_jmp = error_target_new();  // a statement's target: the stop must skip it
    std::string expected_stderr;
    testing::internal::CaptureStderr();
    for (int i = 1; i <= 19; i++) {
        // Only the first error carries a module, so the check of the first error's file at the end
        // cannot be met by any later report.
        g_cur_file = i == 1 ? module_file : nullptr;
        g_cur_line = i;
        EXPECT_EQ(report_check_error("error %d", i), i);
        expected_stderr += std::string(i == 1 ? module_file : "main.bas") + ", line " +
                           std::to_string(i) + ": error " + std::to_string(i) + "\n";
    }
    g_cur_file = nullptr;
    g_cur_line = 20;
    // A flag is used here and not FAIL, so that the function runs on to the point where the
    // capture is closed.
    bool stopped = false;
    try {
        report_check_error("error 20");
    } catch (const ErrorUnwind& unwind) {
        stopped = true;
        EXPECT_EQ(unwind.target, g_toplevel_jmp);
    }
    expected_stderr += "main.bas, line 20: error 20\nmain.bas: stopped after 20 errors\n";
    // After the stop nothing more is collected or printed.
    g_cur_line = 21;
    // Shows afterwards whether the call returned at all. Any result other than -1 is accepted, so
    // the exact value after the stop is left open.
    int after_stop = -1;
    try {
        after_stop = report_check_error("error 21");
    } catch (const ErrorUnwind&) {
        // ADD_FAILURE does not leave the function, so the capture is still closed below.
        ADD_FAILURE() << "a report after the stop unwound again";
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected_stderr);
    EXPECT_TRUE(stopped);
    EXPECT_NE(after_stop, -1);
    EXPECT_EQ(check_error_count(), 20);
    EXPECT_EQ(check_first_error_line(), 1);
    EXPECT_EQ(check_first_error_file(), module_file);
    EXPECT_STREQ(check_first_error_text(), "error 1");
}

TEST_F(ErrorFile, lines_end_in_cr_lf_and_module_errors_name_the_module)
{
    struct FileCase {
        int32_t line;
        const char* text;
        const char* file;
        const char* expected;
    };
    // The file holds the line number, the text and, for a module, its name, with CR LF after each.
    // The name is left out when the line is 0, even if a file is passed, as the fourth row shows.
    // The last row checks that bytes above 0x7F reach the file unchanged.
    const std::vector<FileCase> cases = {
        {3, "Division by zero", nullptr, "3\r\nDivision by zero\r\n"},
        {3, "Division by zero", "lib/m.bas", "3\r\nDivision by zero\r\nlib/m.bas\r\n"},
        {0, "Cannot open file x.bas", nullptr, "0\r\nCannot open file x.bas\r\n"},
        {0, "Cannot open file", "lib/m.bas", "0\r\nCannot open file\r\n"},
        {1234, "Z\xC5\xBC\xC3\xB3\xC5\x82w", nullptr, "1234\r\nZ\xC5\xBC\xC3\xB3\xC5\x82w\r\n"},
    };
    TempPath temp("err.txt");
    g_error_file_path = temp.path.string();
    for (const FileCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + " " + c.text + " " + (c.file ? c.file : "-"));
        // The rows share one path, so from the second row on the write also has to replace the
        // previous contents.
        error_file_write(c.line, c.text, c.file);
        EXPECT_EQ(read_whole_file(temp.path), c.expected);
    }
}

// The first write makes 333 bytes and the second 10, so any tail left from the longer file would
// break the comparison.
TEST_F(ErrorFile, rewriting_replaces_the_old_contents)
{
    TempPath temp("err.txt");
    g_error_file_path = temp.path.string();
    error_file_write(100, std::string(300, 'x').c_str(), "lib/long_module_name.bas");
    error_file_write(2, "short", nullptr);
    EXPECT_EQ(read_whole_file(temp.path), "2\r\nshort\r\n");
}

// TempPath builds the path but not the folder, so the file cannot be created inside it, and the
// call must return without an exception. With an empty path there is no file to look for, so that
// half checks just the quiet return.
TEST_F(ErrorFile, nothing_is_written_without_a_path_or_when_it_cannot_be_created)
{
    TempPath folder("no_such_folder");
    g_error_file_path = (folder.path / "err.txt").string();
    EXPECT_NO_THROW(error_file_write(3, "text", nullptr));
    EXPECT_FALSE(fs::exists(folder.path / "err.txt"));

    g_error_file_path.clear();
    EXPECT_NO_THROW(error_file_write(3, "text", nullptr));
}

// The standard lets malloc(0) return null, which looks the same as a failed allocation; the
// wrappers return a block even then. The blocks are released with std::free here, so they must
// come from the malloc family.
TEST(Allocation, zero_sizes_still_give_blocks)
{
    void* block = mem_alloc(0);
    ASSERT_NE(block, nullptr);
    // The result replaces the old pointer, because the old block may no longer exist after a
    // realloc, even one to size 0.
    block = mem_realloc(block, 0);
    ASSERT_NE(block, nullptr);
    std::free(block);

    char* grown = static_cast<char*>(mem_realloc(nullptr, 16));
    ASSERT_NE(grown, nullptr);
    // Fifteen characters and the terminator fill the 16 bytes exactly, so growing the block has to
    // preserve the last byte too.
    std::memcpy(grown, "0123456789abcde", 16);
    grown = static_cast<char*>(mem_realloc(grown, 4096));
    ASSERT_NE(grown, nullptr);
    EXPECT_STREQ(grown, "0123456789abcde");
    std::free(grown);
}

TEST(Allocation, strdup_copies_the_text)
{
    for (const char* text : {"", "hello", "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"}) {
        SCOPED_TRACE(text);
        char* copy = mem_strdup(text);
        ASSERT_NE(copy, nullptr);
        // Compares the pointers: the copy must be a block of its own, even for the empty string.
        // The next check compares the texts.
        EXPECT_NE(copy, text);
        EXPECT_STREQ(copy, text);
        std::free(copy);
    }
}

// The size counts the terminator. The full result "abcdefghi0" has 10 characters, so size 11 holds
// it, size 10 loses the final "0", and size 1 leaves room for the terminator alone.
TEST(Formatting, format_into_truncates_and_terminates)
{
    struct FormatCase {
        size_t size;
        const char* expected;
    };
    const std::vector<FormatCase> cases = {
        {1, ""}, {2, "a"}, {8, "abcdefg"}, {10, "abcdefghi"}, {11, "abcdefghi0"}, {32, "abcdefghi0"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        // Four spare bytes follow the space given to format_into. The last one is set to zero
        // below so that the string comparison ends even if no terminator was written, and the
        // other three must still hold "#".
        std::vector<char> buffer(c.size + 4, '#');
        format_into(buffer.data(), c.size, "%s%d", "abcdefghi", 0);
        buffer[buffer.size() - 1] = '\0';
        EXPECT_STREQ(buffer.data(), c.expected);
        // Nothing past the given size is touched.
        for (size_t i = c.size; i < c.size + 3; i++)
            EXPECT_EQ(buffer[i], '#') << "byte " << i;
    }
}

// An argument is put in quotes when it is empty or contains a space or a tab, and quotes inside it
// are then doubled. A quote alone does not call for quoting, so a"b passes unchanged. An argument
// made of two quote characters therefore gives the same text as an empty one.
TEST(CommandArgs, arguments_are_joined_and_quoted_where_needed)
{
    struct JoinCase {
        std::vector<std::string> args;
        std::string expected;
    };
    const std::vector<JoinCase> cases = {
        {{}, ""},
        {{"a"}, "a"},
        {{"a", "b c", ""}, "a \"b c\" \"\""},
        {{""}, "\"\""},
        {{"", ""}, "\"\" \"\""},
        {{" "}, "\" \""},
        {{"a\tb"}, "\"a\tb\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"a\"b"}, "a\"b"},
        {{"\"\""}, "\"\""},
        {{"-v", "-e", "x"}, "-v -e x"},
        {{"za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"}, "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"},
    };
    for (const JoinCase& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        std::vector<std::vector<char>> storage;
        std::vector<char*> argv;
        // The extra 1 copies the terminator as well. The vectors supply writable characters, as
        // argv holds char* and not const char*.
        for (const std::string& a : c.args)
            storage.emplace_back(a.c_str(), a.c_str() + a.size() + 1);
        // Runs after the first loop so that the pointers are taken once storage has stopped
        // growing.
        for (std::vector<char>& s : storage)
            argv.push_back(s.data());
        // A null ends the array as in main, but the count passed below leaves it out. Element 0 is
        // already an argument here, not a program name.
        argv.push_back(nullptr);
        EXPECT_EQ(join_command_args(static_cast<int>(c.args.size()), argv.data()), c.expected);
    }
}

}  // namespace
