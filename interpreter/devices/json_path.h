// The JSON path reader behind JSON$, JSONCOUNT, JSONKEY$ and JSONSPLIT: skipping a value,
// finding the value a path names ("a.b[2]", "list.0"), and the text of a value with its
// string escapes decoded. Positions are plain pointers into the NUL-terminated JSON text;
// nothing is parsed ahead and nothing is allocated but the texts handed back. Text that
// nests deeper than JSON_DEPTH_MAX containers counts as malformed, so a hostile answer
// cannot run the reader's recursion off the stack.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr int JSON_DEPTH_MAX = 512;

// The position just after the value at p (leading whitespace skipped), or NULL when it is
// malformed or missing. A ',' where a value should start is an empty value: p comes back.
const char* json_skip_value(const char* p);

enum JsonPathStatus {
    JSON_PATH_OK = 0,
    JSON_PATH_BAD_INDEX = 1,  // "[" without its "]"
};

// The value the path names (whitespace before it skipped), or NULL when it is not there.
// An empty path names the whole document. *status tells a malformed path apart.
const char* json_find_path(const char* json, const char* path, JsonPathStatus* status);

// The text of the value at p: a string's content unescaped, "" for null, a missing or
// malformed value, any other value's exact text.
std::string json_value_text(const char* p);

// The number of complete elements (or members) of the container at p; 0 when p is no
// container; a malformed container gives the count reached so far.
long json_count(const char* p);

// The n-th member name (from 0) of the object at p, unescaped; false when p is no object,
// n is out of range or the object is malformed before it.
bool json_key(const char* p, long n, std::string* out);

// The texts of the elements (of an object: the members' values) of the container at p, in
// order, at most limit of them; collection stops at the first malformed element. Empty
// when p is no container.
void json_split(const char* p, size_t limit, std::vector<std::string>* out);

// JSONSTR$: text as a JSON string literal, quotes included.
std::string json_quote(const char* text);
// URLENCODE$: unreserved bytes kept, every other byte as %XX.
std::string url_encode(const char* text);
