// URLs of the HTTP client: what a request takes from a URL and the messages for bad ones,
// the host part that scopes registered headers, and Location references resolved with the
// examples of RFC 3986 section 5.4.
#include <gtest/gtest.h>

#include <string>

#include "devices/http_url.h"
#include "devices/net_socket.h"

namespace {

TEST(HttpUrl, split_gives_scheme_host_port_and_path)
{
    struct Case {
        std::string url;
        bool tls;
        const char* host;
        const char* host_lower;
        int port;
        bool default_port;
        // The path carries the query, gains a leading slash when the URL has none, and loses the
        // fragment. nullptr marks the long case, where only success and the other fields are
        // checked.
        const char* path;
    } cases[] = {
        {"HTTPS://Example.COM/x", true, "Example.COM", "example.com", 443, true, "/x"},
        {"http://h:8080", false, "h", "h", 8080, false, "/"},
        {"http://h:80/p", false, "h", "h", 80, true, "/p"},
        {"https://h:80/p", true, "h", "h", 80, false, "/p"},
        {"https://h:443?q=1", true, "h", "h", 443, true, "/?q=1"},
        {"http://h?x=1", false, "h", "h", 80, true, "/?x=1"},
        {"http://h/a?b#frag", false, "h", "h", 80, true, "/a?b"},
        {"http://h#frag", false, "h", "h", 80, true, "/"},
        {"http://h:8080abc/p", false, "h", "h", 8080, false, "/p"},
        {"http://h/" + std::string(4093, 'p'), false, "h", "h", 80, true, nullptr},
    };
    for (const Case& c : cases) {
        HttpUrl url;
        // Ends the test on failure, because the fields below mean nothing after a failed split.
        ASSERT_EQ(http_url_split(c.url, &url), 0) << c.url;
        EXPECT_EQ(url.tls, c.tls) << c.url;
        EXPECT_EQ(url.host, c.host) << c.url;
        EXPECT_EQ(url.host_lower, c.host_lower) << c.url;
        EXPECT_EQ(url.port, c.port) << c.url;
        EXPECT_EQ(url.default_port, c.default_port) << c.url;
        if (c.path) {
            EXPECT_EQ(url.path, c.path) << c.url;
        }
    }
}

TEST(HttpUrl, bad_urls_are_named_in_their_message)
{
    // A host of 256 characters is one too many for the 256-byte buffers used with http_url_host
    // below, which hold 255 and a zero.
    std::string long_host = "http://" + std::string(256, 'h') + "/";
    // The port cases sit just outside the range 1 to 65535. The last case is one character longer
    // than the longest path accepted in the test above: 4093 characters after the slash pass, 4094
    // do not.
    struct Case {
        std::string url;
        std::string message;
    } cases[] = {
        {"ftp://h/", "URL must start with http:// or https://: ftp://h/"},
        {"h/x", "URL must start with http:// or https://: h/x"},
        {"http://", "Bad host in URL: http://"},
        {"http:///x", "Bad host in URL: http:///x"},
        {"https://?q", "Bad host in URL: https://?q"},
        {long_host, "Bad host in URL: " + long_host},
        {"http://h:0/", "Bad port in URL: http://h:0/"},
        {"http://h:65536/", "Bad port in URL: http://h:65536/"},
        {"http://h:x/", "Bad port in URL: http://h:x/"},
        {"http://h/" + std::string(4094, 'p'), "URL is too long"},
    };
    for (const Case& c : cases) {
        HttpUrl url;
        EXPECT_EQ(http_url_split(c.url, &url), -1) << c.url;
        // The expected text is cut to 299 characters before comparing. The longest one here, for
        // long_host, has 17 + 264 = 281, so the messages are compared whole.
        EXPECT_EQ(std::string(net_last_error()), c.message.substr(0, 299)) << c.url;
    }
}

TEST(HttpUrl, host_of_a_server_text_is_lower_case)
{
    // The scheme is optional in these texts. Port, path, query and the brackets of an IPv6 address
    // are dropped, even when the closing bracket is absent, and a text without a host gives an
    // empty string.
    struct Case {
        const char* text;
        const char* host;
    } cases[] = {
        {"https://API.Example.com:8443/x", "api.example.com"},
        {"Example.com/x", "example.com"},
        {"host?q", "host"},
        {"[::1]:80", "::1"},
        {"http://[fe80::1", "fe80::1"},
        {"http://", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[256];
        http_url_host(c.text, out);
        EXPECT_STREQ(out, c.host) << c.text;
    }
    char out[256];
    // A host that does not fit is cut, not refused: 300 letters become 255 and the zero byte fills
    // the buffer.
    http_url_host(("http://" + std::string(300, 'A')).c_str(), out);
    EXPECT_EQ(std::string(out), std::string(255, 'a'));
}

TEST(HttpUrl, references_resolve_as_the_rfc_examples_do)
{
    // A relative path replaces what follows the last slash of the base: "../g" is joined to /b/c/
    // and the dots then remove c, giving /b/g. Surplus ".." stop at the root, and dots in a query
    // or fragment stay.
    const std::string base = "http://a/b/c/d;p?q";
    struct Case {
        const char* reference;
        const char* target;
    } cases[] = {
        // normal examples
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // abnormal examples
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(http_url_resolve(base, c.reference), c.target) << c.reference;
}

TEST(HttpUrl, references_against_request_urls_without_a_path)
{
    // A base without a path still needs a slash between host and reference, or the result would
    // name the host "h:8080next".
    EXPECT_EQ(http_url_resolve("http://h:8080", "next"), "http://h:8080/next");
    // The query of the base is dropped before joining, otherwise "next" would end up inside it.
    EXPECT_EQ(http_url_resolve("http://h?x=1", "next"), "http://h/next");
    EXPECT_EQ(http_url_resolve("https://h/a/b", "//other:1/x"), "https://other:1/x");
    // A reference with its own scheme ignores the base, yet its dot segments are still removed and
    // its letters keep their case.
    EXPECT_EQ(http_url_resolve("https://h/a/b", "HTTP://Up/x/../y"), "HTTP://Up/y");
}

}  // namespace
