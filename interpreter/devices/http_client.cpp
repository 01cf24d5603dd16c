// HTTP requests: the request head and body, the registered header lines (scoped to their
// host, and never sent in clear text after an https:// request redirected to http://),
// reading the answer until it is complete, redirects resolved against the URL asked for,
// and the kept head of the last final answer.
#include "devices/http_client.h"

#include <cstring>
#include <string>
#include <vector>

#include "devices/http_answer.h"
#include "devices/http_url.h"
#include "devices/net_socket.h"
#include "devices/tls_stream.h"

// Large pieces: a big download then takes a few thousand receives, not tens of thousands.
static constexpr int RECEIVE_PIECE = 65536;
// Five redirects may be followed, so one call makes at most six requests.
static constexpr int REDIRECTS_MAX = 5;
static constexpr size_t HEADERS_TOTAL_MAX = 16384;
static constexpr size_t LOCATION_SIZE = 4096;

struct HttpHeaderEntry {
    // Lower-cased by http_url_host, so it can be compared directly with HttpUrl's host_lower.
    std::string host;  // "" = the first host of a request
    // Held without its CR LF, which request_head adds.
    std::string line;
};

static std::vector<HttpHeaderEntry> g_http_headers;
// Sum over the entries of the line's size plus 2 for its CR LF; every add and remove must keep it
// in step.
static size_t g_http_headers_total;
// Emptied when a request starts and filled only when a body is handed over, so after a failed
// request no header is found.
static std::string g_http_last_head;

// ---- Registered headers

static void remove_header_entries(const char* host)
{
    for (size_t i = 0; i < g_http_headers.size();) {
        if (host && g_http_headers[i].host != host) {
            i++;
            continue;
        }
        // Subtracted before the entry is overwritten, as its size is gone afterwards.
        g_http_headers_total -= g_http_headers[i].line.size() + 2;
        // The last entry fills the gap, so the order of the remaining lines can change. The index
        // stays put because the moved entry has not been tested yet.
        g_http_headers[i] = std::move(g_http_headers.back());
        g_http_headers.pop_back();
    }
    if (g_http_headers.empty()) {
        // Swapping with an empty vector gives the storage back, which clear() would keep.
        std::vector<HttpHeaderEntry>().swap(g_http_headers);
        g_http_headers_total = 0;
    }
}

int http_header_set(const char* line, const char* server)
{
    // Stays empty without a server, and that empty host is what marks a line for the first host of
    // a request.
    char host[256] = "";
    bool has_server = server && *server;
    if (has_server) {
        http_url_host(server, host);
        if (!*host) {
            net_set_error("HTTPHEADER: no server name in \"%s\"", server);
            return -1;
        }
    }
    if (!line || !*line) {
        remove_header_entries(has_server ? host : nullptr);
        return 0;
    }
    // A line break inside the line would start another header line or end the head early, since
    // request_head copies the text as it is.
    if (!std::strchr(line, ':') || std::strpbrk(line, "\r\n")) {
        net_set_error("HTTPHEADER: expected one line \"Name: value\"");
        return -1;
    }
    size_t length = std::strlen(line);
    // Counts the line, its CR LF and one spare byte, so the stored total stays below 16384.
    if (g_http_headers_total + length + 3 > HEADERS_TOTAL_MAX) {
        net_set_error("HTTPHEADER: too many headers");
        return -1;
    }
    g_http_headers.push_back({host, line});
    g_http_headers_total += length + 2;
    return 0;
}

int http_header_clear(const char* line) { return http_header_set(line, nullptr); }

int http_response_header(const char* name, char* out, size_t size)
{
    return http_find_header(g_http_last_head.data(), g_http_last_head.size(), name, out, size);
}

// ---- One request and its answer

struct HttpRequestState {
    std::string method;
    std::string url;
    // Borrowed from the caller of http_request and set to null once a redirect turns the request
    // into a GET.
    const char* body;
    const char* type;
    int timeout_ms;
    // Taken from the first URL only; lines registered without a server are sent just to this host.
    std::string first_host;     // lower-cased
    bool after_tls = false;     // an earlier request of this call went over TLS
};

static std::string request_head(const HttpRequestState& state, const HttpUrl& url)
{
    std::string head = state.method + " " + url.path + " HTTP/1.1\r\nHost: " + url.host;
    // Host names the port only when it differs from the scheme's own, as in example.com:8080.
    if (!url.default_port)
        head += ":" + std::to_string(url.port);
    // Identity coding is asked for because the body is handed over without decompression.
    // Connection: close makes the server end the stream, which read_answer needs to find the end
    // of an answer without a length.
    head += "\r\nUser-Agent: quorlin/0.9\r\nAccept: */*\r\nAccept-Encoding: identity\r\n"
            "Connection: close\r\n";
    // An empty but non-null body still sends its Content headers, with length 0. The length is
    // counted with strlen, as in exchange, so both agree on the bytes sent.
    if (state.body) {
        const char* type = state.type && *state.type ? state.type
                                                     : "application/x-www-form-urlencoded";
        head += "Content-Type: ";
        head += type;
        head += "\r\nContent-Length: " + std::to_string(std::strlen(state.body)) + "\r\n";
    }
    // A secret registered for a host must not follow a redirect into clear text.
    if (url.tls || !state.after_tls)
        for (const HttpHeaderEntry& entry : g_http_headers) {
            // A line without a host is left out when a redirect leads to another host and is sent
            // again if a later one leads back.
            bool wanted = entry.host.empty() ? url.host_lower == state.first_host
                                             : entry.host == url.host_lower;
            if (wanted)
                head += entry.line + "\r\n";
        }
    head += "\r\n";
    return head;
}

