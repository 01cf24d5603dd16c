// Platform layer against the real system: commands through the real shell, real files
// and folders in a temp tree, the running test executable for paths and PE patching.
// The same source runs natively and as a Windows program under Wine; only the shell's
// syntax and the facts that truly differ (signals, resources) are split by platform.
#include "platform/sys.h"

#include "core/stop_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// ---- Helpers

std::string read_bytes(const fs::path& path)
{
    // Binary mode matters on Windows, where text mode would turn CR LF into LF and spoil the byte
    // comparisons. A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces any earlier content, so a table test can reuse one path for all its cases. The stream
// is flushed and closed when the function returns, so the code under test finds the whole file on
// disk.
void write_bytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

// Gives the path with forward slashes on both platforms, the form in which the sys_ functions take
// paths here and in which the expected messages spell them.
std::string utf8(const fs::path& path)
{
    return path.generic_u8string();
}

// Runs the command with its output captured and returns that output, with the exit code in *code.
// The capture buffer belongs to the caller and is released with free().
std::string run_captured(const std::string& command, int* code)
{
    // Starts from a junk non-null pointer, so sys_run_command has to set it itself: a null result
    // fails the check below, and a pointer left untouched cannot pass as an empty text.
    char* capture = reinterpret_cast<char*>(1);
    *code = sys_run_command(command.c_str(), &capture);
    EXPECT_NE(capture, nullptr);
    std::string text = capture ? capture : "";
    std::free(capture);
    return text;
}

std::string test_exe_path()
{
    // The string is built from the returned length, not from the terminator, so a wrong length
    // shows up in the tests that use the path. On failure the result is empty.
    char path[4096];
    int length = sys_exe_path(path, sizeof path);
    EXPECT_GT(length, 0);
    return length > 0 ? std::string(path, (size_t)length) : std::string();
}

// A null value removes the variable. On Windows this changes the process environment that children
// receive, not the copy getenv() reads in this process, which is enough because only a child reads
// the variable.
void set_env(const char* name, const char* value)
{
#ifdef _WIN32
    SetEnvironmentVariableA(name, value);
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// The shell's syntax for the same few jobs.
struct ShellLines {
    const char* two_crlf_lines;      // writes "a" CR LF "b" CR LF
    const char* print_then_fail;     // writes "x", exits with 7
    const char* numbered_lines;      // writes "line1" CR LF ... "line1000" CR LF
    // The shell's own complaint goes to the null device, so the exit code is the only thing left
    // to check.
    const char* missing_program;
};

#ifdef _WIN32
// There is no blank before each & because echo would print it as part of the line. The loop
// variable has a single %, as on a command line; a batch file would need two.
const ShellLines SHELL = {
    "echo a& echo b",
    "echo x& exit 7",
    "for /L %i in (1,1,1000) do @echo line%i",
    "quorlin_no_such_program_here 2>nul",
};
#else
// Here the CR has to be written explicitly. The doubled backslashes leave \r and \n for the
// shell's printf to interpret, so both platforms produce the same bytes.
const ShellLines SHELL = {
    "printf 'a\\r\\nb\\r\\n'",
    "printf x; exit 7",
    "i=1; while [ $i -le 1000 ]; do printf 'line%d\\r\\n' $i; i=$((i+1)); done",
    "quorlin_no_such_program_here 2>/dev/null",
};
#endif

// A scratch folder of its own for each test.
class SysFiles : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        // The counter lives as long as the process, so two tests that start within the same
        // millisecond still get different folders. The clock part keeps separate runs apart, and
        // the test name makes a leftover folder easy to place.
        static int serial = 0;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              ("quorlin-sys-" + std::to_string((long long)sys_clock_ms()) + "-" +
               std::to_string(++serial) + "-" + info->name());
        fs::create_directories(dir);
    }

    void TearDown() override
    {
        // With an error code remove_all reports failure instead of throwing, so a file that is
        // still held open cannot turn the cleanup into a test failure.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

// ---- Line ends

TEST(SysCrlfToLf, turns_only_cr_lf_pairs_into_lf)
{
    // Only a CR directly before an LF goes away. In CR CR LF the second CR is dropped and the
    // first stays, and the resulting CR LF is not converted again.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a\r\nb\r\n", "a\nb\n"},
        {"\r\n\r\n", "\n\n"},
        {"lone\rcr", "lone\rcr"},
        {"\r", "\r"},
        {"\r\r\n", "\r\n"},
        {"\n\r", "\n\r"},
        {"end\r", "end\r"},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        // The conversion works in place on the terminated text and cannot change the string's own
        // size, so the result is compared as a C string. For an empty input &text[0] is the
        // terminator.
        sys_crlf_to_lf(&text[0]);
        EXPECT_STREQ(text.c_str(), c.out) << "input: " << ::testing::PrintToString(std::string(c.in));
    }
}

// ---- Running commands

TEST(SysRunCommand, returns_the_exit_code_of_the_command)
{
    const struct {
        const char* command;
        int code;
    } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}};
    // Each command runs once without a capture pointer and once with one, since both ways must
    // report the same code. The -2 is a value no case expects, so a code that was never set would
    // be noticed.
    for (const auto& c : cases) {
        EXPECT_EQ(sys_run_command(c.command, nullptr), c.code) << c.command;
        int code = -2;
        EXPECT_EQ(run_captured(c.command, &code), "") << c.command;
        EXPECT_EQ(code, c.code) << c.command;
    }
}

