// The JSON path reader: values are skipped, never built, so a lookup in a large answer costs
// one pass up to the value it names. Containers are walked member by member with the depth
// counted, and past JSON_DEPTH_MAX levels the text is malformed. Also the two text encoders
// of the NET module, JSONSTR$ and URLENCODE$.
#include "devices/json_path.h"

#include <cstring>

static bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

static const char* skip_blanks(const char* p)
{
    while (is_blank(*p))
        p++;
    return p;
}

static bool ends_word(char c)
{
    return c == '\0' || c == ',' || c == ']' || c == '}' || is_blank(c);
}

// p at the opening quote; the position after the closing one. A backslash takes the next
// byte whatever it is.
static const char* skip_string(const char* p)
{
    for (p++;; p++) {
        char c = *p;
        if (c == '"')
            return p + 1;
        if (c == '\0')
            return nullptr;
        if (c == '\\' && *++p == '\0')
            return nullptr;
    }
}

// Walking a container one member or element at a time. walk_next leaves p at the value it
// reports; the caller looks at it and then skips it with walk_skip.
struct JsonWalk {
    const char* p;
    char closer;
    bool object;
    bool started;
    int depth;  // containers around the values of this one
};

static const char* skip_value_at(const char* p, int depth);

static bool walk_begin(JsonWalk* w, const char* p, int depth)
{
    if (*p != '{' && *p != '[')
        return false;
    w->object = *p == '{';
    w->closer = w->object ? '}' : ']';
    w->p = p + 1;
    w->started = false;
    w->depth = depth + 1;
    return true;
}

// 1 with the next value (and for an object its key, at the opening quote), 0 at the closer,
// -1 when malformed.
static int walk_next(JsonWalk* w, const char** key, const char** value)
{
    const char* p = skip_blanks(w->p);
    if (!w->started) {
        w->started = true;
        if (*p == w->closer)
            return 0;
    } else if (*p == ',') {
        p = skip_blanks(p + 1);
    } else {
        return *p == w->closer ? 0 : -1;
    }
    if (w->object) {
        if (*p != '"')
            return -1;
        *key = p;
        p = skip_string(p);
        if (!p)
            return -1;
        p = skip_blanks(p);
        if (*p != ':')
            return -1;
        p++;
    }
    *value = w->p = skip_blanks(p);
    return 1;
}

static bool walk_skip(JsonWalk* w)
{
    w->p = skip_value_at(w->p, w->depth);
    return w->p != nullptr;
}

static const char* skip_container(const char* p, int depth)
{
    if (depth >= JSON_DEPTH_MAX)
        return nullptr;
    JsonWalk w;
    walk_begin(&w, p, depth);
    const char* key;
    const char* value;
    int step;
    while ((step = walk_next(&w, &key, &value)) == 1) {
        if (!walk_skip(&w))
            return nullptr;
    }
    return step == 0 ? skip_blanks(w.p) + 1 : nullptr;
}

static const char* skip_value_at(const char* p, int depth)
{
    p = skip_blanks(p);
    switch (*p) {
    case '\0':
        return nullptr;
    case '"':
        return skip_string(p);
    case '{':
    case '[':
        return skip_container(p, depth);
    case ',':
        return p;
    default:
        while (!ends_word(*p))
            p++;
        return p;
    }
}

const char* json_skip_value(const char* p)
{
    return skip_value_at(p, 0);
}

// ---- Paths -------------------------------------------------------------------------

struct PathStep {
    const char* name;
    size_t name_length;
    bool bracket;   // written as [n]
    bool is_index;  // [n], or a name of digits only
    long index;
};

// Index values past this are never found; the cap keeps the arithmetic in range.
static const long INDEX_CAP = 1000000000L;

static bool digits_to_index(const char* p, size_t n, long* out)
{
    if (n == 0)
        return false;
    long value = 0;
    for (size_t i = 0; i < n; i++) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        if (value < INDEX_CAP)
            value = value * 10 + (p[i] - '0');
    }
    *out = value;
    return true;
}

