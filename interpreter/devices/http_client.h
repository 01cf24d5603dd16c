// The HTTP/1.1 client behind the NET module's HTTP built-ins: one request per fresh
// connection (TLS for https://), the headers a program registered, redirects, chunked and
// length-delimited answers. Failures return -1 with their text in g_net_error.
#pragma once

#include <cstddef>

// On success *out_body is a new heap buffer (free with std::free), NUL-terminated after
// *out_length bytes, and *out_status the final answer's status. body may be NULL (no
// Content headers are sent then); type NULL or "" means a form body.
int http_request(const char* method, const char* url, const char* body, const char* type,
                 int timeout_ms, char** out_body, size_t* out_length, int* out_status);
// HTTPHEADER with a server: stores "Name: value" for that server's host, or with an empty
// or NULL line removes that server's lines (every line when server is NULL or ""). 0 or -1.
int http_header_set(const char* line, const char* server);
// HTTPHEADER without a server: a line for the first host of each request, or "" to
// remove every line.
int http_header_clear(const char* line);
// 1 and the value when the last final answer's head has the header; else 0 and "".
int http_response_header(const char* name, char* out, size_t size);