TEST(SysRunCommand, captures_standard_output_with_its_line_ends)
{
    int code = -2;
    std::string text = run_captured(SHELL.two_crlf_lines, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text, "a\r\nb\r\n");
    // Feeds the captured text into the converter, the two steps a caller would take to get LF
    // lines on either platform.
    sys_crlf_to_lf(&text[0]);
    EXPECT_STREQ(text.c_str(), "a\nb\n");
}

TEST(SysRunCommand, captures_output_of_a_failing_command_with_its_code)
{
    int code = -2;
    // Only the first character is compared because cmd's echo adds a line end after the x while
    // printf adds none.
    EXPECT_EQ(run_captured(SHELL.print_then_fail, &code).substr(0, 1), "x");
    EXPECT_EQ(code, 7);
}

TEST(SysRunCommand, captures_output_longer_than_the_first_buffer_whole)
{
    std::string expected;
    for (int i = 1; i <= 1000; i++)
        expected += "line" + std::to_string(i) + "\r\n";
    // Guards the test itself: the lines come to 9*7 + 90*8 + 900*9 + 10 = 8893 bytes, more than
    // twice 4096, so a capture buffer of 4096 bytes would have to grow more than once.
    ASSERT_GT(expected.size(), 4096u * 2);
    int code = -2;
    EXPECT_EQ(run_captured(SHELL.numbered_lines, &code), expected);
    EXPECT_EQ(code, 0);
}

TEST(SysRunCommand, reports_a_missing_program_as_a_failing_command)
{
    int code = 0;
    run_captured(SHELL.missing_program, &code);
    // The shell itself starts and reports the missing program with a code of its own. That must
    // stay distinct from -1, which stands for a command that could not be started at all.
    EXPECT_NE(code, 0);
    EXPECT_NE(code, -1);
}

#ifdef _WIN32
// Only Windows lets the command interpreter be chosen (ComSpec); one that is not there
// means the command could not be started at all.
TEST(SysRunCommand, gives_minus_one_and_an_empty_text_when_the_interpreter_cannot_start)
{
    char saved[300] = "";
    // The call returns the length of the value, or 0 when the variable is not set. In that case
    // the last line of the test removes the variable again instead of setting it to an empty text.
    DWORD had = GetEnvironmentVariableA("ComSpec", saved, sizeof saved);
    SetEnvironmentVariableA("ComSpec", "C:\\quorlin-no-such-folder\\cmd.exe");
    int code = 0;
    // Even when nothing ran, the capture must come back as an allocated empty string; run_captured
    // checks that it is not null.
    EXPECT_EQ(run_captured("exit 0", &code), "");
    EXPECT_EQ(code, -1);
    EXPECT_EQ(sys_run_command("exit 0", nullptr), -1);
    SetEnvironmentVariableA("ComSpec", had ? saved : nullptr);
}

TEST(SysRunCommand, ignores_a_relative_interpreter_name)
{
    char saved[300] = "";
    DWORD had = GetEnvironmentVariableA("ComSpec", saved, sizeof saved);
    // A name without a folder must not be taken from ComSpec. Getting code 4 back shows that the
    // command still ran, in another interpreter.
    SetEnvironmentVariableA("ComSpec", "quorlin-no-such-shell.exe");
    EXPECT_EQ(sys_run_command("exit 4", nullptr), 4);
    SetEnvironmentVariableA("ComSpec", had ? saved : nullptr);
}
#endif

// The child inheritance probe: the parent hands the child (this test program, run again
// through the shell) a handle it made inheritable; the child uses it when it has it.
#ifdef _WIN32
struct LeakProbe {
    // The event is the whole probe: the child signals it if the handle reached it, and the parent
    // looks at its state afterwards.
    HANDLE event;
};