static const char* member_by_name(const char* p, const PathStep& step)
{
    JsonWalk w;
    walk_begin(&w, p, 0);
    const char* key;
    const char* value;
    while (walk_next(&w, &key, &value) == 1) {
        const char* end = skip_string(key);
        size_t length = (size_t)(end - key) - 2;
        if (length == step.name_length && std::memcmp(key + 1, step.name, length) == 0)
            return value;
        if (!walk_skip(&w))
            return nullptr;
    }
    return nullptr;
}

static const char* member_by_position(const char* p, long index)
{
    JsonWalk w;
    walk_begin(&w, p, 0);
    const char* key;
    const char* value;
    for (long i = 0; walk_next(&w, &key, &value) == 1; i++) {
        if (i == index)
            return value;
        if (!walk_skip(&w))
            return nullptr;
    }
    return nullptr;
}

static const char* apply_step(const char* p, const PathStep& step)
{
    if (*p == '{') {
        if (step.bracket)
            return member_by_position(p, step.index);
        return step.name_length > 0 ? member_by_name(p, step) : nullptr;
    }
    if (*p == '[' && step.is_index)
        return member_by_position(p, step.index);
    return nullptr;
}

// Reads one segment at *s; false when a '[' has no ']'.
static bool read_step(const char** s, PathStep* step)
{
    const char* at = *s;
    *step = PathStep{};
    if (*at == '[') {
        const char* close = std::strchr(at + 1, ']');
        if (!close)
            return false;
        step->bracket = true;
        // A bracket that holds no number names nothing.
        step->is_index = digits_to_index(at + 1, (size_t)(close - at - 1), &step->index);
        step->index = step->is_index ? step->index : -1;
        *s = close + 1;
        return true;
    }
    if (*at == '.')
        at++;
    const char* start = at;
    while (*at && *at != '.' && *at != '[')
        at++;
    step->name = start;
    step->name_length = (size_t)(at - start);
    step->is_index = digits_to_index(start, step->name_length, &step->index);
    *s = at;
    return true;
}

const char* json_find_path(const char* json, const char* path, JsonPathStatus* status)
{
    *status = JSON_PATH_OK;
    const char* p = skip_blanks(json);
    // The whole path is read even after a miss, so that a bad index is always reported.
    for (const char* s = path; *s;) {
        PathStep step;
        if (!read_step(&s, &step)) {
            *status = JSON_PATH_BAD_INDEX;
            return nullptr;
        }
        if (p)
            p = apply_step(p, step);
        if (p)
            p = skip_blanks(p);
    }
    return p;
}

// ---- Texts of values ---------------------------------------------------------------

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

