// URL handling for the HTTP client: the request's scheme, host, port and path, the host
// part used to scope registered headers, and reference resolution with dot-segment
// removal for Location values.
#include "devices/http_url.h"

#include <cstdlib>
#include <cstring>

#include "devices/net_socket.h"

// Splits, normalizes and resolves URLs as plain text, without opening connections. http_url_split
// turns an absolute URL into what a request needs, and http_url_host cuts a lower-cased host out
// of looser text, so both can be compared. For a redirect, http_url_resolve splits base and
// reference into UrlParts, picks each part from one or the other, cleans the path and joins them
// again. Its result is text that goes through http_url_split next, which is where an unsupported
// scheme is refused.
static constexpr size_t HOST_MAX = 255;
// Limits path and query together, before a missing leading '/' is added.
static constexpr size_t PATH_MAX_BYTES = 4094;

static int lower_ascii(unsigned char c)
{
    // Touches A to Z only and does not depend on the locale; bytes of 128 and above pass
    // unchanged.
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

static std::string lower_text(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower)
        c = (char)lower_ascii((unsigned char)c);
    return lower;
}

static bool starts_without_case(const std::string& text, const char* prefix)
{
    size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    // Only the text is lowered, so the prefix must be given in lower case.
    for (size_t i = 0; i < n; i++)
        if (lower_ascii((unsigned char)text[i]) != (unsigned char)prefix[i])
            return false;
    return true;
}

int http_url_split(const std::string& url, HttpUrl* out)
{
    size_t at;
    if (starts_without_case(url, "https://")) {
        out->tls = true;
        out->port = 443;
        at = 8;
    } else if (starts_without_case(url, "http://")) {
        out->tls = false;
        out->port = 80;
        at = 7;
    } else {
        net_set_error("URL must start with http:// or https://: %s", url.c_str());
        return -1;
    }
    out->default_port = true;
    size_t host_end = url.find_first_of(":/?#", at);
    if (host_end == std::string::npos)
        host_end = url.size();
    if (host_end == at || host_end - at > HOST_MAX) {
        net_set_error("Bad host in URL: %s", url.c_str());
        return -1;
    }
    out->host = url.substr(at, host_end - at);
    out->host_lower = lower_text(out->host);
    size_t path_at = host_end;
    if (host_end < url.size() && url[host_end] == ':') {
        // atoi stops at the '/' after the digits. A ':' with no number reads as 0 and fails the
        // range test.
        int port = std::atoi(url.c_str() + host_end + 1);
        if (port < 1 || port > 65535) {
            net_set_error("Bad port in URL: %s", url.c_str());
            return -1;
        }
        // Compared before port is overwritten, while it still holds the scheme's default. An
        // explicit :443 on https therefore still counts as default.
        out->default_port = port == out->port;
        out->port = port;
        path_at = url.find_first_of("/?#", host_end);
        if (path_at == std::string::npos)
            path_at = url.size();
    }
    // The fragment belongs to the reader of the page; it is never sent.
    size_t path_end = url.find('#', path_at);
    std::string path = url.substr(path_at, path_end == std::string::npos ? std::string::npos
                                                                          : path_end - path_at);
    if (path.size() > PATH_MAX_BYTES) {
        net_set_error("URL is too long");
        return -1;
    }
    if (path.empty() || path[0] == '?')
        path.insert(0, "/");
    out->path = path;
    return 0;
}

void http_url_host(const char* text, char out[256])
{
    const char* scheme_end = std::strstr(text, "://");
    const char* at = scheme_end ? scheme_end + 3 : text;
    const char* end;
    if (*at == '[') {
        at++;
        end = std::strchr(at, ']');
        if (!end)
            end = at + std::strlen(at);
    } else {
        end = at + std::strcspn(at, "/:?");
    }
    size_t n = (size_t)(end - at);
    // Longer names are cut to 255 bytes, which leaves the last of the 256 for the NUL.
    if (n > HOST_MAX)
        n = HOST_MAX;
    for (size_t i = 0; i < n; i++)
        out[i] = (char)lower_ascii((unsigned char)at[i]);
    out[n] = '\0';
}

// ---- Reference resolution

struct UrlParts {
    // The flags tell an empty part from an absent one: "/a?" has an empty query, and join_parts
    // writes its '?' back.
    bool has_scheme = false, has_authority = false, has_query = false, has_fragment = false;
    std::string scheme, authority, path, query, fragment;
};

static bool scheme_byte(char c, bool first)
{
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first)
        return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

