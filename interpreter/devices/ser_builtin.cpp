// The SERIAL built-ins: opening and configuring ports, writing text and bytes, taking
// text, lines and bytes from the receive buffer, closing and listing the ports. Reads
// never block; SERIALLINE$ polls until its time is up or a stop is asked for.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/builtin_dispatch.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/exec_call.h"
#include "core/stop_state.h"
#include "devices/ser.h"
#include "devices/ser_internal.h"

namespace {

// Two entry points turn a built-in's id into a call: ser_builtin works on evaluated values,
// ser_builtin_arrays on argument nodes, because two of the built-ins need the array itself. Apart
// from closing and listing, work on a port starts by turning its handle, an index into
// g_ser_ports, into a record that serial_open has filled. The reading built-ins first let
// ser_read_available move the driver's bytes into the record's buffer and then take from its
// front, so text, line and byte reads can be mixed on one port. Errors leave through
// raise_runtime_error, and the code after such a call relies on it not returning.
enum SerBuiltinId : int {
    ID_SERIALOPEN = 376,
    ID_SERIALSEND = 377,
    ID_SERIALRECEIVE = 378,
    ID_SERIALLINE = 379,
    ID_SERIALCOUNT = 380,
    ID_SERIALCLOSE = 381,
    ID_SERIALSENDN = 382,
    ID_SERIALRECVN = 383,
    ID_SERIALPORTS = 384,
};

// These bounds are checked before the driver is asked; a speed inside them can still be refused
// when the port is configured.
constexpr int32_t SPEED_MIN = 50;
constexpr int32_t SPEED_MAX = 4000000;
constexpr size_t DEVICE_PATH_SIZE = 160;
const char DEVICE_PREFIX[] = "\\\\.\\";
constexpr int LINE_WAIT_DEFAULT_MS = 1000;
constexpr int LINE_WAIT_MAX_MS = 600000;
constexpr double LINE_POLL_MS = 5;
// 16 MiB, which keeps the count within the uint32_t size that the driver's write takes.
constexpr int32_t BYTE_COUNT_MAX = 16777216;

}  // namespace

// Closing a port frees its number for the next SERIALOPEN, so an old handle names whichever port
// holds that record now.
static SerialPort* port_of_handle(double number, const char* name)
{
    int32_t h = round_to_int(number);
    // The range test has to come first, because it guards the index into the table.
    if (h < 1 || h > SER_PORT_MAX || !g_ser_ports[h].open)
        raise_runtime_error("%s: invalid serial port handle (from SERIALOPEN)", name);
    return &g_ser_ports[h];
}

static SerialPort* port_arg(Value* args, const char* name)
{
    return port_of_handle(arg_number(args, 0, name), name);
}

// "8N1" style: data bits 5-8, parity N/E/O in either case, stop bits 1 or 2.
static bool parse_format(const char* format, SerSettings* settings)
{
    // With exactly three characters the reads below stay inside the string, and parity cannot be
    // the zero byte, which strchr would find as the terminator of "NEO".
    if (std::strlen(format) != 3)
        return false;
    char bits = format[0], parity = format[1], stop = format[2];
    if (parity >= 'a' && parity <= 'z')
        parity = static_cast<char>(parity - 'a' + 'A');
    if (bits < '5' || bits > '8' || !std::strchr("NEO", parity) || (stop != '1' && stop != '2'))
        return false;
    // Settings are written only once all three characters have passed: "7e2" gives 7, 'E' and 2,
    // while "9N1" leaves them untouched.
    settings->data_bits = bits - '0';
    settings->parity = parity;
    settings->stop_bits = stop - '0';
    return true;
}

// Finds the lowest closed record. Counting starts at 1, so 0 is free to mean that the table is
// full.
static int free_port_record()
{
    for (int h = 1; h <= SER_PORT_MAX; h++) {
        if (!g_ser_ports[h].open)
            return h;
    }
    return 0;
}

