// Serial ports without the system: the port table and the driver seam, the receive
// buffer (grown on demand, its older half dropped past 4 MiB), taking text and lines
// from it, error texts, and the SERIALPORTS$ list made from the system's device names.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "devices/ser_internal.h"

// Received bytes pass through a record's buffer: ser_read_available appends what the driver
// delivers, and ser_take_text, which ser_take_line also uses, removes from the front. The driver
// is looked up through ser_driver at each use, so a replacement takes effect at once. A failing
// call leaves its text in the shared g_ser_error, which the next failure overwrites, so it is
// raised immediately. ser_close_port puts a record back into its unused state, and ser_shutdown
// does so for the whole table.
SerialPort g_ser_ports[SER_PORT_MAX + 1];
char g_ser_error[SER_ERROR_SIZE];

static const SerDriver* g_ser_driver = nullptr;

namespace {

constexpr size_t SYSTEM_TEXT_MAX = 119;
constexpr size_t PORT_NUMBERS_MAX = 256;
constexpr size_t PORT_LIST_MAX = 4095;

}  // namespace

// Open records keep the handle of the driver that opened them, so switch drivers only while no
// port is open.
void ser_set_driver(const SerDriver* driver)
{
    g_ser_driver = driver;
}

const SerDriver* ser_driver()
{
    return g_ser_driver ? g_ser_driver : ser_platform_driver();
}

void ser_set_system_error(const char* context, uint32_t code)
{
    std::string text;
    if (code == 0)
        text = "timed out";  // a write cut short by the write limit leaves no error
    else
        text = ser_driver()->error_message(code).substr(0, SYSTEM_TEXT_MAX);
    // System messages usually end in a line break; cutting at the first one keeps the error on one
    // line.
    size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos)
        text.resize(end);
    if (text.empty())
        text = "error";
    std::snprintf(g_ser_error, sizeof g_ser_error, "%s: %s", context, text.c_str());
}

// Room for one more piece of length bytes (and a terminator).
static void make_room(SerialPort* port, size_t length)
{
    std::vector<uint8_t>& data = port->data;
    size_t needed = data.size() + length + 1;
    if (needed <= data.capacity())
        return;
    // The limit is looked at only when a piece does not fit the present capacity. With 4,200,000
    // bytes buffered, the oldest 2,100,000 go, and the next piece then fits without a new
    // allocation.
    if (data.size() > SER_BUFFER_LIMIT) {
        data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() / 2));
        needed = data.size() + length + 1;
        if (needed <= data.capacity())
            return;
    }
    // Reserving double keeps regrowth rare: an empty buffer and a 4096-byte piece need 4097, so
    // 8194 are reserved.
    data.reserve(2 * needed);
}

void ser_read_available(SerialPort* port, const char* name)
{
    const SerDriver* driver = ser_driver();
    uint64_t waiting = 0;
    if (uint32_t code = driver->waiting(port->handle, &waiting)) {
        ser_set_system_error("port removed?", code);
        raise_runtime_error("%s: %s: %s", name, port->name, g_ser_error);
    }
    // At least one full piece is asked for, which also catches bytes that arrived after the count.
    // The fixed total ends the loop even if the line keeps sending; 10000 waiting bytes are read
    // as 4096, 4096 and 1808.
    uint64_t total = std::max<uint64_t>(waiting, SER_READ_PIECE);
    uint64_t done = 0;
    while (done < total) {
        size_t piece = static_cast<size_t>(std::min<uint64_t>(total - done, SER_READ_PIECE));
        make_room(port, piece);
        // Take the length only after make_room, which may have dropped the front of the buffer.
        size_t length = port->data.size();
        port->data.resize(length + piece);
        uint32_t got = 0;
        uint32_t code = driver->read(port->handle, port->data.data() + length,
                                     static_cast<uint32_t>(piece), &got);
        // Shrinks the buffer back to what really arrived. A failed read adds nothing, while pieces
        // read before it stay buffered.
        port->data.resize(length + (code ? 0 : std::min<size_t>(got, piece)));
        if (code) {
            ser_set_system_error("read", code);
            raise_runtime_error("%s: %s: %s", name, port->name, g_ser_error);
        }
        if (got == 0)
            break;
        done += got;
    }
}

Value ser_take_text(SerialPort* port, size_t count, size_t extra)
{
    std::vector<uint8_t>& data = port->data;
    count = std::min(count, data.size());
    std::string text;
    text.reserve(count);
    for (size_t i = 0; i < count; i++) {
        // A zero byte would end the string early at c_str, so 'A', 0, 'B' gives "AB" although
        // three bytes leave the buffer.
        if (data[i] != 0)
            text.push_back(static_cast<char>(data[i]));
    }
    size_t taken = std::min(count + extra, data.size());
    data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(taken));
    Value v;
    make_string_value(&v, text.c_str());
    return v;
}

int ser_take_line(SerialPort* port, Value* line)
{
    const std::vector<uint8_t>& data = port->data;
    auto lf = std::find(data.begin(), data.end(), '\n');
    if (lf == data.end())
        return 0;
    size_t length = static_cast<size_t>(lf - data.begin());
    size_t terminator = 1;
    // For "OK" CR LF the LF is at 3, so the length becomes 2 and 4 bytes leave. The length test
    // keeps a lone LF, an empty line, from reading before the buffer.
    if (length > 0 && data[length - 1] == '\r') {
        length--;
        terminator = 2;
    }
    *line = ser_take_text(port, length, terminator);
    return 1;
}

void ser_close_port(SerialPort* port)
{
    // A repeated close stops here, so the driver never gets the same handle twice.
    if (!port->open)
        return;
    ser_driver()->close(port->handle);
    port->open = 0;
    port->handle = 0;
    // The swap gives the memory back; clear would keep the capacity.
    std::vector<uint8_t>().swap(port->data);
    std::memset(port->name, 0, sizeof port->name);
}

void ser_shutdown()
{
    for (int i = 1; i <= SER_PORT_MAX; i++)
        ser_close_port(&g_ser_ports[i]);
}

// The number of a "COM<digits>" name, or -1.
static int com_number(const char* name)
{
    if (std::strncmp(name, "COM", 3) != 0 || !name[3])
        return -1;
    long long number = 0;
    for (const char* p = name + 3; *p; p++) {
        if (*p < '0' || *p > '9')
            return -1;
        // Clamping at each digit keeps a very long number from overflowing.
        number = std::min<long long>(number * 10 + (*p - '0'), INT_MAX);
    }
    return static_cast<int>(number);
}

std::string ser_port_list(const std::vector<char>& names)
{
    std::vector<int> numbers;
    size_t pos = 0;
    // An empty name ends the list, as does the end of the data.
    while (pos < names.size() && names[pos] && numbers.size() < PORT_NUMBERS_MAX) {
        size_t end = pos;
        while (end < names.size() && names[end])
            end++;
        std::string name(names.data() + pos, end - pos);
        int number = com_number(name.c_str());
        if (number >= 0)
            numbers.push_back(number);
        pos = end + 1;
    }
    // Sorting by number puts COM2 before COM10, which sorting as text would not.
    std::sort(numbers.begin(), numbers.end());
    std::string list;
    for (int number : numbers) {
        char piece[32];
        std::snprintf(piece, sizeof piece, "%sCOM%d", list.empty() ? "" : ",", number);
        // The list stops before a name that would not fit, so no name is cut in half.
        if (list.size() + std::strlen(piece) > PORT_LIST_MAX)
            break;
        list += piece;
    }
    return list;
}