static UrlParts split_reference(const std::string& text)
{
    UrlParts parts;
    size_t at = 0;
    size_t colon = text.find(':');
    // The colon ends a scheme only if it comes before any '/', '?' or '#', so "a/b:c" is a path.
    // When none of these occur the search gives npos, the largest value, and the comparison still
    // holds.
    if (colon != std::string::npos && colon > 0 && colon < text.find_first_of("/?#")) {
        bool valid = true;
        for (size_t i = 0; i < colon && valid; i++)
            valid = scheme_byte(text[i], i == 0);
        if (valid) {
            parts.has_scheme = true;
            parts.scheme = text.substr(0, colon);
            at = colon + 1;
        }
    }
    // At most the text's length even after a trailing colon, so compare cannot throw.
    if (text.compare(at, 2, "//") == 0) {
        size_t end = text.find_first_of("/?#", at + 2);
        if (end == std::string::npos)
            end = text.size();
        parts.has_authority = true;
        parts.authority = text.substr(at + 2, end - at - 2);
        at = end;
    }
    // From here each part ends where the next begins, and a '?' after the '#' belongs to the
    // fragment.
    size_t path_end = text.find_first_of("?#", at);
    if (path_end == std::string::npos)
        path_end = text.size();
    parts.path = text.substr(at, path_end - at);
    at = path_end;
    if (at < text.size() && text[at] == '?') {
        size_t end = text.find('#', at);
        if (end == std::string::npos)
            end = text.size();
        parts.has_query = true;
        parts.query = text.substr(at + 1, end - at - 1);
        at = end;
    }
    if (at < text.size() && text[at] == '#') {
        parts.has_fragment = true;
        parts.fragment = text.substr(at + 1);
    }
    return parts;
}

// Drops the last segment of output and the '/' before it.
static void drop_last_segment(std::string* output)
{
    // "/a/b" becomes "/a"; text without a slash becomes empty, and an empty output stays empty.
    size_t slash = output->rfind('/');
    output->erase(slash == std::string::npos ? 0 : slash);
}

static std::string remove_dot_segments(std::string input)
{
    std::string output;
    // Each round shortens input, so the loop ends. For "/a/b/../c" the output grows to "/a/b",
    // "/../c" cuts it to "/a" and leaves "/c", and the result is "/a/c".
    while (!input.empty()) {
        if (input.compare(0, 3, "../") == 0) {
            input.erase(0, 3);
        } else if (input.compare(0, 2, "./") == 0) {
            input.erase(0, 2);
        } else if (input.compare(0, 3, "/./") == 0) {
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.compare(0, 4, "/../") == 0) {
            // Erases three of the four bytes, because the last '/' begins the next segment.
            // Surplus ".." at the top simply vanish, as output is already empty.
            input.erase(0, 3);
            drop_last_segment(&output);
        } else if (input == "/..") {
            input = "/";
            drop_last_segment(&output);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            // The search skips a leading '/', which is moved along with its segment. Starting at 0
            // would find that slash, move nothing and loop for ever.
            size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            if (next == std::string::npos)
                next = input.size();
            output += input.substr(0, next);
            input.erase(0, next);
        }
    }
    return output;
}

static std::string merge_paths(const UrlParts& base, const std::string& reference_path)
{
    if (base.has_authority && base.path.empty())
        return "/" + reference_path;
    size_t slash = base.path.rfind('/');
    if (slash == std::string::npos)
        return reference_path;
    // Keeps the base up to and including its last slash: "/a/b" with "c" gives "/a/c".
    return base.path.substr(0, slash + 1) + reference_path;
}

static std::string join_parts(const UrlParts& parts)
{
    // Reverses split_reference, putting back the separators it removed.
    std::string url;
    if (parts.has_scheme)
        url += parts.scheme + ":";
    if (parts.has_authority)
        url += "//" + parts.authority;
    url += parts.path;
    if (parts.has_query)
        url += "?" + parts.query;
    if (parts.has_fragment)
        url += "#" + parts.fragment;
    return url;
}

std::string http_url_resolve(const std::string& base_text, const std::string& reference)
{
    UrlParts base = split_reference(base_text), ref = split_reference(reference), target;
    // A reference with its own scheme is already absolute, so nothing is taken from the base.
    if (ref.has_scheme) {
        target = ref;
        target.path = remove_dot_segments(ref.path);
        return join_parts(target);
    }
    target.has_scheme = base.has_scheme;
    target.scheme = base.scheme;
    // The fragment comes from the reference alone; the base's is dropped in every case.
    target.has_fragment = ref.has_fragment;
    target.fragment = ref.fragment;
    // A reference such as "//other/x" keeps only the base's scheme, so https stays https on the
    // new host.
    if (ref.has_authority) {
        target.has_authority = true;
        target.authority = ref.authority;
        target.path = remove_dot_segments(ref.path);
        target.has_query = ref.has_query;
        target.query = ref.query;
        return join_parts(target);
    }
    target.has_authority = base.has_authority;
    target.authority = base.authority;
    // An empty path stays on the same page: "?y=2" replaces the query, while "#f" or an empty
    // reference keeps the base's.
    if (ref.path.empty()) {
        target.path = base.path;
        target.has_query = ref.has_query || base.has_query;
        target.query = ref.has_query ? ref.query : base.query;
    } else {
        // A path from the root replaces the base's path; a relative one is merged first, so that
        // its ".." can climb out of the base's directories.
        target.path = ref.path[0] == '/' ? remove_dot_segments(ref.path)
                                         : remove_dot_segments(merge_paths(base, ref.path));
        target.has_query = ref.has_query;
        target.query = ref.query;
    }
    return join_parts(target);
}
