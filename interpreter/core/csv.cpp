// CSV record reader: one record from a text or a FILE, quoted fields (doubled quotes,
// separators and line breaks inside), a UTF-8 byte-order mark skipped at the start of a
// file. Writing a field is strbuf_append_csv_field's job, in text.cpp.
#include "core/csv.h"

#include <cstdlib>

#include "core/errors.h"

// A doubled capacity above this would be refused, so this many fields is the limit.
static constexpr size_t CSV_FIELDS_MAX = 8388608;

struct CsvSource {
    const char* text;  // used when file is NULL
    size_t pos;
    FILE* file;
};

static int csv_next(CsvSource* src)
{
    if (src->file)
        return std::fgetc(src->file);
    unsigned char c = (unsigned char)src->text[src->pos];
    if (!c)
        return EOF;
    src->pos++;
    return c;
}

static int csv_peek(CsvSource* src)
{
    if (!src->file)
        return src->text[src->pos] ? (unsigned char)src->text[src->pos] : EOF;
    int c = std::fgetc(src->file);
    if (c != EOF)
        std::ungetc(c, src->file);
    return c;
}

void fieldlist_push(StrList* list, StrBuf* field)
{
    if (list->items.size() >= CSV_FIELDS_MAX) {
        std::free(field->text);
        *field = StrBuf{};
        raise_runtime_error("Too many fields");
    }
    list->items.push_back(field->text ? field->text : mem_strdup(""));
    *field = StrBuf{};
}

static void skip_byte_order_mark(FILE* file)
{
    if (std::ftell(file) != 0)
        return;
    int first = std::fgetc(file);
    if (first == 0xEF && std::fgetc(file) == 0xBB && std::fgetc(file) == 0xBF)
        return;
    std::fseek(file, 0, SEEK_SET);
}

// The quoted part of a field, after its opening quote. False when the source ended inside.
static bool read_quoted_part(CsvSource* src, StrBuf* field)
{
    for (;;) {
        int c = csv_next(src);
        if (c == EOF)
            return false;
        if (c == '"') {
            if (csv_peek(src) != '"')
                return true;
            csv_next(src);
        }
        strbuf_append_char(field, (char)c);
    }
}

// A line break just read: true when it ends the record. In a text only a break at the
// very end does; one inside is kept (CR LF as one CR).
static bool line_break_ends_record(CsvSource* src, int c, StrBuf* field)
{
    if (c == '\r' && csv_peek(src) == '\n')
        csv_next(src);
    if (src->file || csv_peek(src) == EOF)
        return true;
    strbuf_append_char(field, (char)c);
    return false;
}

static int read_record(CsvSource* src, char separator, StrList* out)
{
    StrBuf field{};
    bool field_start = true;
    int count = 0;
    for (;;) {
        int c = csv_next(src);
        if (c == EOF)
            break;
        if (field_start && c == '"') {
            field_start = false;
            if (!read_quoted_part(src, &field))
                break;
            continue;
        }
        if (c == (unsigned char)separator) {
            fieldlist_push(out, &field);
            count++;
            field_start = true;
            continue;
        }
        if ((c == '\n' || c == '\r') && line_break_ends_record(src, c, &field))
            break;
        if (c != '\n' && c != '\r')
            strbuf_append_char(&field, (char)c);
        field_start = false;
    }
    fieldlist_push(out, &field);
    return count + 1;
}

int csv_parse_record(const char* text, FILE* file, char separator, StrList* out)
{
    CsvSource src{text ? text : "", 0, file};
    if (file) {
        skip_byte_order_mark(file);
        if (csv_peek(&src) == EOF)
            return 0;
    }
    return read_record(&src, separator, out);
}

char** csv_read_record_file(FILE* file, char separator, int32_t* count)
{
    StrList list;
    try {
        *count = csv_parse_record(nullptr, file, separator, &list);
    } catch (...) {
        for (char* item : list.items)
            std::free(item);
        throw;
    }
    if (*count == 0)
        return nullptr;
    char** fields = static_cast<char**>(mem_alloc(list.items.size() * sizeof(char*)));
    for (size_t i = 0; i < list.items.size(); i++)
        fields[i] = list.items[i];
    return fields;
}