LeakProbe open_leak_probe()
{
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    // The event is manual-reset and starts unsignalled, so a signal set by the child stays visible
    // until the parent checks, after the child has ended.
    return {CreateEventW(&inheritable, TRUE, FALSE, nullptr)};
}

std::string leak_probe_value(const LeakProbe& probe)
{
    // An inherited handle has the same value in the child as in the parent, so a decimal number in
    // the environment is enough to pass it on.
    return std::to_string((unsigned long long)(uintptr_t)probe.event);
}

void use_leak_probe(const char* value)
{
    SetEvent((HANDLE)(uintptr_t)std::strtoull(value, nullptr, 10));
}

bool leak_probe_used(LeakProbe& probe)
{
    // A timeout of 0 only polls. By now the child has exited, so there is nothing left to wait
    // for.
    bool used = WaitForSingleObject(probe.event, 0) == WAIT_OBJECT_0;
    CloseHandle(probe.event);
    return used;
}

// sys_exe_path gives forward slashes, which cmd can take for the start of a switch, so they become
// backslashes. The quotes keep a path with blanks in one piece.
std::string shell_quoted(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return "\"" + path + "\"";
}
#else
struct LeakProbe {
    // The child would write a byte to write_fd; the parent then looks for it at read_fd.
    int read_fd, write_fd;
};

LeakProbe open_leak_probe()
{
    // Descriptors from pipe() have no close-on-exec flag, so they reach the child's program unless
    // sys_run_command sees to it that they do not.
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    return {fds[0], fds[1]};
}

std::string leak_probe_value(const LeakProbe& probe)
{
    return std::to_string(probe.write_fd);
}

void use_leak_probe(const char* value)
{
    // When the descriptor was not inherited the write simply fails. The result is dropped because
    // the parent judges by what arrives in the pipe.
    ssize_t ignored = write(std::atoi(value), "x", 1);
    (void)ignored;
}

bool leak_probe_used(LeakProbe& probe)
{
    // Closes the parent's own write end first and makes the read non-blocking, so an unused probe
    // gives end of file or an error at once instead of a hang. Only a result of 1 means that the
    // child wrote its byte.
    close(probe.write_fd);
    fcntl(probe.read_fd, F_SETFL, O_NONBLOCK);
    char byte;
    bool used = read(probe.read_fd, &byte, 1) == 1;
    close(probe.read_fd);
    return used;
}

std::string shell_quoted(const std::string& path)
{
    return "'" + path + "'";
}
#endif

// Carries the handle's number to the child and at the same time tells it that it is the child.
const char* PROBE_VARIABLE = "QUORLIN_TEST_LEAK_PROBE";

// In an ordinary run the variable is absent and this test skips itself. It does its work only when
// the next test starts the same executable again with a filter naming it.
TEST(SysRunCommandChild, uses_the_leak_probe_when_it_was_inherited)
{
    const char* value = std::getenv(PROBE_VARIABLE);
    if (!value)
        GTEST_SKIP() << "runs only as the child of the inheritance test";
    use_leak_probe(value);
    // Lets the parent tell a child that really tried the handle from one that skipped the test or
    // ran none.
    std::printf("probe ran\n");
}

// The probe is opened and its number put into the environment before the child starts. The handle
// is inheritable, so it stays unused only if sys_run_command withholds it from the child.
TEST(SysRunCommand, child_inherits_only_its_standard_handles)
{
    LeakProbe probe = open_leak_probe();
    set_env(PROBE_VARIABLE, leak_probe_value(probe).c_str());
    std::string command = shell_quoted(test_exe_path()) +
                          " --gtest_filter=SysRunCommandChild.uses_the_leak_probe_when_it_was_inherited";
    int code = -2;
    std::string output = run_captured(command, &code);
    // Removed right after the run, so later children of this process do not take themselves for
    // the probe child.
    set_env(PROBE_VARIABLE, nullptr);
    EXPECT_EQ(code, 0) << output;
    // An exit code of 0 alone would also fit a child that ran nothing, and the probe would then
    // look unused for the wrong reason.
    EXPECT_NE(output.find("probe ran"), std::string::npos) << output;
    EXPECT_FALSE(leak_probe_used(probe));
}

// ---- Clock and sleep

