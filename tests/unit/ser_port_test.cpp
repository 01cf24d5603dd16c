// The SERIAL built-ins, called as the dispatcher calls them, against a fake port put in
// the driver seam: the settings and device path it is opened with, what it is sent, and
// bytes that arrive while the program polls. Failures of each system call show in the
// messages, and nothing stays half-open.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/builtin_dispatch.h"
#include "core/errors.h"
#include "core/stop_state.h"
#include "devices/ser.h"
#include "devices/ser_internal.h"

namespace {

// Drives the serial built-ins through ser_builtin while FAKE_DRIVER stands where the operating
// system calls would be. A test sets what g_fake is to do, calls a built-in by its number with
// boxed arguments, and then looks at the result, the error text and what g_fake recorded. SetUp
// makes g_fake fresh before the driver is installed; TearDown shuts the ports down while the fake
// is still in place, so that the closing calls reach it. The handles a program sees are the small
// numbers from SERIALOPEN, not the ones fake_open gives out.
constexpr int ID_SERIALOPEN = 376;
constexpr int ID_SERIALSEND = 377;
constexpr int ID_SERIALRECEIVE = 378;
constexpr int ID_SERIALLINE = 379;
constexpr int ID_SERIALCOUNT = 380;
constexpr int ID_SERIALCLOSE = 381;
constexpr int ID_SERIALPORTS = 384;

// What the fake port does; reset by each test.
struct Fake {
    std::vector<std::string> opened;
    SerSettings settings{};
    int closed = 0;
    std::deque<uint8_t> incoming;
    // Bytes that arrive when the driver has been asked this many times what is waiting.
    std::vector<std::pair<int, std::string>> later;
    // Counts calls of fake_waiting, which makes it the clock of the tests: later is keyed to it,
    // and a test sets it back to 0 after opening so that its own numbers start at 1.
    int asked = 0;
    std::string written;
    uint32_t fail_open = 0, fail_configure = 0, fail_waiting = 0, fail_read = 0, fail_write = 0;
    uint32_t write_room = UINT32_MAX;  // a write stops short here, with no error
    // Ends in CR LF as Windows system messages do; the built-ins are expected to cut that off
    // before raising the text.
    std::string message = "The device does not work.\r\n";
    bool has_list = true;
    std::vector<char> names;
};
Fake g_fake;

uint32_t fake_open(const char* path, intptr_t* handle)
{
    if (g_fake.fail_open)
        return g_fake.fail_open;
    g_fake.opened.push_back(path);
    *handle = 1000 + static_cast<intptr_t>(g_fake.opened.size());
    return 0;
}

uint32_t fake_configure(intptr_t, const SerSettings* s)
{
    g_fake.settings = *s;
    return g_fake.fail_configure;
}

uint32_t fake_waiting(intptr_t, uint64_t* count)
{
    // Counted before the arrivals are looked up, so an entry numbered 1 is already part of the
    // first answer. The bytes join the queue before its size is taken, and the same call reports
    // them.
    g_fake.asked++;
    for (auto& arrival : g_fake.later) {
        if (arrival.first == g_fake.asked)
            g_fake.incoming.insert(g_fake.incoming.end(), arrival.second.begin(),
                                   arrival.second.end());
    }
    *count = g_fake.incoming.size();
    return g_fake.fail_waiting;
}

uint32_t fake_read(intptr_t, uint8_t* buffer, uint32_t size, uint32_t* got)
{
    if (g_fake.fail_read)
        return g_fake.fail_read;
    uint32_t n = 0;
    while (n < size && !g_fake.incoming.empty()) {
        buffer[n++] = g_fake.incoming.front();
        g_fake.incoming.pop_front();
    }
    *got = n;
    return 0;
}

uint32_t fake_write(intptr_t, const uint8_t* bytes, uint32_t size, uint32_t* written)
{
    if (g_fake.fail_write)
        return g_fake.fail_write;
    // The room applies to each call anew. With write_room 2, a write of 5 bytes reports 2 written
    // and still returns 0, which the driver must take for a write that timed out.
    uint32_t n = std::min(size, g_fake.write_room);
    g_fake.written.append(reinterpret_cast<const char*>(bytes), n);
    *written = n;
    return 0;
}

void fake_close(intptr_t)
{
    g_fake.closed++;
}

bool fake_device_names(std::vector<char>* names)
{
    *names = g_fake.names;
    return g_fake.has_list;
}

std::string fake_error_message(uint32_t)
{
    return g_fake.message;
}

const SerDriver FAKE_DRIVER = {fake_open,  fake_configure, fake_waiting,      fake_read,
                               fake_write, fake_close,     fake_device_names, fake_error_message};

Value number_arg(double n)
{
    return number_value(n);
}

Value text_arg(const std::string& text)
{
    Value v;
    make_string_value(&v, text.c_str());
    return v;
}

class SerPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_fake = Fake{};
        ser_set_driver(&FAKE_DRIVER);
    }
    void TearDown() override
    {
        ser_shutdown();
        ser_set_driver(nullptr);
        g_stop_requested.store(0);
        g_onstop_armed.store(0);
    }

    // The built-in's result; a raised error comes back as its text in *error.
    Value call(int id, const char* name, std::vector<Value> args, std::string* error = nullptr)
    {
        // Zeroed first, because after a raised error it is returned as it stands and error_of
        // still releases it.
        Value result{};
        try {
            ser_builtin(&result, id, args.data(), static_cast<int>(args.size()), name);
            if (error)
                error->clear();
        } catch (const ErrorUnwind&) {
            // Without a place for the error text, a raised error is a test failure; the call still
            // returns, and the test goes on.
            if (!error)
                ADD_FAILURE() << name << ": " << g_error_text;
            else
                *error = g_error_text;
        }
        for (Value& v : args)
            value_release(&v);
        return result;
    }

    // Gives an empty text when nothing was raised, because call clears it on success; an expected
    // message then fails to match.
    std::string error_of(int id, const char* name, std::vector<Value> args)
    {
        std::string error = "(no error)";
        Value result = call(id, name, std::move(args), &error);
        value_release(&result);
        return error;
    }

    std::string text_of(int id, const char* name, std::vector<Value> args)
    {
        Value result = call(id, name, std::move(args));
        std::string text = value_text(&result);
        value_release(&result);
        return text;
    }

    int open(const std::string& port = "COM3", double speed = 9600)
    {
        return static_cast<int>(
            call(ID_SERIALOPEN, "SERIALOPEN", {text_arg(port), number_arg(speed)}).number);
    }

    double count(int h) { return call(ID_SERIALCOUNT, "SERIALCOUNT", {number_arg(h)}).number; }

    void arrive(const std::string& bytes)
    {
        g_fake.incoming.insert(g_fake.incoming.end(), bytes.begin(), bytes.end());
    }
};

}  // namespace

