// The JSON path reader against tables of documents and paths: nesting, indexes written
// both ways, raw key matching, string escapes with surrogate pairs, numbers kept as written,
// malformed and too deeply nested texts (which must fail as malformed, never crash), and
// the two encoders JSONSTR$ and URLENCODE$.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/json_path.h"

namespace {

// found is separate from text because an empty text can also belong to a value that exists: "[1]"
// in "[1,,3]" is found and reads as "".
struct PathCase {
    const char* json;
    const char* path;
    bool found;
    std::string text;
};

const char NESTED[] = "{\"a\":{\"b\":[10,20,30]},"
                      "\"list\":[{\"id\":1},{\"id\":2,\"tags\":[\"x\",\"y\"]}],"
                      " \"e\\u00e9\": 5, \"d.t\": 1, \"7\": \"seven\", \"o\": {}}";

TEST(JsonPath, FindsValuesByNamesAndIndexes)
{
    // A dot always splits the path, so "d.t" looks for d and misses the key that contains a dot.
    // Of two equal keys the first wins. The twenty-digit index is larger than 64 bits can hold and
    // has to miss, not wrap round to a real element. An empty slot between commas still takes a
    // position, which is why "[2]" in "[1,,3]" gives 3.
    const std::vector<PathCase> cases = {
        {NESTED, "a.b[1]", true, "20"},
        {NESTED, "a.b.1", true, "20"},
        {NESTED, "a.b[2]", true, "30"},
        {NESTED, "a.b[3]", false, ""},
        {NESTED, "a.c", false, ""},
        {NESTED, "a.b", true, "[10,20,30]"},
        {NESTED, "list[1].tags[0]", true, "x"},
        {NESTED, "list.1.tags.1", true, "y"},
        {NESTED, "list[1].id", true, "2"},
        // "[n]" on an object takes the n-th member; a name of digits matches a key.
        {NESTED, "[0].b[0]", true, "10"},
        {NESTED, "7", true, "seven"},
        {NESTED, "[4]", true, "seven"},
        {NESTED, "[5]", true, "{}"},
        {NESTED, "d.t", false, ""},
        // Keys compare as the raw bytes between their quotes.
        {NESTED, "e\\u00e9", true, "5"},
        {NESTED, "e\xc3\xa9", false, ""},
        {NESTED, "o", true, "{}"},
        {NESTED, "a..b", false, ""},
        {NESTED, "a.", false, ""},
        {NESTED, "a.b[x]", false, ""},
        {NESTED, "a.b.x", false, ""},
        {NESTED, "a.b[99999999999999999999]", false, ""},
        {"  [1, [2, 3]]  ", "", true, "[1, [2, 3]]"},
        {"  [1, [2, 3]]", "[1][1]", true, "3"},
        {"[[]]", "[0][0]", false, ""},
        {"{}", "[0]", false, ""},
        {"5", "a", false, ""},
        {"{\"a\" : \n 1 }", "a", true, "1"},
        {"{\"a\":1,\"a\":2}", "a", true, "1"},
        {"[1,,3]", "[1]", true, ""},
        {"[1,,3]", "[2]", true, "3"},
    };
    for (const PathCase& c : cases) {
        JsonPathStatus status;
        const char* p = json_find_path(c.json, c.path, &status);
        // A miss is not an error: the status stays OK even for "a.b[x]", and only the null pointer
        // tells that nothing was found.
        EXPECT_EQ(status, JSON_PATH_OK) << c.path;
        EXPECT_EQ(p != nullptr, c.found) << c.json << " / " << c.path;
        // p goes in unchecked because a null pointer reads as an empty text.
        EXPECT_EQ(json_value_text(p), c.text) << c.json << " / " << c.path;
    }
}

TEST(JsonPath, BracketWithoutCloseIsABadPathEvenAfterAMiss)
{
    // The last path already misses at its first name, so the rest of the path must still be
    // checked for an open bracket after the lookup has failed.
    for (const char* path : {"a.b[1", "[", "nothing.here[2"}) {
        JsonPathStatus status;
        EXPECT_EQ(json_find_path(NESTED, path, &status), nullptr) << path;
        EXPECT_EQ(status, JSON_PATH_BAD_INDEX) << path;
    }
}

struct TextCase {
    const char* value;
    std::string text;
};

TEST(JsonPath, ValueTextsDecodeStringsAndKeepOtherValuesAsWritten)
{
    const std::vector<TextCase> cases = {
        {"\"x\\u00e9y\"", "x\xc3\xa9y"},
        {"\"\\b\\f\\n\\r\\t\"", "\b\f\n\r\t"},
        {"\"\\\"\\\\\\/\\q\"", "\"\\/q"},
        {"\"\\u20AC\"", "\xe2\x82\xac"},
        // A surrogate pair is one 4-byte character; a lone half keeps its 3-byte form.
        {"\"\\ud83d\\ude00\"", "\xf0\x9f\x98\x80"},
        {"\"\\uD83D\\uDE00!\"", "\xf0\x9f\x98\x80!"},
        {"\"\\ud83d\"", "\xed\xa0\xbd"},
        {"\"\\ud83dx\"", "\xed\xa0\xbdx"},
        {"\"\\ude00\\ud83d\"", "\xed\xb8\x80\xed\xa0\xbd"},
        {"\"\\ud83d\\u0041\"", "\xed\xa0\xbd" "A"},
        {"\"a\\u0000b\"", "ab"},
        {"\"\\u12\"", "u12"},
        {"\"\\u00zz\"", "u00zz"},
        {"null", ""},
        {"nullx", "nullx"},
        {"true", "true"},
        {"false", "false"},
        {"-12.5e+3", "-12.5e+3"},
        {"0.1000", "0.1000"},
        {"12345678901234567890123", "12345678901234567890123"},
        {"{ \"a\" : [1 , 2] }", "{ \"a\" : [1 , 2] }"},
        {"  \"lead\"", "lead"},
        {"", ""},
        {"\"open", ""},
        {"\"esc\\", ""},
        {"[1,2", ""},
        {"{\"a\" 1}", ""},
        {"{\"a\":1,}", ""},
        {"[1}", ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(json_value_text(c.value), c.text) << c.value;
    // Null pointer, JSON null, empty string and malformed value all read as "", so the text alone
    // can't tell them apart.
    EXPECT_EQ(json_value_text(nullptr), "");
}

struct CountCase {
    const char* json;
    long count;
};

TEST(JsonPath, CountsCompleteElementsAndStopsAtMalformedOnes)
{
    // Elements read before the damage still count: "[1,2" gives 2 without its closing bracket, and
    // "[1 2]" gives 1 because no comma follows the first. A string that merely looks like an array
    // counts 0.
    const std::vector<CountCase> cases = {
        {"[]", 0},
        {"{}", 0},
        {"[ ]", 0},
        {"[1,2,3]", 3},
        {"{\"a\":1,\"b\":{\"c\":[]}}", 2},
        {"[1,[2,[3]],\"x,y\"]", 3},
        {"[1,,2]", 3},
        {"[1,2", 2},
        {"[1,\"open", 1},
        {"{\"a\":1,\"b\"}", 1},
        {"[1 2]", 1},
        {"5", 0},
        {"\"[1,2]\"", 0},
    };
    for (const CountCase& c : cases)
        EXPECT_EQ(json_count(c.json), c.count) << c.json;
    EXPECT_EQ(json_count(nullptr), 0);
}

TEST(JsonPath, KeysAreUnescapedAndOutOfRangeGivesNothing)
{
    // Keys come back decoded here, while json_find_path compares raw bytes, so a key with an
    // escape can't be passed back as a path name.
    const char* object = "{\"a\":1, \"k\\u00e9y\":[2], \"c\":{}}";
    std::string key;
    // ASSERT stops the test here, since key is only worth comparing after a successful call.
    ASSERT_TRUE(json_key(object, 1, &key));
    EXPECT_EQ(key, "k\xc3\xa9y");
    ASSERT_TRUE(json_key(object, 2, &key));
    EXPECT_EQ(key, "c");
    EXPECT_FALSE(json_key(object, 3, &key));
    EXPECT_FALSE(json_key(object, -1, &key));
    EXPECT_FALSE(json_key("[1,2]", 0, &key));
    // Member 1 can't be reached because the value of member 0 is malformed.
    EXPECT_FALSE(json_key("{\"a\":[1,}", 1, &key));
}

TEST(JsonPath, SplitGivesElementTextsAndStopsAtTheFirstMalformed)
{
    // The same vector serves every call, which also checks that json_split replaces old contents:
    // the last call must leave it empty.
    std::vector<std::string> parts;
    json_split("[1, \"t\\tx\", null, {\"a\": [1]}, [ ]]", 100, &parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"1", "t\tx", "", "{\"a\": [1]}", "[ ]"}));
    json_split("{\"a\":\"x\",\"b\":2}", 100, &parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"x", "2"}));
    json_split("[1,2,\"open", 100, &parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"1", "2"}));
    // The second argument caps the number of parts; the remaining elements are dropped.
    json_split("[1,2,3,4]", 2, &parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"1", "2"}));
    json_split("\"text\"", 100, &parts);
    EXPECT_TRUE(parts.empty());
}

