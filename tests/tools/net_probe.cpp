// Test driver for the TLS stream and the HTTP client, built for both targets so the tests
// can run them against real peers natively and under Wine:
//   net_probe http METHOD URL [--body TEXT] [--type TYPE] [--timeout MS] [--out FILE]
//             [--header LINE] [--header-for SERVER LINE] [--show-header NAME]
//   net_probe tls|tcp HOST PORT [--timeout MS] [--send TEXT]
// Prints "status N" / "length N" (HTTP) or the bytes received and "end" (streams); a failure
// prints "error: MESSAGE" and exits with 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/http_client.h"
#include "devices/net_socket.h"
#include "devices/tls_stream.h"

namespace {

struct Options {
    std::string body, type, out, send;
    bool has_body = false, has_send = false;
    int timeout_ms = 15000;
    std::vector<std::string> show_headers;
};

int fail()
{
    std::printf("error: %s\n", net_last_error());
    tls_shutdown();
    return 1;
}

int usage()
{
    std::fprintf(stderr, "usage: net_probe http METHOD URL [options] | tls|tcp HOST PORT "
                         "[options]\n");
    return 2;
}

// Reads the options after the fixed arguments; header registrations happen here, in order.
bool read_options(int argc, char** argv, int first, Options* options)
{
    for (int i = first; i < argc; i++) {
        std::string name = argv[i];
        bool two = name == "--header-for";
        if (i + 1 >= argc || (two && i + 2 >= argc))
            return false;
        const char* value = argv[++i];
        if (name == "--body") {
            options->body = value;
            options->has_body = true;
        } else if (name == "--type") {
            options->type = value;
        } else if (name == "--timeout") {
            options->timeout_ms = std::atoi(value);
        } else if (name == "--out") {
            options->out = value;
        } else if (name == "--send") {
            options->send = value;
            options->has_send = true;
        } else if (name == "--show-header") {
            options->show_headers.push_back(value);
        } else if (name == "--header") {
            if (http_header_clear(value) != 0)
                return false;
        } else if (two) {
            if (http_header_set(argv[++i], value) != 0)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

int run_http(const char* method, const char* url, const Options& options)
{
    char* body = nullptr;
    size_t length = 0;
    int status = 0;
    if (http_request(method, url, options.has_body ? options.body.c_str() : nullptr,
                     options.type.empty() ? nullptr : options.type.c_str(), options.timeout_ms,
                     &body, &length, &status) != 0)
        return fail();
    std::printf("status %d\nlength %zu\n", status, length);
    for (const std::string& name : options.show_headers) {
        char value[4096];
        int found = http_response_header(name.c_str(), value, sizeof value);
        std::printf("header %s %s %s\n", name.c_str(), found ? "=" : "absent", value);
    }
    if (!options.out.empty()) {
        FILE* file = std::fopen(options.out.c_str(), "wb");
        if (!file || std::fwrite(body, 1, length, file) != length || std::fclose(file) != 0) {
            std::printf("error: cannot write %s\n", options.out.c_str());
            return 1;
        }
    }
    std::free(body);
    tls_shutdown();
    return 0;
}

int run_stream(bool tls, const char* host, int port, const Options& options)
{
    NetStream* stream = tls_stream_open(host, port, tls ? 1 : 0, options.timeout_ms);
    if (!stream)
        return fail();
    std::printf("connected\n");
    if (options.has_send &&
        tls_stream_send(stream, options.send.data(), options.send.size()) != 0) {
        tls_stream_close(stream);
        return fail();
    }
    std::string received;
    char buffer[4096];
    int n;
    while ((n = tls_stream_recv(stream, buffer, sizeof buffer)) > 0)
        received.append(buffer, (size_t)n);
    std::printf("received %zu\n%s\n", received.size(), received.c_str());
    tls_stream_close(stream);
    if (n < 0)
        return fail();
    std::printf("end\n");
    tls_shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    Options options;
    std::string command = argv[1];
    if (!read_options(argc, argv, 4, &options)) {
        if (net_last_error()[0])
            return fail();
        return usage();
    }
    if (command == "http")
        return run_http(argv[2], argv[3], options);
    if (command == "tls" || command == "tcp")
        return run_stream(command == "tls", argv[2], std::atoi(argv[3]), options);
    return usage();
}
