// Fuzz target: the JSON path reader. The input is a path, a line feed and a JSON text (no
// line feed: the whole input is the text and the path is empty). Besides not crashing,
// the readers must agree: JSONCOUNT counts what JSONSPLIT collects, every counted member
// of an object has a key, a skipped value ends inside the text, and any text JSONSTR$
// writes reads back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/json_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    input = input.substr(0, std::strlen(input.c_str()));
    size_t line = input.find('\n');
    std::string path = line == std::string::npos ? "" : input.substr(0, line);
    std::string json = line == std::string::npos ? input : input.substr(line + 1);

    const char* end = json_skip_value(json.c_str());
    if (end && (end < json.c_str() || end > json.c_str() + json.size()))
        abort();

    JsonPathStatus status;
    const char* p = json_find_path(json.c_str(), path.c_str(), &status);
    if (p && (p < json.c_str() || p > json.c_str() + json.size()))
        abort();
    json_value_text(p);
    long count = json_count(p);
    std::vector<std::string> parts;
    json_split(p, (size_t)-1, &parts);
    if ((size_t)count != parts.size())
        abort();
    if (p && *p == '{') {
        std::string key;
        for (long i = 0; i < count; i++)
            if (!json_key(p, i, &key))
                abort();
    }

    if (json_value_text(json_quote(json.c_str()).c_str()) != json)
        abort();
    return 0;
}