// Depth is the number of containers open at once; 512 are allowed.
TEST(JsonPath, NestingPastTheDepthLimitIsMalformedNotACrash)
{
    std::string allowed = std::string(JSON_DEPTH_MAX, '[') + std::string(JSON_DEPTH_MAX, ']');
    EXPECT_EQ(json_value_text(allowed.c_str()), allowed);
    // The outer array holds one element, itself nested one level less than the limit.
    EXPECT_EQ(json_count(allowed.c_str()), 1);
    std::string deeper =
        std::string(JSON_DEPTH_MAX + 1, '[') + std::string(JSON_DEPTH_MAX + 1, ']');
    EXPECT_EQ(json_skip_value(deeper.c_str()), nullptr);
    EXPECT_EQ(json_value_text(deeper.c_str()), "");
    // The element alone would be within the limit, but the outer array counts towards the depth
    // too, so it is rejected and nothing is counted.
    EXPECT_EQ(json_count(deeper.c_str()), 0);

    // A reader that recursed once per bracket without a limit could exhaust the stack here.
    std::string hostile = std::string(1000000, '[');
    EXPECT_EQ(json_value_text(hostile.c_str()), "");
    EXPECT_EQ(json_count(hostile.c_str()), 0);
    std::string objects;
    for (int i = 0; i < 200000; i++)
        objects += "{\"a\":";
    EXPECT_EQ(json_value_text(objects.c_str()), "");
    JsonPathStatus status;
    // Whether the path is found is left open; a value at that level is still nested far too
    // deeply, so its text is empty either way.
    EXPECT_EQ(json_value_text(json_find_path(objects.c_str(), "a.a.a", &status)), "");
    std::vector<std::string> parts;
    json_split(("[1," + hostile).c_str(), 100, &parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"1"}));
}