TEST(SysClock, never_goes_back)
{
    double previous = sys_clock_ms();
    for (int i = 0; i < 100000; i++) {
        double now = sys_clock_ms();
        // Equal readings are allowed, since two calls may fall within one tick. The ASSERT stops
        // at the first step back instead of reporting many.
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(SysSleep, sleeps_at_least_as_long_as_asked_and_not_far_longer)
{
    const struct {
        double ms;
        double at_most;  // a sanity bound only
    } cases[] = {{0, 50}, {0.5, 50}, {1, 50}, {2.5, 100}, {20, 500}};
    for (const auto& c : cases) {
        double start = sys_clock_ms();
        sys_sleep_ms(c.ms);
        double elapsed = sys_clock_ms() - start;
        // The lower bound has no tolerance, so fractions count: asked for 2.5 ms, a sleep rounded
        // down to 2 ms would fail.
        EXPECT_GE(elapsed, c.ms) << c.ms;
        EXPECT_LT(elapsed, c.at_most) << c.ms;
    }
}

TEST(SysSleep, negative_time_returns_at_once)
{
    double start = sys_clock_ms();
    // A negative time must not reach the system as a huge unsigned one; the 50 ms bound would
    // expose that.
    sys_sleep_ms(-5);
    EXPECT_LT(sys_clock_ms() - start, 50);
}

// ---- Process facts

TEST(SysExePath, names_the_running_test_program_with_forward_slashes)
{
    std::string path = test_exe_path();
    EXPECT_EQ(path.find('\\'), std::string::npos) << path;
    std::string argv0 = ::testing::internal::GetArgvs().front();
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole of argv[0] is
    // taken as the name.
    std::string name = argv0.substr(argv0.find_last_of("/\\") + 1);
    // A Windows program can be started without typing its extension, so argv[0] may lack the .exe
    // that the real path has. Either ending is accepted.
    std::string with_exe = name + ".exe";
    bool ends_with_name = path.size() >= name.size() &&
                          path.compare(path.size() - name.size(), name.size(), name) == 0;
    bool ends_with_exe = path.size() >= with_exe.size() &&
                         path.compare(path.size() - with_exe.size(), with_exe.size(), with_exe) == 0;
    EXPECT_TRUE(ends_with_name || ends_with_exe) << path << " vs " << argv0;
    EXPECT_TRUE(fs::exists(fs::u8path(path))) << path;
}

TEST(SysExePath, gives_minus_one_when_the_path_does_not_fit)
{
    // Four bytes cannot hold the full path and its terminator. The function must report that with
    // -1 rather than return a shortened path.
    char small[4] = "";
    EXPECT_EQ(sys_exe_path(small, sizeof small), -1);
}

TEST(SysStackSize, is_plausible_for_the_calling_thread)
{
    // The bounds are wide, 64 KiB to 4 GiB, because the real size depends on the system's
    // settings. The cast comes before the shift since shifting an int by 32 would be undefined.
    size_t size = sys_stack_size();
    EXPECT_GE(size, 64u * 1024);
    EXPECT_LE(size, (size_t)1 << 32);
}

TEST(SysHasConsole, is_true_while_standard_error_is_open)
{
    EXPECT_EQ(sys_has_console(), 1);
}

// The ONSTOP flags are process-wide: each test starts and leaves them cleared.
class SysCtrlHandler : public ::testing::Test {
protected:
    void SetUp() override { reset_flags(); }
    void TearDown() override
    {
        // The handler is removed before the flags are cleared, so an event that arrives late
        // cannot set the request again for the next test.
        sys_set_ctrl_handler(0);
        reset_flags();
    }
    static void reset_flags()
    {
        g_stop_requested = 0;
        g_onstop_armed = 0;
        g_onstop_running = 0;
    }
};

#ifdef _WIN32
// Needs a console to send Ctrl+C on (run inside a terminal, e.g. tmux); the event goes to
// every process on that console, so only the case that keeps the process alive is tried.
TEST_F(SysCtrlHandler, armed_handler_turns_ctrl_c_into_a_stop_request_and_wakes_the_thread)
{
    if (!GetConsoleWindow())
        GTEST_SKIP() << "no console to send Ctrl+C on";
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // gives this thread its queue
    // Armed before the handler is installed, so no event can find the handler in place with the
    // flag still clear, the state in which it would not keep the process alive.
    g_onstop_armed = 1;
    sys_set_ctrl_handler(1);
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    // The handler runs on a thread of its own: wait for it (a sanity bound only).
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_POSTMESSAGE), WAIT_OBJECT_0);
    // WM_NULL for both ends of the range means no filter, so any message the handler posted is
    // taken off the queue.
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_NULL, WM_NULL, PM_REMOVE));
    EXPECT_EQ(g_stop_requested.load(), 1);
}
#else
// Natively the console control events are signals; the handler runs on raise().
TEST_F(SysCtrlHandler, armed_handler_turns_the_signal_into_a_stop_request)
{
    // Flags and handler are set up afresh for each signal, so a request left by the one before
    // cannot make the next pass.
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        g_stop_requested = 0;
        g_onstop_armed = 1;
        sys_set_ctrl_handler(1);
        // raise() returns only after the handler has run on this thread, so the flag can be read
        // on the next line without waiting.
        raise(signal_number);
        EXPECT_EQ(g_stop_requested.load(), 1) << signal_number;
        EXPECT_EQ(stop_handler_due(), 1);
    }
}

