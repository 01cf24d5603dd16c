// URLs of the HTTP client: splitting an http:// or https:// URL into what a request needs,
// the host part of a URL or server text, and resolving a redirect's Location against the
// URL that was asked for.
#pragma once

#include <string>

struct HttpUrl {
    bool tls;
    std::string host;        // as written in the URL
    std::string host_lower;  // for matching registered headers
    int port;
    bool default_port;       // the scheme's own port (no ":port" in the Host header)
    std::string path;        // starts with '/', the fragment left out
};

// 0, or -1 with the error text (bad scheme, host or port; a path over 4094 bytes).
int http_url_split(const std::string& url, HttpUrl* out);
// The host of a URL or a server text, lower-cased, at most 255 bytes.
void http_url_host(const char* text, char out[256]);
// The URL a reference (a Location value) names, read against base as references are
// resolved in RFC 3986 section 5: absolute, scheme-relative, absolute-path and relative.
std::string http_url_resolve(const std::string& base, const std::string& reference);