// Reads until the answer is complete or the stream ends; 0, or -1 with the error text.
static int read_answer(NetStream* stream, HttpAnswer* answer, const HttpUrl& url,
                       bool head_request)
{
    for (;;) {
        char* room = http_answer_space(answer, RECEIVE_PIECE);
        if (!room) {
            net_set_error("Out of memory");
            return -1;
        }
        int n = tls_stream_recv(stream, room, RECEIVE_PIECE);
        if (n < 0)
            return -1;
        // The end of the stream is not an error yet: the checks after the loop decide whether the
        // answer was whole.
        if (n == 0)
            break;
        HttpAnswerState state = http_answer_received(answer, (size_t)n, head_request);
        // Tested before the state, so an answer that completes above the limit is refused too. It
        // can pass the limit by no more than one piece before it is noticed.
        if (http_answer_size(answer) > HTTP_ANSWER_MAX) {
            net_set_error("Answer is too large (over 128 MB)");
            return -1;
        }
        if (state == HTTP_ANSWER_COMPLETE)
            return 0;
        if (state == HTTP_ANSWER_MALFORMED) {
            net_set_error("Bad chunked answer from %s", url.host.c_str());
            return -1;
        }
        if (state == HTTP_ANSWER_NO_MEMORY) {
            net_set_error("Out of memory");
            return -1;
        }
    }
    // Must come before the completeness check, which would take an answer without a head, and so
    // without a length, for a finished one.
    if (answer->head_length == 0) {
        net_set_error("Bad answer from %s (not HTTP)", url.host.c_str());
        return -1;
    }
    // Reported, not returned short: a cut download must never pass for the whole one.
    if (!http_answer_body_complete(answer)) {
        net_set_error("Incomplete answer from %s (the connection ended early)", url.host.c_str());
        return -1;
    }
    return 0;
}

// One round trip over a fresh connection; 0, or -1 with the error text.
static int exchange(const HttpRequestState& state, const HttpUrl& url, HttpAnswer* answer)
{
    NetStream stream;
    // Only a failed connect leaves early; from here on every outcome passes through
    // tls_stream_end.
    if (tls_stream_connect(&stream, url.host.c_str(), url.port, url.tls, state.timeout_ms) != 0)
        return -1;
    std::string head = request_head(state, url);
    int result = tls_stream_send(&stream, head.data(), head.size());
    // Each step runs only if the one before succeeded, so result keeps the first failure.
    if (result == 0 && state.body)
        result = tls_stream_send(&stream, state.body, std::strlen(state.body));
    if (result == 0)
        result = read_answer(&stream, answer, url, state.method == "HEAD");
    tls_stream_end(&stream);
    return result;
}

static bool is_redirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

static int hand_over_body(HttpAnswer* answer, int status, char** out_body, size_t* out_length,
                          int* out_status)
{
    // Copied because the answer, and its head with it, is destroyed when http_request returns.
    g_http_last_head.assign(answer->head.data, answer->head_length);
    size_t length;
    char* body = http_answer_take_body(answer, &length);
    if (!body) {
        // Keeps the rule that a failed request leaves no head behind.
        g_http_last_head.clear();
        net_set_error("Out of memory");
        return -1;
    }
    *out_body = body;
    *out_length = length;
    *out_status = status;
    return 0;
}

int http_request(const char* method, const char* url, const char* body, const char* type,
                 int timeout_ms, char** out_body, size_t* out_length, int* out_status)
{
    g_http_last_head.clear();
    HttpRequestState state;
    state.method = method;
    state.url = url;
    state.body = body;
    state.type = type;
    state.timeout_ms = timeout_ms;
    for (int redirects = 0;; redirects++) {
        HttpUrl parts;
        if (http_url_split(state.url, &parts) != 0 || net_startup() != 0)
            return -1;
        if (redirects == 0)
            state.first_host = parts.host_lower;
        // Made anew for each round, since the reader expects empty buffers and zeroed counters;
        // the body of a redirect is dropped with it.
        HttpAnswer answer;
        if (exchange(state, parts, &answer) != 0)
            return -1;
        int status = http_answer_status(&answer);
        if (status < 0) {
            net_set_error("Bad answer from %s (no HTTP status)", parts.host.c_str());
            return -1;
        }
        char location[LOCATION_SIZE];
        // A redirect status without a Location has nowhere to go, so it is handed over as the
        // final answer.
        if (!is_redirect(status) ||
            !http_find_header(answer.head.data, answer.head_length, "Location", location,
                              sizeof location))
            return hand_over_body(&answer, status, out_body, out_length, out_status);
        if (redirects == REDIRECTS_MAX) {
            net_set_error("Too many redirects: %s", url);
            return -1;
        }
        // Stays true once set: after https to http, a further http hop still gets no registered
        // lines, while a return to https does.
        state.after_tls = state.after_tls || parts.tls;
        state.url = http_url_resolve(state.url, location);
        // Among the statuses is_redirect accepts, this covers 301, 302 and 303; 307 and 308 repeat
        // the same method and body.
        if (status <= 303) {
            state.method = "GET";
            state.body = nullptr;
        }
    }
}