TEST(JsonPath, SkipReportsTheEndOfEachValue)
{
    // The escaped quote must not end the string, and the result points right after the closing
    // quote, before the blank.
    const char* text = "  \"a\\\"b\" , rest";
    EXPECT_EQ(std::string(json_skip_value(text)), " , rest");
    // An empty slot is skipped without moving, whereas a text of blanks alone gives null.
    EXPECT_EQ(std::string(json_skip_value(", x")), ", x");
    EXPECT_EQ(std::string(json_skip_value("true]")), "]");
    EXPECT_EQ(json_skip_value("   "), nullptr);
}

TEST(JsonPath, QuoteEscapesControlBytesAndQuotes)
{
    EXPECT_EQ(json_quote("a\tb\"c"), "\"a\\tb\\\"c\"");
    EXPECT_EQ(json_quote("\b\f\n\r\\"), "\"\\b\\f\\n\\r\\\\\"");
    // 0x7f is escaped like the control bytes below 0x20, while the slash and the UTF-8 bytes pass
    // unchanged.
    EXPECT_EQ(json_quote("\x01\x1f\x7f/\xc3\xa9"), "\"\\u0001\\u001f\\u007f/\xc3\xa9\"");
    EXPECT_EQ(json_quote(""), "\"\"");
    // What JSONSTR$ writes, the reader gives back.
    const char* text = "t\tq\"\\\x01\xc3\xa9";
    EXPECT_EQ(json_value_text(json_quote(text).c_str()), text);
}

TEST(JsonPath, UrlEncodeKeepsOnlyUnreservedBytes)
{
    EXPECT_EQ(url_encode("a b/c"), "a%20b%2Fc");
    EXPECT_EQ(url_encode("AZaz09-._~"), "AZaz09-._~");
    // Encoding works byte by byte, so one two-byte character becomes two escapes. The percent sign
    // is encoded as well, so encoding a text twice changes it again.
    EXPECT_EQ(url_encode("\xc3\xa9&=+%"), "%C3%A9%26%3D%2B%25");
}

}  // namespace
