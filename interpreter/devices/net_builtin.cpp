// The NET module's entry: the built-ins with evaluated arguments routed by id, the HTTP and
// JSON rows themselves, the idle pump that network waits run, and the end-of-run shutdown.
// Every call installs the idle pump; once installed it stays for the rest of the run.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/builtin_dispatch.h"
#include "core/errors.h"
#include "core/exec_call.h"
#include "devices/http_client.h"
#include "devices/json_path.h"
#include "devices/mqtt_client.h"
#include "devices/net.h"
#include "devices/net_internal.h"
#include "devices/net_socket.h"
#include "platform/sys.h"

// Routes the NET built-ins whose arguments are already evaluated to the HTTP and JSON, connection
// or MQTT handlers, by ranges of id. HTTP rows check their arguments, run one blocking request and
// turn the body into a string or a file; JSON rows find a place in the text by path and read from
// there. The status of the last completed request is kept between calls for HTTPSTATUS. The idle
// pump is installed before any handler runs, so that windows stay alive while a handler waits, and
// the shutdown takes the layers down from the top.
void (*g_net_gui_pump)(void);

static double g_net_last_pump;
// Written only after a request succeeds at the network level, so it survives a failed one and
// reads 0 before the first.
static int g_http_status;

constexpr double PUMP_INTERVAL_MS = 100;
constexpr size_t RESPONSE_HEADER_SIZE = 4096;
constexpr size_t METHOD_MAX = 15;

void net_idle_pump()
{
    double now = clock_ms();
    // With the last pump at 5000, a call at 5060 returns and one at 5100 pumps. The second test
    // covers a clock that has gone backwards: without it the pump would stay silent until the
    // clock caught up with the old stamp.
    if (now - g_net_last_pump < PUMP_INTERVAL_MS && now >= g_net_last_pump)
        return;
    // Stamped before the pump runs, so the interval counts from its start and a wait entered from
    // inside the pump does not pump again at once.
    g_net_last_pump = now;
    if (g_net_gui_pump)
        g_net_gui_pump();
}

void net_shutdown()
{
    // The order matters: MQTT and the connection table may still hold TLS streams, which have to
    // be closed before the TLS state goes, and the socket layer goes last because everything above
    // it uses sockets.
    mqtt_close_all();
    net_mqtt_forget_all();
    net_close_conns();
    tls_shutdown();
    net_cleanup();
}

// ---- HTTP --------------------------------------------------------------------------

using HeapBody = std::unique_ptr<char, void (*)(void*)>;

// One request; the body comes back whole (NUL-terminated after its length).
static HeapBody http_call(const char* method, const char* url, const char* body,
                          const char* type, int timeout, size_t* length)
{
    char* data = nullptr;
    int status = 0;
    // A non-zero return means that no answer came; an HTTP error such as 404 is not a failure here
    // and arrives as a status with a body.
    if (http_request(method, url, body, type, timeout, &data, length, &status) != 0)
        net_raise_error();
    g_http_status = status;
    // The body is a C heap block, so it is released with free, also when a later step raises an
    // error.
    return HeapBody(data, std::free);
}

// The body as a BASIC string: it ends at its first NUL byte (HTTPSAVE keeps binary bodies).
static void http_text(Value* result, const char* method, const char* url, const char* body,
                      const char* type, int timeout)
{
    size_t length = 0;
    HeapBody data = http_call(method, url, body, type, timeout, &length);
    make_string_value(result, data.get());
}

static double http_save(const Value* args, int count, const char* name)
{
    const char* url = arg_string(args, 0, name);
    const char* file = arg_string(args, 1, name);
    int timeout = net_timeout_arg(args, count, 2, name);
    size_t length = 0;
    HeapBody data = http_call("GET", url, nullptr, nullptr, timeout, &length);
    // Outside 200-299 no file is created or overwritten, and the program gets 0. An empty body
    // with status 200 also gives 0, so HTTPSTATUS is what tells the two apart.
    if (g_http_status < 200 || g_http_status > 299)
        return 0;
    FILE* out = sys_fopen(file, "wb");
    if (!out)
        raise_runtime_error("HTTPSAVE: cannot create file %s", file);
    // For an empty body fwrite returns 0, which equals length, so an empty file counts as written.
    bool written = std::fwrite(data.get(), 1, length, out) == length;
    // fclose stands first so that it runs even after a short write. Its result counts too, because
    // buffered bytes may reach the disk only then.
    if (std::fclose(out) != 0 || !written)
        raise_runtime_error("HTTPSAVE: write error (disk full?)");
    return (double)length;
}

static double http_header(const Value* args, int count, const char* name)
{
    // The number of arguments picks the action: none clears with an empty name, one clears the
    // named header, two set a header to a value.
    int failed = 0;
    if (count == 0)
        failed = http_header_clear("");
    else if (count == 1)
        failed = http_header_clear(arg_string(args, 0, name));
    else
        failed = http_header_set(arg_string(args, 0, name), arg_string(args, 1, name));
    if (failed)
        net_raise_error();
    return 0;
}