TEST_F(SysCtrlHandler, signal_while_the_handler_runs_ends_with_code_10)
{
    // The block runs in a child process. The flags and the handler it sets do not touch this
    // process, and the exit ends only the child.
    EXPECT_EXIT(
        {
            g_onstop_armed = 1;
            g_onstop_running = 1;
            sys_set_ctrl_handler(1);
            raise(SIGINT);
        },
        ::testing::ExitedWithCode(10), "");
}

TEST_F(SysCtrlHandler, signal_without_an_armed_handler_ends_the_process_by_it)
{
    // No flag is armed here, so the installed handler must let the signal take its usual effect.
    // KilledBySignal tells a real death by SIGTERM from an exit with some code.
    EXPECT_EXIT(
        {
            sys_set_ctrl_handler(1);
            raise(SIGTERM);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

TEST_F(SysCtrlHandler, removed_handler_leaves_the_request_alone)
{
    sys_set_ctrl_handler(1);
    sys_set_ctrl_handler(0);
    g_onstop_armed = 1;
    // SIGHUP ends a process by default, so it is ignored while it is raised and its previous
    // handling is put back afterwards.
    struct sigaction ignore = {}, previous;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &previous);
    raise(SIGHUP);
    sigaction(SIGHUP, &previous, nullptr);
    EXPECT_EQ(g_stop_requested.load(), 0);
}
#endif

// ---- Files and folders

TEST_F(SysFiles, truncate_shortens_and_lengthens_the_file)
{
    fs::path path = dir / "data.bin";
    write_bytes(path, "0123456789");
    // Mode r+b opens for update without emptying the file. The content goes from 0123456789 to
    // X123456789, is cut to X123 and then grows to six bytes, the two new ones zero.
    FILE* file = std::fopen(utf8(path).c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fputc('X', file), 'X');  // still buffered: must land before the cut
    EXPECT_EQ(sys_truncate_file(file, 4), 0);
    EXPECT_EQ(sys_truncate_file(file, 6), 0);
    std::fclose(file);
    // The length is given because the literal holds zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(read_bytes(path), std::string("X123\0\0", 6));
}

TEST_F(SysFiles, truncate_fails_on_a_read_only_stream)
{
    fs::path path = dir / "data.bin";
    write_bytes(path, "0123456789");
    FILE* file = std::fopen(utf8(path).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(sys_truncate_file(file, 2), -1);
    std::fclose(file);
    EXPECT_EQ(read_bytes(path), "0123456789");
}

// Returns the names in a set, since the order of a folder listing is not fixed, and adds the
// subfolders to *folders. The dot entries are skipped, so a listing may contain them or not.
std::set<std::string> list_folder(const std::string& folder, std::set<std::string>* folders)
{
    std::set<std::string> names;
    DirListing* listing = sys_dir_open(folder.c_str());
    EXPECT_NE(listing, nullptr) << folder;
    if (!listing)
        return names;
    int is_folder = -1;
    while (const char* name = sys_dir_next(listing, &is_folder)) {
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // The set keeps its own copy of the name, so nothing refers to the listing once it is
        // closed.
        names.insert(name);
        if (is_folder)
            folders->insert(name);
    }
    sys_dir_close(listing);
    return names;
}

TEST_F(SysFiles, dir_listing_gives_utf8_names_and_tells_folders)
{
    // The name is spelled as UTF-8 bytes and turned into a path through u8path, so Windows stores
    // the right characters whatever its code page is.
    const std::string polish = "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87.txt";
    write_bytes(dir / fs::u8path(polish), "z");
    write_bytes(dir / "plain.txt", "p");
    fs::create_directory(dir / "sub");
    // A file one level down must not appear in the listing of the parent folder.
    write_bytes(dir / "sub" / "inner.txt", "i");

    // The folder is listed with and without a trailing slash, and both must give the same names.
    for (const std::string& folder : {utf8(dir), utf8(dir) + "/"}) {
        std::set<std::string> folders;
        EXPECT_EQ(list_folder(folder, &folders), (std::set<std::string>{polish, "plain.txt", "sub"}))
            << folder;
        EXPECT_EQ(folders, std::set<std::string>{"sub"}) << folder;
    }
    std::set<std::string> folders;
    EXPECT_EQ(list_folder(utf8(dir / "sub"), &folders), std::set<std::string>{"inner.txt"});
}

TEST_F(SysFiles, dir_open_fails_for_a_missing_folder)
{
    EXPECT_EQ(sys_dir_open(utf8(dir / "missing").c_str()), nullptr);
}

// ---- PE subsystem

const size_t PE_HEADER_AT = 128;

// The least a PE header needs here: "MZ", the header offset at 60, the signature there
// and room for the optional header's Subsystem word (+92).
std::string minimal_pe_image()
{
    // The image is 128 + 248 = 376 bytes, all zero except for the fields set below.
    std::string image(PE_HEADER_AT + 248, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    image[60] = (char)PE_HEADER_AT;
    image.replace(PE_HEADER_AT, 4, std::string("PE\0\0", 4));
    image[PE_HEADER_AT + 92] = 3;
    return image;
}

unsigned subsystem_field(const std::string& image)
{
    // Reads the header offset little-endian from its top byte down: 80 00 00 00 gives 128, so the
    // word lies at 220 and 221. The unsigned casts keep a byte such as 0x80 from being extended as
    // negative.
    uint32_t header = 0;
    for (int i = 3; i >= 0; i--)
        header = header << 8 | (unsigned char)image[60 + i];
    return (unsigned char)image[header + 92] | (unsigned char)image[header + 93] << 8;
}

TEST_F(SysFiles, pe_subsystem_patches_only_the_subsystem_word)
{
    fs::path exe = dir / "program.exe";
#ifdef _WIN32
    fs::copy_file(fs::u8path(test_exe_path()), exe);
#else
    write_bytes(exe, minimal_pe_image());
#endif
    std::string before = read_bytes(exe);
    // Makes sure that the first patch, to 2, is a real change.
    ASSERT_EQ(subsystem_field(before), 3u);
    for (int subsystem : {2, 3, 2}) {
        EXPECT_EQ(sys_set_pe_subsystem(utf8(exe).c_str(), subsystem), 0);
        std::string after = read_bytes(exe);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(subsystem_field(after), (unsigned)subsystem);
        size_t differing = 0;
        // Each result is compared with the first image. The values used differ only in the low
        // byte of the word, so one byte differs after writing 2 and none after writing 3; any
        // other change to the file shows here.
        for (size_t i = 0; i < after.size(); i++)
            differing += after[i] != before[i];
        EXPECT_LE(differing, 1u);
    }
}

TEST_F(SysFiles, pe_subsystem_refuses_files_without_a_pe_header)
{
    std::string wrong_signature = minimal_pe_image();
    wrong_signature[PE_HEADER_AT + 1] = 'X';
    std::string offset_past_end = minimal_pe_image();
    // Sets the second byte of the header offset, which becomes 0x1080 = 4224, far beyond the 376
    // bytes of the image.
    offset_past_end[61] = 0x10;
    // Leaves 188 bytes: the signature is there, but the subsystem word at 220 is not.
    std::string cut_before_field = minimal_pe_image().substr(0, PE_HEADER_AT + 60);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"text file", "just some text, not a program at all"},
        {"empty file", ""},
        {"shorter than the DOS header", "MZ"},
        {"wrong signature", wrong_signature},
        {"header offset past the end", offset_past_end},
        {"cut before the subsystem word", cut_before_field},
    };
    for (const auto& c : cases) {
        fs::path path = dir / "not-pe.exe";
        write_bytes(path, c.bytes);
        EXPECT_EQ(sys_set_pe_subsystem(utf8(path).c_str(), 2), -1) << c.what;
        // A refusal must also leave the file as it was, byte for byte.
        EXPECT_EQ(read_bytes(path), c.bytes) << c.what;
    }
    EXPECT_EQ(sys_set_pe_subsystem(utf8(dir / "missing.exe").c_str(), 2), -1);
}

// ---- Icons

struct IcoImageSpec {
    int side;
    std::string bytes;
};

// Writes the low byte first, as .ico files store numbers. Bits above the sixteenth do not fit, so
// callers must pass values up to 0xFFFF.
void put_u16(std::string* out, unsigned value)
{
    out->push_back((char)(value & 0xFF));
    out->push_back((char)(value >> 8));
}

void put_u32(std::string* out, uint32_t value)
{
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

// Builds the header of 6 bytes, one directory entry of 16 bytes for each image, and then the image
// data in the same order.
std::string make_ico(const std::vector<IcoImageSpec>& images)
{
    std::string ico;
    put_u16(&ico, 0);
    put_u16(&ico, 1);
    put_u16(&ico, (unsigned)images.size());
    // The first image starts right after the directory. With THREE_IMAGES that is 6 + 48 = 54, and
    // the next ones follow at 94 and 194, for a file of 201 bytes.
    uint32_t offset = 6 + 16 * (uint32_t)images.size();
    for (const IcoImageSpec& image : images) {
        ico.push_back((char)image.side);
        ico.push_back((char)image.side);
        ico.push_back(0);   // colour count
        ico.push_back(0);   // reserved
        put_u16(&ico, 1);   // planes
        put_u16(&ico, 32);  // bits per pixel
        put_u32(&ico, (uint32_t)image.bytes.size());
        put_u32(&ico, offset);
        offset += (uint32_t)image.bytes.size();
    }
    for (const IcoImageSpec& image : images)
        ico += image.bytes;
    return ico;
}

// The data is filler, not real pictures. Sizes and fill bytes all differ, so a mixed-up image or
// length cannot go unnoticed.
const std::vector<IcoImageSpec> THREE_IMAGES = {
    {16, std::string(40, '\x11')}, {32, std::string(100, '\x22')}, {48, std::string(7, '\x33')}};

// Joins the result code and the printed text into one string, so a single comparison checks both.
std::string icon_message(const char* program, const char* exe)
{
    ::testing::internal::CaptureStdout();
    int result = sys_set_exe_icon(program, exe);
    std::string message = ::testing::internal::GetCapturedStdout();
    return std::to_string(result) + " " + message;
}

TEST_F(SysFiles, icon_path_replaces_only_the_extension_of_the_name)
{
    // A dot in a folder's name must not be taken for the start of the extension: dir.v2/prog
    // becomes dir.v2/prog.ico, not dir.ico.
    fs::create_directory(dir / "dir.v2");
    const struct {
        const char* program;
        const char* icon;
    } cases[] = {
        {"prog.bas", "prog.ico"},
        {"prog", "prog.ico"},
        {"prog.tar.bas", "prog.tar.ico"},
        {"dir.v2/prog", "dir.v2/prog.ico"},
        {"dir.v2/prog.bas", "dir.v2/prog.ico"},
    };
    for (const auto& c : cases) {
        std::string program = utf8(dir) + "/" + c.program;
        std::string icon = utf8(dir) + "/" + c.icon;
        // No icon file exists in any of these cases. That counts as success, code 0, with a hint
        // naming the path that was looked for.
        EXPECT_EQ(icon_message(program.c_str(), "unused.exe"),
                  "0 No icon (put " + icon + " next to the program to give the .exe one).\n");
    }
}

TEST_F(SysFiles, icon_that_is_not_an_ico_file_is_refused)
{
    std::string cursor = make_ico(THREE_IMAGES);
    // The type word at offset 2 is 1 for icons and 2 for cursors; the rest of the file stays well
    // formed.
    cursor[2] = 2;
    std::string reserved = make_ico(THREE_IMAGES);
    reserved[0] = 1;
    std::string no_images = make_ico({});
    // Keeps 6 + 32 + 8 = 46 bytes, so the header still promises three entries while the third is
    // cut in half.
    std::string directory_cut = make_ico(THREE_IMAGES).substr(0, 6 + 16 * 2 + 8);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"shorter than the header", std::string("\0\0\1\0\1", 5)},
        {"text", "this is a text file, not an icon"},
        {"cursor file", cursor},
        {"reserved word set", reserved},
        {"no images", no_images},
        {"directory longer than the file", directory_cut},
    };
    std::string program = utf8(dir / "prog.bas");
    std::string icon = utf8(dir / "prog.ico");
    for (const auto& c : cases) {
        write_bytes(dir / "prog.ico", c.bytes);
        EXPECT_EQ(icon_message(program.c_str(), "unused.exe"), "-1 " + icon + ": not an .ico file\n")
            << c.what;
    }
}

// A directory entry at +8 holds the image's size, at +12 its offset.
std::string with_entry_field(std::string ico, int entry, int field, uint32_t value)
{
    // The four bytes are replaced in place, so the file keeps its length. For entry 1 and field 12
    // they lie at 6 + 16 + 12 = 34.
    std::string bytes;
    put_u32(&bytes, value);
    ico.replace(6 + 16 * entry + field, 4, bytes);
    return ico;
}

TEST_F(SysFiles, icon_image_outside_the_file_writes_nothing)
{
    const std::string good = make_ico(THREE_IMAGES);
    const uint32_t size = (uint32_t)good.size();
    // The good file has 201 bytes. In the size case the first image would run from 54 to 255. In
    // the wrapping case 0x40 + 0xFFFFFFF0 comes to 0x30 in 32 bits, which looks like a valid end
    // unless the check avoids the overflow.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"offset past the end", with_entry_field(good, 1, 12, size + 1)},
        {"offset far past the end", with_entry_field(good, 2, 12, 0xFFFFFFF0u)},
        {"size past the end", with_entry_field(good, 0, 8, size)},
        {"offset plus size wraps around", with_entry_field(with_entry_field(good, 2, 12, 0x40), 2, 8,
                                                           0xFFFFFFF0u)},
        {"empty image", with_entry_field(good, 1, 8, 0)},
    };
    // A copy of a real executable is used, so that the unchanged file proves something: the
    // directory is sound here, and only the image ranges stand in the way of writing.
    fs::path exe = dir / "program.exe";
    fs::copy_file(fs::u8path(test_exe_path()), exe);
    const std::string exe_before = read_bytes(exe);
    std::string program = utf8(dir / "prog.bas");
    for (const auto& c : cases) {
        write_bytes(dir / "prog.ico", c.bytes);
        EXPECT_EQ(icon_message(program.c_str(), utf8(exe).c_str()),
                  "-1 Icon: could not write " + utf8(exe) + "\n")
            << c.what;
        // Compared inside EXPECT_TRUE so that a failure does not print two whole executables.
        EXPECT_TRUE(read_bytes(exe) == exe_before) << c.what;
    }
}

