// The CSV record reader on texts and on files: quoted parts, doubled quotes, separators
// and line breaks inside fields, the byte-order mark, end of file and the record count.
// Each row of a table is one record and the fields it must give.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/csv.h"

namespace {

// Runs the CSV reader over tables of input and expected fields. parse_text hands csv_parse_record
// a string, while parse_file writes a scratch file and calls it until it returns 0. The reader
// appends heap strings to a StrList; take_fields copies them into std::string, frees them and
// empties the list, so the comparisons work on plain values. The last tests call
// csv_read_record_file and fieldlist_push directly and show who owns the memory afterwards.
struct CsvCase {
    const char* what;
    std::string input;
    char separator;
    std::vector<std::string> fields;
};

std::vector<std::string> take_fields(StrList* list)
{
    std::vector<std::string> fields;
    for (char* item : list->items) {
        // The copy must be made before the free, and it needs a non-null item, so an empty field
        // has to arrive as an empty string.
        fields.emplace_back(item);
        std::free(item);
    }
    // The pointers are stale by now; emptying the list keeps them from being used or freed again.
    list->items.clear();
    return fields;
}

std::vector<std::string> parse_text(const std::string& text, char separator, int* count)
{
    StrList list;
    *count = csv_parse_record(text.c_str(), nullptr, separator, &list);
    return take_fields(&list);
}

// A file of this test's own in the working folder: ctest runs tests side by side, and
// tmpfile() wants a writable root folder on Windows.
std::string scratch_path()
{
    // The path depends only on the running test, so opening and removing meet the same file, and
    // the cases of one test use it one after the other.
    return std::string("csv_test_") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".tmp";
}

FILE* file_holding(const std::string& bytes)
{
    // Binary mode keeps CR and LF as given, which the line-end cases depend on; "w+" also empties
    // a file left from before and allows reading back.
    FILE* file = std::fopen(scratch_path().c_str(), "w+b");
    EXPECT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    return file;
}

// Every record a file holds, in order, until the reader reports none left.
std::vector<std::vector<std::string>> parse_file(const std::string& bytes, char separator)
{
    FILE* file = file_holding(bytes);
    std::vector<std::vector<std::string>> records;
    for (;;) {
        // A new list for each record, because the reader appends to what the list holds.
        StrList list;
        int count = csv_parse_record(nullptr, file, separator, &list);
        // Only 0 means the end. An empty line gives 1 with one empty field, so it does not stop
        // the loop.
        if (count == 0) {
            EXPECT_TRUE(list.items.empty());
            break;
        }
        EXPECT_EQ(count, static_cast<int>(list.items.size()));
        records.push_back(take_fields(&list));
    }
    // Closed before the removal, since Windows does not normally delete an open file.
    std::fclose(file);
    std::remove(scratch_path().c_str());
    return records;
}

// A text is one record as a whole: a line break inside it stays in the field, and only a final one
// is dropped. A quote opens a quoted part only as the first byte of a field, so a blank before it
// makes the comma in "a,b" split the field. The byte-order mark is written as a separate literal
// because the a after it is a hex digit.
const CsvCase TEXT_CASES[] = {
    {"plain fields", "a,b,c", ',', {"a", "b", "c"}},
    {"empty text is one empty field", "", ',', {""}},
    {"trailing separator gives an empty last field", "a,", ',', {"a", ""}},
    {"only separators", ",,", ',', {"", "", ""}},
    {"quoted separator", "\"a,b\",c", ',', {"a,b", "c"}},
    {"doubled quotes", "\"say \"\"hi\"\"\"", ',', {"say \"hi\""}},
    {"quote inside a field is ordinary", "mid\"dle,x", ',', {"mid\"dle", "x"}},
    {"blank before a quote keeps it ordinary", " \"a,b\"", ',', {" \"a", "b\""}},
    {"bytes after the closing quote are kept", "\"ab\"cd,e", ',', {"abcd", "e"}},
    {"unclosed quote runs to the end", "\"a,b", ',', {"a,b"}},
    {"LF inside a text is kept", "one\ntwo", ',', {"one\ntwo"}},
    {"CR LF inside a text becomes one CR", "one\r\ntwo", ',', {"one\rtwo"}},
    {"lone CR inside a text is kept", "one\rtwo", ',', {"one\rtwo"}},
    {"final LF ends the record", "a,b\n", ',', {"a", "b"}},
    {"final CR LF ends the record", "a,b\r\n", ',', {"a", "b"}},
    {"line break inside quotes is kept", "\"x\r\ny\",z", ',', {"x\r\ny", "z"}},
    {"other separator", "a;b,c", ';', {"a", "b,c"}},
    {"tab separator", "a\tb", '\t', {"a", "b"}},
    {"no byte-order mark in a text", "\xEF\xBB\xBF" "a", ',', {"\xEF\xBB\xBF" "a"}},
    {"quote as separator", "a\"b", '"', {"a", "b"}},
    {"quote as separator still opens a quoted start", "\"a,b\"\"c", '"', {"a,b\"c"}},
};

TEST(CsvParseRecord, text_records_give_their_fields)
{
    for (const CsvCase& c : TEXT_CASES) {
        int count = 0;
        std::vector<std::string> fields = parse_text(c.input, c.separator, &count);
        EXPECT_EQ(fields, c.fields) << c.what;
        EXPECT_EQ(count, static_cast<int>(c.fields.size())) << c.what;
    }
}

TEST(CsvParseRecord, fields_are_appended_after_what_the_list_holds)
{
    StrList list;
    csv_parse_record("a,b", nullptr, ',', &list);
    int count = csv_parse_record("c", nullptr, ',', &list);
    // The count is what this call added, not the three fields the list now holds.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(take_fields(&list), (std::vector<std::string>{"a", "b", "c"}));
}

struct CsvFileCase {
    const char* what;
    std::string bytes;
    std::vector<std::vector<std::string>> records;
};

// In a file, a line end outside quotes ends the record, and that includes a lone CR, which a text
// would keep. "a\n\nb\n" gives three records: the empty line counts, but nothing follows the last
// LF.
const CsvFileCase FILE_CASES[] = {
    {"empty file has no record", "", {}},
    {"LF ends a record", "a,b\nc\n", {{"a", "b"}, {"c"}}},
    {"CR and CR LF end a record", "a\rb\r\nc", {{"a"}, {"b"}, {"c"}}},
    {"empty line is one empty field", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
    {"quoted line feed keeps the record whole", "\"one\ntwo\",x\ny\n",
     {{"one\ntwo", "x"}, {"y"}}},
    {"quoted CR LF is kept as it is", "\"a\r\nb\"\n", {{"a\r\nb"}}},
    {"end of file inside quotes ends the record", "\"open,\nrest", {{"open,\nrest"}}},
    {"byte-order mark is skipped", "\xEF\xBB\xBF" "a,b\n", {{"a", "b"}}},
    {"EF without the rest of a mark is kept", "\xEF" "ab\n", {{"\xEF" "ab"}}},
    {"trailing separator before the line end", "a,\n", {{"a", ""}}},
    {"doubled quotes across lines", "\"x\"\"\ny\"\n", {{"x\"\ny"}}},
};

TEST(CsvParseRecord, file_records_follow_line_ends_outside_quotes)
{
    for (const CsvFileCase& c : FILE_CASES)
        EXPECT_EQ(parse_file(c.bytes, ','), c.records) << c.what;
}

TEST(CsvReadRecordFile, gives_heap_fields_then_null_at_the_end)
{
    FILE* file = file_holding("a,\"b,c\"\n");
    // Starts at a value no call returns, so the 2 and the later 0 must have been written by the
    // reader.
    int32_t count = -1;
    char** fields = csv_read_record_file(file, ',', &count);
    ASSERT_NE(fields, nullptr);
    // ASSERT, because the lines below index both fields.
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(fields[0], "a");
    EXPECT_STREQ(fields[1], "b,c");
    // The caller owns the strings as well as the array, and the strings go first because the array
    // holds their addresses.
    for (int32_t i = 0; i < count; i++)
        std::free(fields[i]);
    std::free(fields);
    EXPECT_EQ(csv_read_record_file(file, ',', &count), nullptr);
    EXPECT_EQ(count, 0);
    std::fclose(file);
    std::remove(scratch_path().c_str());
}

TEST(FieldlistPush, moves_the_text_and_empties_the_buffer)
{
    StrList list;
    StrBuf field{};
    // Pushing a buffer that was never filled must still add a field, the empty string.
    fieldlist_push(&list, &field);
    // The buffer can be filled again right after a push, without a new setup.
    strbuf_append(&field, "x");
    fieldlist_push(&list, &field);
    // The list has taken over the text, so the test has nothing left to free in the buffer.
    EXPECT_EQ(field.text, nullptr);
    EXPECT_EQ(field.length, 0u);
    EXPECT_EQ(take_fields(&list), (std::vector<std::string>{"", "x"}));
}

}  // namespace