// Arguments and table space are checked before the driver is touched, and the record is filled
// only after open and configure have both succeeded. An error on the way therefore leaves the
// table as it was.
static double serial_open(Value* args, int count, const char* name)
{
    const char* port_name = arg_string(args, 0, name);
    const char* format = count > 2 ? arg_string(args, 2, name) : "8N1";
    int32_t speed = round_to_int(arg_number(args, 1, name));
    if (speed < SPEED_MIN || speed > SPEED_MAX)
        raise_runtime_error("SERIALOPEN: speed %d is not possible", speed);
    SerSettings settings{};
    settings.speed = static_cast<uint32_t>(speed);
    if (!parse_format(format, &settings))
        raise_runtime_error(
            "SERIALOPEN: format must be like \"8N1\" (bits 5-8, parity N/E/O, stop 1/2)");
    if (!*port_name)
        raise_runtime_error("SERIALOPEN: no port name (SERIALPORTS$ lists them)");
    int h = free_port_record();
    if (h == 0)
        raise_runtime_error("SERIALOPEN: too many open ports (max %d)", SER_PORT_MAX);
    // The device prefix lets ports above COM9 open too.
    char path[DEVICE_PATH_SIZE];
    // "COM3" becomes "\\.\COM3", and a name that already has the prefix is passed on unchanged.
    // The - 1 leaves the terminator out of the comparison.
    bool prefixed = std::strncmp(port_name, DEVICE_PREFIX, sizeof DEVICE_PREFIX - 1) == 0;
    std::snprintf(path, sizeof path, "%s%s", prefixed ? "" : DEVICE_PREFIX, port_name);
    const SerDriver* driver = ser_driver();
    intptr_t handle = 0;
    if (uint32_t code = driver->open(path, &handle)) {
        ser_set_system_error(port_name, code);
        raise_runtime_error("SERIALOPEN: %s", g_ser_error);
    }
    // A port whose settings or time-outs did not take is closed, never left half-open.
    if (uint32_t code = driver->configure(handle, &settings)) {
        // Nothing else holds the handle yet, so it must be closed before the raise. The error code
        // is already in a local, where the close cannot disturb it.
        driver->close(handle);
        ser_set_system_error(port_name, code);
        raise_runtime_error("SERIALOPEN: %s", g_ser_error);
    }
    SerialPort& port = g_ser_ports[h];
    port.open = 1;
    port.handle = handle;
    port.data.clear();
    // The name as the program gave it, for later error messages; it is cut to 63 characters.
    std::snprintf(port.name, sizeof port.name, "%s", port_name);
    return h;
}

static void write_bytes(SerialPort* port, const uint8_t* bytes, size_t size, const char* name)
{
    uint32_t written = 0;
    uint32_t code = ser_driver()->write(port->handle, bytes, static_cast<uint32_t>(size), &written);
    // Both tests are needed: when the write limit runs out, the driver reports code 0 with fewer
    // bytes written. If 60 of 100 bytes went out, the message ends in "write: timed out".
    if (code || written < size) {
        ser_set_system_error("write", code);
        raise_runtime_error("%s: %s: %s", name, port->name, g_ser_error);
    }
}

// The text ends at its first zero byte; data containing zeros has to go through SERIALSENDN. An
// empty text sends nothing, but its handle is still checked.
static double serial_send(Value* args, const char* name)
{
    SerialPort* port = port_arg(args, name);
    const char* text = arg_string(args, 1, name);
    size_t length = std::strlen(text);
    if (length > 0)
        write_bytes(port, reinterpret_cast<const uint8_t*>(text), length, name);
    return 0;
}

static void serial_receive(Value* result, Value* args, int count, const char* name)
{
    SerialPort* port = port_arg(args, name);
    // Without a length the whole buffer is taken, since ser_take_text cuts the limit down to what
    // is there.
    size_t limit = SIZE_MAX;
    if (count > 1) {
        int32_t n = round_to_int(arg_number(args, 1, name));
        if (n < 1)
            raise_runtime_error("SERIALRECEIVE$: the length must be 1 or more");
        limit = static_cast<size_t>(n);
    }
    // Nothing waits for the limit to be reached: with 3 bytes buffered and a limit of 10, those 3
    // are taken.
    ser_read_available(port, name);
    *result = ser_take_text(port, limit, 0);
}

static void serial_line(Value* result, Value* args, int count, const char* name)
{
    SerialPort* port = port_arg(args, name);
    int32_t ms = count > 1 ? round_to_int(arg_number(args, 1, name)) : LINE_WAIT_DEFAULT_MS;
    if (ms < 0 || ms > LINE_WAIT_MAX_MS)
        raise_runtime_error("SERIALLINE$: time must be 0-600000 ms");
    double start = clock_ms();
    for (;;) {
        // Reading comes before the time check, so a time of 0 still looks once and returns a line
        // that is already complete.
        ser_read_available(port, name);
        if (ser_take_line(port, result))
            return;
        // A stop leaves at once, so that the ONSTOP handler runs at the next statement;
        // the incomplete line stays buffered as on a time-out.
        if (clock_ms() >= start + ms || stop_handler_due()) {
            *result = text_value(nullptr);
            return;
        }
        // The windows' message pump joins here together with the GUI.
        delay_ms(LINE_POLL_MS);
    }
}