TEST_F(SerPort, formats_set_bits_parity_and_stop_bits)
{
    const struct {
        const char* format;
        int bits;
        char parity;
        int stop;
    } cases[] = {{"8N1", 8, 'N', 1}, {"7E2", 7, 'E', 2}, {"5o1", 5, 'O', 1}, {"6e2", 6, 'E', 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        Value h = call(ID_SERIALOPEN, "SERIALOPEN",
                       {text_arg("COM3"), number_arg(19200), text_arg(c.format)});
        EXPECT_EQ(g_fake.settings.speed, 19200u);
        EXPECT_EQ(g_fake.settings.data_bits, c.bits);
        EXPECT_EQ(g_fake.settings.parity, c.parity);
        EXPECT_EQ(g_fake.settings.stop_bits, c.stop);
        call(ID_SERIALCLOSE, "SERIALCLOSE", {number_arg(h.number)});
    }
    // The last format was 6e2, so 8, N and 1 here can come only from the defaults, not from
    // settings left over.
    open();
    EXPECT_EQ(g_fake.settings.data_bits, 8);
    EXPECT_EQ(g_fake.settings.parity, 'N');
    EXPECT_EQ(g_fake.settings.stop_bits, 1);
}

TEST_F(SerPort, open_refuses_bad_arguments_before_touching_the_system)
{
    const std::string format_message =
        "SERIALOPEN: format must be like \"8N1\" (bits 5-8, parity N/E/O, stop 1/2)";
    const struct {
        const char* port;
        double speed;
        const char* format;  // nullptr: none given
        std::string message;
    } cases[] = {
        {"COM3", 49, nullptr, "SERIALOPEN: speed 49 is not possible"},
        {"COM3", 4000001, nullptr, "SERIALOPEN: speed 4000001 is not possible"},
        {"COM3", 9600, "9N1", format_message},
        {"COM3", 9600, "8X1", format_message},
        {"COM3", 9600, "8N3", format_message},
        {"COM3", 9600, "8N", format_message},
        {"COM3", 9600, "8N11", format_message},
        {"COM3", 9600, "", format_message},
        {"", 9600, nullptr, "SERIALOPEN: no port name (SERIALPORTS$ lists them)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<Value> args = {text_arg(c.port), number_arg(c.speed)};
        if (c.format)
            args.push_back(text_arg(c.format));
        EXPECT_EQ(error_of(ID_SERIALOPEN, "SERIALOPEN", std::move(args)), c.message);
    }
    EXPECT_TRUE(g_fake.opened.empty());
    EXPECT_EQ(error_of(ID_SERIALOPEN, "SERIALOPEN", {number_arg(3), number_arg(9600)}),
              "SERIALOPEN: argument 1 must be a string");
    // The nearest speeds that are accepted: 50 and 4000000, one step inside the refused 49 and
    // 4000001.
    EXPECT_GT(open("COM3", 50), 0);
    EXPECT_GT(open("COM4", 4000000), 0);
}

TEST_F(SerPort, device_paths_get_the_prefix_once)
{
    open("COM3");
    // This path has the device prefix already and must not get a second one. Windows needs the
    // prefix for COM10 and above; the driver is expected to add it to COM3 as well.
    open("\\\\.\\COM12");
    open("COM10");
    EXPECT_EQ(g_fake.opened,
              (std::vector<std::string>{"\\\\.\\COM3", "\\\\.\\COM12", "\\\\.\\COM10"}));
}

TEST_F(SerPort, sixteen_ports_at_most_and_the_lowest_free_record_is_reused)
{
    for (int i = 1; i <= 16; i++)
        EXPECT_EQ(open("COM" + std::to_string(i)), i);
    EXPECT_EQ(error_of(ID_SERIALOPEN, "SERIALOPEN", {text_arg("COM17"), number_arg(9600)}),
              "SERIALOPEN: too many open ports (max 16)");
    call(ID_SERIALCLOSE, "SERIALCLOSE", {number_arg(5)});
    call(ID_SERIALCLOSE, "SERIALCLOSE", {number_arg(5)});   // closed already: nothing
    call(ID_SERIALCLOSE, "SERIALCLOSE", {number_arg(99)});  // no such record: nothing
    EXPECT_EQ(g_fake.closed, 1);
    EXPECT_EQ(open("COM20"), 5);
    ser_shutdown();
    // One close for record 5 and sixteen for the ports that were open at shutdown, the reopened 5
    // among them.
    EXPECT_EQ(g_fake.closed, 17);
}

TEST_F(SerPort, a_port_that_cannot_be_set_up_is_closed_with_the_calls_message)
{
    // The open succeeds and the set-up after it fails, so there is a system handle that must be
    // given back: exactly one close.
    g_fake.fail_configure = 87;
    g_fake.message = "The parameter is incorrect.\r\n";
    EXPECT_EQ(error_of(ID_SERIALOPEN, "SERIALOPEN", {text_arg("COM3"), number_arg(9600)}),
              "SERIALOPEN: COM3: The parameter is incorrect.");
    EXPECT_EQ(g_fake.closed, 1);
    EXPECT_EQ(error_of(ID_SERIALCOUNT, "SERIALCOUNT", {number_arg(1)}),
              "SERIALCOUNT: invalid serial port handle (from SERIALOPEN)");
    // Also puts closed back to 0, so the check below shows that a failed open, which gave no
    // handle, leads to no close.
    g_fake = Fake{};
    g_fake.fail_open = 2;
    g_fake.message = "";
    EXPECT_EQ(error_of(ID_SERIALOPEN, "SERIALOPEN", {text_arg("COM9"), number_arg(9600)}),
              "SERIALOPEN: COM9: error");
    EXPECT_EQ(g_fake.closed, 0);
}

TEST_F(SerPort, handles_are_checked)
{
    const struct {
        int id;
        const char* name;
    } calls[] = {{ID_SERIALSEND, "SERIALSEND"},
                 {ID_SERIALRECEIVE, "SERIALRECEIVE$"},
                 {ID_SERIALLINE, "SERIALLINE$"},
                 {ID_SERIALCOUNT, "SERIALCOUNT"}};
    // No port is open in this test, so 1 is in range but free; 0, -1 and 17 lie outside the
    // sixteen records.
    for (double h : {0.0, 1.0, 17.0, -1.0}) {
        for (const auto& c : calls) {
            std::vector<Value> args = {number_arg(h)};
            if (c.id == ID_SERIALSEND)
                args.push_back(text_arg("x"));
            EXPECT_EQ(error_of(c.id, c.name, std::move(args)),
                      std::string(c.name) + ": invalid serial port handle (from SERIALOPEN)");
        }
    }
}

TEST_F(SerPort, lines_end_at_lf_or_cr_lf_and_the_rest_stays)
{
    int h = open();
    arrive("abc\r\nde");
    EXPECT_EQ(text_of(ID_SERIALLINE, "SERIALLINE$", {number_arg(h)}), "abc");
    EXPECT_EQ(count(h), 2);
    // A time of 0 does not wait. Without a line end the result is empty, and the part line stays
    // in the buffer for a later call.
    EXPECT_EQ(text_of(ID_SERIALLINE, "SERIALLINE$", {number_arg(h), number_arg(0)}), "");
    EXPECT_EQ(count(h), 2);
    // The length is given because there is a zero byte inside. Joined to the waiting de, the bytes
    // make three lines: defg with the zero byte dropped, an empty one, and CR x, where the CR
    // stays since no LF follows it directly.
    arrive(std::string("f\0g\n\n\rx\n", 8));
    EXPECT_EQ(text_of(ID_SERIALLINE, "SERIALLINE$", {number_arg(h), number_arg(0)}), "defg");
    EXPECT_EQ(text_of(ID_SERIALLINE, "SERIALLINE$", {number_arg(h), number_arg(0)}), "");
    EXPECT_EQ(text_of(ID_SERIALLINE, "SERIALLINE$", {number_arg(h), number_arg(0)}), "\rx");
    EXPECT_EQ(count(h), 0);
    EXPECT_EQ(error_of(ID_SERIALLINE, "SERIALLINE$", {number_arg(h), number_arg(600001)}),
              "SERIALLINE$: time must be 0-600000 ms");
    EXPECT_EQ(error_of(ID_SERIALLINE, "SERIALLINE$", {number_arg(h), number_arg(-1)}),
              "SERIALLINE$: time must be 0-600000 ms");
}

TEST_F(SerPort, a_line_wait_polls_until_the_line_is_whole)
{
    int h = open();
    g_fake.asked = 0;
    // The CR comes two polls before its LF, so a line must not end at CR alone. The sixth poll
    // brings the LF, the wait returns hello without asking again, and next stays in the buffer.
    g_fake.later = {{2, "hel"}, {4, "lo\r"}, {6, "\nnext"}};
    EXPECT_EQ(text_of(ID_SERIALLINE, "SERIALLINE$", {number_arg(h), number_arg(60000)}), "hello");
    EXPECT_EQ(g_fake.asked, 6);
    EXPECT_EQ(text_of(ID_SERIALRECEIVE, "SERIALRECEIVE$", {number_arg(h)}), "next");
}

TEST_F(SerPort, a_line_wait_ends_at_its_time_and_keeps_the_part_line)
{
    int h = open();
    arrive("part");
    EXPECT_EQ(text_of(ID_SERIALLINE, "SERIALLINE$", {number_arg(h), number_arg(30)}), "");
    EXPECT_GT(g_fake.asked, 2);
    EXPECT_EQ(count(h), 4);
}

TEST_F(SerPort, a_stop_request_ends_the_line_wait_and_keeps_the_bytes)
{
    int h = open();
    arrive("part");
    g_onstop_armed.store(1);
    g_stop_requested.store(1);
    // A wait that missed the request would spin on (the sleep returns at once) into this.
    g_fake.asked = 0;
    // The third ask reaches this entry: the wait makes the first, count the second, and the last
    // SERIALLINE$ the third, which is why late joins part only there. A wait that ran on would
    // return partlate instead of an empty text.
    g_fake.later = {{3, "late\n"}};
    EXPECT_EQ(text_of(ID_SERIALLINE, "SERIALLINE$", {number_arg(h), number_arg(600000)}), "");
    EXPECT_EQ(g_fake.asked, 1);
    g_stop_requested.store(0);
    g_onstop_armed.store(0);
    EXPECT_EQ(count(h), 4);
    EXPECT_EQ(text_of(ID_SERIALLINE, "SERIALLINE$", {number_arg(h), number_arg(0)}), "partlate");
}

TEST_F(SerPort, receive_takes_at_most_n_bytes_and_drops_zero_bytes_from_the_text)
{
    int h = open();
    arrive("12345");
    EXPECT_EQ(text_of(ID_SERIALRECEIVE, "SERIALRECEIVE$", {number_arg(h), number_arg(2)}), "12");
    EXPECT_EQ(count(h), 3);
    arrive(std::string("\0z", 2));
    // The limit counts buffered bytes, not characters of the result: 3, 4, 5 and the zero byte use
    // up the 4, and z is left.
    EXPECT_EQ(text_of(ID_SERIALRECEIVE, "SERIALRECEIVE$", {number_arg(h), number_arg(4)}), "345");
    EXPECT_EQ(count(h), 1);
    EXPECT_EQ(text_of(ID_SERIALRECEIVE, "SERIALRECEIVE$", {number_arg(h)}), "z");
    EXPECT_EQ(text_of(ID_SERIALRECEIVE, "SERIALRECEIVE$", {number_arg(h)}), "");
    EXPECT_EQ(error_of(ID_SERIALRECEIVE, "SERIALRECEIVE$", {number_arg(h), number_arg(0)}),
              "SERIALRECEIVE$: the length must be 1 or more");
}

TEST_F(SerPort, sends_write_the_whole_text_and_short_writes_are_errors)
{
    int h = open();
    call(ID_SERIALSEND, "SERIALSEND", {number_arg(h), text_arg("AT\r\n")});
    call(ID_SERIALSEND, "SERIALSEND", {number_arg(h), text_arg("")});
    EXPECT_EQ(g_fake.written, "AT\r\n");
    g_fake.write_room = 2;
    EXPECT_EQ(error_of(ID_SERIALSEND, "SERIALSEND", {number_arg(h), text_arg("hello")}),
              "SERIALSEND: COM3: write: timed out");
    g_fake.fail_write = 5;
    g_fake.message = "Access is denied.\r\n";
    EXPECT_EQ(error_of(ID_SERIALSEND, "SERIALSEND", {number_arg(h), text_arg("x")}),
              "SERIALSEND: COM3: write: Access is denied.");
    EXPECT_EQ(error_of(ID_SERIALSEND, "SERIALSEND", {number_arg(h), number_arg(1)}),
              "SERIALSEND: argument 2 must be a string");
}

TEST_F(SerPort, failed_reads_name_the_built_in_the_port_and_the_call)
{
    int h = open("COM7");
    g_fake.message = "The handle is invalid.";
    g_fake.fail_waiting = 6;
    EXPECT_EQ(error_of(ID_SERIALCOUNT, "SERIALCOUNT", {number_arg(h)}),
              "SERIALCOUNT: COM7: port removed?: The handle is invalid.");
    g_fake.fail_waiting = 0;
    // fake_read looks at its failure code before the queue, so the error shows although no bytes
    // have arrived. The text after the port name tells which call failed.
    g_fake.fail_read = 6;
    EXPECT_EQ(error_of(ID_SERIALLINE, "SERIALLINE$", {number_arg(h)}),
              "SERIALLINE$: COM7: read: The handle is invalid.");
}

TEST_F(SerPort, past_four_mib_the_older_half_is_dropped)
{
    int h = open();
    // The buffer grows to twice what it needs, so it drops only when that room is full.
    const size_t total = 12 * 1024 * 1024;
    std::string stream(total, '\0');
    // Steps of 7 run through the 26 letters, and i / 4096 shifts the pattern by one each block, so
    // a part taken 26 bytes too early or late would not match. There are no zero bytes, so the
    // text is as long as the bytes kept.
    for (size_t i = 0; i < total; i++)
        stream[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    arrive(stream);
    size_t kept = static_cast<size_t>(count(h));
    EXPECT_LT(kept, total);
    EXPECT_GT(kept, SER_BUFFER_LIMIT / 2);
    std::string text = text_of(ID_SERIALRECEIVE, "SERIALRECEIVE$", {number_arg(h)});
    ASSERT_EQ(text.size(), kept);
    // What stays is the newest part of the stream, in order.
    EXPECT_EQ(text, stream.substr(total - kept));
}

TEST_F(SerPort, the_port_list_is_the_com_names_in_number_order)
{
    // Dropped are names that do not start with COM in capitals and those where anything but a
    // number follows. Number order puts COM10 after COM3, where text order would put it first.
    const char list[] = "LPT1\0COM10\0COM3\0com4\0COM\0COMX1\0COM3A\0COM2\0AUX\0";
    g_fake.names.assign(list, list + sizeof list);
    EXPECT_EQ(text_of(ID_SERIALPORTS, "SERIALPORTS$", {}), "COM2,COM3,COM10");
    g_fake.names.clear();
    EXPECT_EQ(text_of(ID_SERIALPORTS, "SERIALPORTS$", {}), "");
    g_fake.has_list = false;
    EXPECT_EQ(text_of(ID_SERIALPORTS, "SERIALPORTS$", {}), "");
}

TEST_F(SerPort, the_port_list_takes_the_first_256_names)
{
    std::string names;
    // Written downwards, so the first 256 names are COM300 to COM45, while the sorted result
    // starts at COM45. Sorting first and cutting afterwards would give COM1 to COM256.
    for (int i = 300; i >= 1; i--)
        names += "COM" + std::to_string(i) + std::string(1, '\0');
    names += '\0';
    g_fake.names.assign(names.begin(), names.end());
    std::string want;
    for (int i = 45; i <= 300; i++)
        want += (want.empty() ? "COM" : ",COM") + std::to_string(i);
    EXPECT_EQ(text_of(ID_SERIALPORTS, "SERIALPORTS$", {}), want);
}