static void http_response(Value* result, const Value* args, const char* name)
{
    char value[RESPONSE_HEADER_SIZE];
    http_response_header(arg_string(args, 0, name), value, sizeof value);
    make_string_value(result, value);
}

static void http_any_request(Value* result, const Value* args, int count, const char* name)
{
    const char* given = arg_string(args, 0, name);
    const char* url = arg_string(args, 1, name);
    const char* body = count > 2 ? arg_string(args, 2, name) : nullptr;
    const char* type = count > 3 ? arg_string(args, 3, name) : nullptr;
    int timeout = net_timeout_arg(args, count, 4, name);
    size_t n = std::strlen(given);
    // The length is judged before the copy: a name of 16 letters skips the loop, so method, with
    // room for 15 and the NUL, cannot overflow.
    bool letters = n >= 1 && n <= METHOD_MAX;
    char method[METHOD_MAX + 1];
    // Stops at the first character that is not an ASCII letter; "patch" becomes "PATCH", while
    // "GET " is refused for its space.
    for (size_t i = 0; letters && i < n; i++) {
        unsigned char c = (unsigned char)given[i];
        letters = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        method[i] = (char)std::toupper(c);
    }
    if (!letters)
        raise_runtime_error(
            "HTTPREQUEST$: bad method \"%s\" (e.g. GET, POST, PUT, DELETE)", given);
    method[n] = '\0';
    http_text(result, method, url, body, type, timeout);
}

// ---- JSON and text -----------------------------------------------------------------

static const char* json_at(const Value* args, const char* name)
{
    JsonPathStatus status;
    const char* p = json_find_path(arg_string(args, 0, name), arg_string(args, 1, name), &status);
    // Only a malformed index raises an error here; other outcomes are left to the caller's JSON
    // function to turn into a result.
    if (status == JSON_PATH_BAD_INDEX)
        raise_runtime_error("%s: bad path - expected ] after the index", name);
    return p;
}

static void string_result(Value* result, const std::string& text)
{
    make_string_value(result, text.c_str());
}

static void json_key_of(Value* result, const Value* args, const char* name)
{
    const char* p = json_at(args, name);
    // The path is resolved first, so a bad path is reported before a bad index argument. A NaN
    // index fails both range tests below and gives the empty string.
    double n = arg_number(args, 2, name);
    std::string key;
    // Past a long's range no member exists; the test keeps the conversion defined.
    if (n > -1 && n < 2147483647.0 && json_key(p, (long)round_to_long(n), &key))
        string_result(result, key);
    else
        make_string_value(result, "");
}

static bool is_http_or_json(int id)
{
    // Relies on the ids from ID_HTTPGET to ID_JSONSTR (328-339) being consecutive; a new HTTP or
    // JSON id outside that run would be routed elsewhere.
    return id >= ID_HTTPGET && id <= ID_JSONSTR;
}

static void http_json_builtin(Value* result, int id, Value* args, int count, const char* name)
{
    switch (id) {
    case ID_HTTPGET: {
        const char* url = arg_string(args, 0, name);
        http_text(result, "GET", url, nullptr, nullptr, net_timeout_arg(args, count, 1, name));
        break;
    }
    case ID_HTTPPOST: {
        const char* url = arg_string(args, 0, name);
        const char* body = arg_string(args, 1, name);
        const char* type = count > 2 ? arg_string(args, 2, name) : nullptr;
        http_text(result, "POST", url, body, type, net_timeout_arg(args, count, 3, name));
        break;
    }
    case ID_HTTPSAVE:
        *result = number_value(http_save(args, count, name));
        break;
    case ID_HTTPSTATUS:
        *result = number_value(g_http_status);
        break;
    case ID_HTTPHEADER:
        *result = number_value(http_header(args, count, name));
        break;
    case ID_HTTPRESPONSE:
        http_response(result, args, name);
        break;
    case ID_HTTPREQUEST:
        http_any_request(result, args, count, name);
        break;
    case ID_JSON:
        string_result(result, json_value_text(json_at(args, name)));
        break;
    case ID_JSONCOUNT:
        *result = number_value((double)json_count(json_at(args, name)));
        break;
    case ID_URLENCODE:
        string_result(result, url_encode(arg_string(args, 0, name)));
        break;
    case ID_JSONKEY:
        json_key_of(result, args, name);
        break;
    case ID_JSONSTR:
        string_result(result, json_quote(arg_string(args, 0, name)));
        break;
    default:
        raise_runtime_error("%s: not a NET function", name);
    }
}

void net_builtin(Value* result, int id, Value* args, int count, const char* name)
{
    g_net_idle_hook = net_idle_pump;
    // Ids 328-339 go to HTTP and JSON, 354 and up to MQTT, the rest to the connections. The array
    // rows 350-353 would end in the connection handler's default error, as they are served by
    // net_builtin_arrays.
    if (is_http_or_json(id))
        http_json_builtin(result, id, args, count, name);
    else if (id >= ID_MQTTCONNECT)
        net_mqtt_builtin(result, id, args, count, name);
    else
        net_conn_builtin(result, id, args, count, name);
}