static long hex4(const char* p)
{
    long value = 0;
    for (int i = 0; i < 4; i++) {
        int d = hex_digit(p[i]);
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

static void append_utf8(std::string* out, unsigned long cp)
{
    if (cp < 0x80) {
        *out += (char)cp;
    } else if (cp < 0x800) {
        *out += (char)(0xC0 | (cp >> 6));
        *out += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out += (char)(0xE0 | (cp >> 12));
        *out += (char)(0x80 | ((cp >> 6) & 0x3F));
        *out += (char)(0x80 | (cp & 0x3F));
    } else {
        *out += (char)(0xF0 | (cp >> 18));
        *out += (char)(0x80 | ((cp >> 12) & 0x3F));
        *out += (char)(0x80 | ((cp >> 6) & 0x3F));
        *out += (char)(0x80 | (cp & 0x3F));
    }
}

// p just after "\u"; appends the character and returns the position after its escape(s).
static const char* unescape_u(const char* p, std::string* out)
{
    long cp = hex4(p);
    if (cp < 0) {
        *out += 'u';
        return p;
    }
    p += 4;
    if (cp >= 0xD800 && cp <= 0xDBFF && p[0] == '\\' && p[1] == 'u') {
        long low = hex4(p + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            p += 6;
        }
    }
    if (cp != 0)
        append_utf8(out, (unsigned long)cp);
    return p;
}

// The content of a string whose quotes are at open and close - 1.
static std::string unescape(const char* open, const char* close)
{
    std::string out;
    const char* p = open + 1;
    const char* stop = close - 1;
    out.reserve((size_t)(stop - p));
    while (p < stop) {
        const char* plain = p;
        while (p < stop && *p != '\\')
            p++;
        out.append(plain, (size_t)(p - plain));
        if (p >= stop)
            break;
        char e = p[1];
        p += 2;
        switch (e) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': p = unescape_u(p, &out); break;
        default: out += e; break;
        }
    }
    return out;
}

// The text of the value from start to end (end from skipping it; NULL when malformed).
static std::string span_text(const char* start, const char* end)
{
    if (!end)
        return std::string();
    if (*start == '"')
        return unescape(start, end);
    size_t n = (size_t)(end - start);
    if (n == 4 && std::memcmp(start, "null", 4) == 0)
        return std::string();
    return std::string(start, n);
}

std::string json_value_text(const char* p)
{
    if (!p)
        return std::string();
    p = skip_blanks(p);
    if (!*p)
        return std::string();
    return span_text(p, json_skip_value(p));
}

long json_count(const char* p)
{
    JsonWalk w;
    if (!p || !walk_begin(&w, p, 0))
        return 0;
    const char* key;
    const char* value;
    long count = 0;
    while (walk_next(&w, &key, &value) == 1 && walk_skip(&w))
        count++;
    return count;
}

bool json_key(const char* p, long n, std::string* out)
{
    JsonWalk w;
    if (!p || n < 0 || *p != '{' || !walk_begin(&w, p, 0))
        return false;
    const char* key;
    const char* value;
    for (long i = 0; walk_next(&w, &key, &value) == 1; i++) {
        if (i == n) {
            *out = unescape(key, skip_string(key));
            return true;
        }
        if (!walk_skip(&w))
            return false;
    }
    return false;
}

void json_split(const char* p, size_t limit, std::vector<std::string>* out)
{
    out->clear();
    JsonWalk w;
    if (!p || !walk_begin(&w, p, 0))
        return;
    const char* key;
    const char* value;
    while (out->size() < limit && walk_next(&w, &key, &value) == 1) {
        if (!walk_skip(&w))
            return;
        out->push_back(span_text(value, w.p));
    }
}

// ---- Encoders ----------------------------------------------------------------------

static const char HEX_LOWER[] = "0123456789abcdef";
static const char HEX_UPPER[] = "0123456789ABCDEF";

std::string json_quote(const char* text)
{
    std::string out = "\"";
    for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
        unsigned char c = *p;
        const char* escape = nullptr;
        switch (c) {
        case '\b': escape = "\\b"; break;
        case '\t': escape = "\\t"; break;
        case '\n': escape = "\\n"; break;
        case '\f': escape = "\\f"; break;
        case '\r': escape = "\\r"; break;
        case '"': escape = "\\\""; break;
        case '\\': escape = "\\\\"; break;
        default: break;
        }
        if (escape) {
            out += escape;
        } else if (c < 32 || c == 127) {
            out += "\\u00";
            out += HEX_LOWER[c >> 4];
            out += HEX_LOWER[c & 15];
        } else {
            out += (char)c;
        }
    }
    out += '"';
    return out;
}

static bool is_unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_' || c == '~';
}

std::string url_encode(const char* text)
{
    std::string out;
    for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
        if (is_unreserved(*p)) {
            out += (char)*p;
        } else {
            out += '%';
            out += HEX_UPPER[*p >> 4];
            out += HEX_UPPER[*p & 15];
        }
    }
    return out;
}
