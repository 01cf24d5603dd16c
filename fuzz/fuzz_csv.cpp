// Fuzz target: the CSV record reader. The first byte is the separator, the rest the
// data, read once as the text of CSVREAD and once as a file record by record, as the
// database import reads it. Fields written back with the writer's quoting must read back
// as the same fields.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/csv.h"
#include "core/text.h"

static void free_fields(StrList& list)
{
    for (char* item : list.items)
        free(item);
    list.items.clear();
}

// A separator that quoting cannot set apart from the quotes or the record's end.
static bool separator_round_trips(char separator)
{
    return separator != '"' && separator != '\n' && separator != '\r' && separator != '\0';
}

static std::string joined(const StrList& fields, char separator)
{
    StrBuf line{};
    for (size_t i = 0; i < fields.items.size(); i++) {
        if (i > 0)
            strbuf_append_char(&line, separator);
        strbuf_append_csv_field(&line, fields.items[i], separator);
    }
    std::string text = line.text ? line.text : "";
    free(line.text);
    return text;
}

static void read_as_text(const std::string& data, char separator)
{
    StrList fields;
    int count = csv_parse_record(data.c_str(), nullptr, separator, &fields);
    if (count < 1 || static_cast<size_t>(count) != fields.items.size())
        abort();
    if (separator_round_trips(separator)) {
        std::string line = joined(fields, separator);
        StrList again;
        csv_parse_record(line.c_str(), nullptr, separator, &again);
        if (again.items.size() != fields.items.size())
            abort();
        for (size_t i = 0; i < fields.items.size(); i++)
            if (strcmp(again.items[i], fields.items[i]) != 0)
                abort();
        free_fields(again);
    }
    free_fields(fields);
}

static void read_as_file(const uint8_t* data, size_t size, char separator)
{
    if (size == 0)
        return;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        abort();
    // Every record takes at least one byte, so there can be no more records than bytes.
    for (size_t records = 0;; records++) {
        if (records > size)
            abort();
        int32_t count = 0;
        char** fields = csv_read_record_file(file, separator, &count);
        if (!fields)
            break;
        for (int32_t i = 0; i < count; i++)
            free(fields[i]);
        free(fields);
    }
    fclose(file);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    char separator = static_cast<char>(data[0]);
    read_as_text(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), separator);
    read_as_file(data + 1, size - 1, separator);
    return 0;
}