#ifdef _WIN32
// Returns a copy of the resource, which stays valid after the module is freed. The markers in
// angle brackets let a missing resource fail the comparison with a readable text.
std::string resource_bytes(HMODULE module, LPCWSTR type, int id)
{
    HRSRC found = FindResourceExW(module, type, MAKEINTRESOURCEW(id), 0);
    if (!found)
        return "<missing>";
    HGLOBAL loaded = LoadResource(module, found);
    const char* data = static_cast<const char*>(LockResource(loaded));
    return data ? std::string(data, SizeofResource(module, found)) : "<unreadable>";
}

TEST_F(SysFiles, icon_becomes_icon_resources_and_a_group_of_the_executable)
{
    fs::path exe = dir / "program.exe";
    fs::copy_file(fs::u8path(test_exe_path()), exe);
    const std::string ico = make_ico(THREE_IMAGES);
    write_bytes(dir / "prog.ico", ico);
    std::string program = utf8(dir / "prog.bas");
    EXPECT_EQ(icon_message(program.c_str(), utf8(exe).c_str()),
              "0 Icon: " + utf8(dir / "prog.ico") + " written into " + utf8(exe) + "\n");

    // Loaded as a data file, the program is mapped only for reading its resources and none of its
    // code runs.
    HMODULE module = LoadLibraryExW(exe.wstring().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    for (int id = 1; id <= 3; id++)
        EXPECT_EQ(resource_bytes(module, RT_ICON, id), THREE_IMAGES[id - 1].bytes) << id;
    // Three images must give exactly the ids 1 to 3, with nothing after them.
    EXPECT_EQ(resource_bytes(module, RT_ICON, 4), "<missing>");
    std::string group = resource_bytes(module, RT_GROUP_ICON, 1);
    // A group has the same 6-byte header as the file but entries of 14 bytes: 6 + 3 * 14 = 48.
    ASSERT_EQ(group.size(), 48u);
    EXPECT_EQ(group.substr(0, 6), ico.substr(0, 6));
    for (int i = 0; i < 3; i++) {
        // The first 12 bytes of an entry are the same in both forms. After them the file has a
        // 4-byte offset, while the group has the 2-byte id of the icon resource, low byte first.
        EXPECT_EQ(group.substr(6 + 14 * i, 12), ico.substr(6 + 16 * i, 12)) << i;
        EXPECT_EQ(group.substr(6 + 14 * i + 12, 2), std::string(1, (char)(i + 1)) + '\0') << i;
    }
    // Released before TearDown, since Windows does not delete a file that is still mapped.
    FreeLibrary(module);
}
#else
TEST_F(SysFiles, sound_icon_cannot_be_written_into_a_native_executable)
{
    // The icon is valid, so the failure can come only from the step that writes into the
    // executable.
    write_bytes(dir / "prog.ico", make_ico(THREE_IMAGES));
    std::string program = utf8(dir / "prog.bas");
    EXPECT_EQ(icon_message(program.c_str(), "native.exe"), "-1 Icon: could not write native.exe\n");
}
#endif

}  // namespace