// Counts raw bytes, including the zero bytes that the text reads drop, so a received text can be
// shorter than this count.
static double serial_count(Value* args, const char* name)
{
    SerialPort* port = port_arg(args, name);
    ser_read_available(port, name);
    return static_cast<double>(port->data.size());
}

// Bypasses port_arg on purpose of its result: an out-of-range or already closed handle is ignored
// instead of raising an error.
static double serial_close(Value* args, const char* name)
{
    int32_t h = round_to_int(arg_number(args, 0, name));
    if (h >= 1 && h <= SER_PORT_MAX)
        ser_close_port(&g_ser_ports[h]);
    return 0;
}

static void serial_ports(Value* result)
{
    std::vector<char> names;
    std::string list;
    // A driver without a list gives an empty string, not an error.
    if (ser_driver()->device_names(&names))
        list = ser_port_list(names);
    make_string_value(result, list.c_str());
}

void ser_builtin(Value* result, int id, Value* args, int count, const char* name)
{
    switch (id) {
    case ID_SERIALOPEN:
        *result = number_value(serial_open(args, count, name));
        break;
    case ID_SERIALSEND:
        *result = number_value(serial_send(args, name));
        break;
    case ID_SERIALRECEIVE:
        serial_receive(result, args, count, name);
        break;
    case ID_SERIALLINE:
        serial_line(result, args, count, name);
        break;
    case ID_SERIALCOUNT:
        *result = number_value(serial_count(args, name));
        break;
    case ID_SERIALCLOSE:
        *result = number_value(serial_close(args, name));
        break;
    case ID_SERIALPORTS:
        serial_ports(result);
        break;
    // SERIALSENDN and SERIALRECVN also end here if they are sent to this entry point, because only
    // ser_builtin_arrays handles them.
    default:
        raise_runtime_error("%s: not a SERIAL function", name);
    }
}

static double serial_send_bytes(SerialPort* port, Node* array_arg, int n, const char* name)
{
    // The buffer from array_to_bytes belongs to this function and is released with std::free.
    std::unique_ptr<char, void (*)(void*)> bytes(array_to_bytes(array_arg, n, name), std::free);
    if (n > 0)
        write_bytes(port, reinterpret_cast<const uint8_t*>(bytes.get()), static_cast<size_t>(n),
                    name);
    return n;
}

static double serial_receive_bytes(SerialPort* port, Node* array_arg, int n, const char* name)
{
    ser_read_available(port, name);
    // With 10 bytes buffered and n = 4, 4 are delivered and 6 stay; with 3 buffered, 3 are
    // delivered and the return value says so.
    size_t c = std::min(port->data.size(), static_cast<size_t>(n));
    bytes_to_array(array_arg, reinterpret_cast<const char*>(port->data.data()),
                   static_cast<int>(c), name);
    // The bytes leave the buffer only after they have been copied to the array.
    port->data.erase(port->data.begin(), port->data.begin() + static_cast<std::ptrdiff_t>(c));
    return static_cast<double>(c);
}

// The caller must pass a chain of three arguments: handle, array and count. The next pointers are
// followed without a test.
void ser_builtin_arrays(Value* result, int id, Node* first_argument, const char* name)
{
    Node* handle_arg = first_argument;
    Node* array_arg = handle_arg->next;
    Node* count_arg = array_arg->next;
    int h = eval_int_arg(handle_arg, name, "the port handle");
    int n = eval_int_arg(count_arg, name, "the number of bytes");
    // This must precede the casts to size_t, where a negative count would turn into a huge one.
    if (n < 0 || n > BYTE_COUNT_MAX)
        raise_runtime_error("%s: the number of bytes must be 0-16777216", name);
    SerialPort* port = port_of_handle(h, name);
    // Any id other than SERIALSENDN is taken as a receive, so the caller must send only the two
    // array built-ins here.
    double value = id == ID_SERIALSENDN ? serial_send_bytes(port, array_arg, n, name)
                                        : serial_receive_bytes(port, array_arg, n, name);
    *result = number_value(value);
}
