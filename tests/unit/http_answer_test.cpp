// The HTTP answer reader without sockets: chunked bodies decoded whole and piece by piece
// (which must agree), malformed sizes, header look-up, when an answer counts as complete
// and what its body is, and the limit of the registered header table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devices/http_answer.h"
#include "devices/http_client.h"
#include "devices/net_socket.h"

namespace {

// result is 1 once the size line of the last chunk is in, 0 while more bytes are needed and -1 for
// malformed input. decoded is checked for all three, so a failing case also states which bytes
// came out before the failure.
struct ChunkCase {
    const char* name;
    std::string bytes;
    int result;
    std::string decoded;
};

const std::vector<ChunkCase>& chunk_cases()
{
    // Data of a chunk counts only when its CR LF has arrived: "4\r\nWiki" decodes to nothing yet,
    // while "a\r\n0123456789\r\n" gives its ten bytes with result 0. The static table is built
    // once and the tests walk it by reference.
    static const std::vector<ChunkCase> cases = {
        {"two chunks and the last", "4\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n", 1, "Wikipedia"},
        {"extensions after the size", "4;name=value\r\nWiki\r\n0;x\r\n", 1, "Wiki"},
        {"trailer not read", "3\r\nabc\r\n0\r\nTrailer: x\r\n", 1, "abc"},
        {"upper-case hex", "A\r\n0123456789\r\n0\r\n\r\n", 1, "0123456789"},
        {"blank before the size", " 3\r\nabc\r\n0\r\n\r\n", 1, "abc"},
        {"no last chunk yet", "a\r\n0123456789\r\n", 0, "0123456789"},
        {"data still coming", "4\r\nWik", 0, ""},
        {"data in, its CR LF not", "4\r\nWiki", 0, ""},
        {"size line without its LF", "4", 0, ""},
        {"nothing yet", "", 0, ""},
        {"size without digits", "zz\r\nhello\r\n", -1, ""},
        {"empty size line", "\r\n", -1, ""},
        {"data longer than its size", "4\r\nWikiXY\r\n0\r\n\r\n", -1, ""},
        {"size too large for any answer", "1000000000000000\r\n", -1, ""},
        {"bad second size after good data", "2\r\nok\r\nq\r\n", -1, "ok"},
    };
    return cases;
}

struct Decoded {
    int result;
    std::string data;
};

Decoded dechunk_whole(const std::string& bytes)
{
    HttpChunkReader reader;
    HttpBuffer out;
    bool no_memory;
    int result = http_dechunk(&reader, bytes.data(), bytes.size(), &out, &no_memory);
    // Guards against a null data pointer when nothing was decoded: the string is then built from
    // "" with length 0.
    return {result, std::string(out.data ? out.data : "", out.length)};
}

// Feeds the bytes in pieces of the given size into a growing buffer, as a socket would.
Decoded dechunk_in_pieces(const std::string& bytes, size_t piece)
{
    HttpChunkReader reader;
    HttpBuffer out;
    std::string seen;
    bool no_memory;
    // Starting at 0 lets the empty case, which skips the loop, report that more bytes are needed.
    int result = 0;
    // Stops at the first result other than 0, so for a body ending in "0\r\n\r\n" fed byte by byte
    // the very last CR LF is not passed on.
    for (size_t at = 0; at < bytes.size() && result == 0; at += piece) {
        seen += bytes.substr(at, piece);
        // Passes everything seen so far, not just the new piece, while the same reader and out
        // carry the progress. Appending can move the bytes of seen, so a reader that kept a
        // pointer from the call before would break here.
        result = http_dechunk(&reader, seen.data(), seen.size(), &out, &no_memory);
    }
    return {result, std::string(out.data ? out.data : "", out.length)};
}

TEST(HttpDechunk, decodes_sizes_extensions_and_refuses_malformed_lines)
{
    for (const ChunkCase& c : chunk_cases()) {
        Decoded d = dechunk_whole(c.bytes);
        EXPECT_EQ(d.result, c.result) << c.name;
        // Compared for failures too: "2\r\nok\r\nq\r\n" gives -1 but must leave "ok" in the
        // buffer.
        EXPECT_EQ(d.data, c.decoded) << c.name;
    }
}

TEST(HttpDechunk, piece_by_piece_gives_what_the_whole_gives)
{
    for (const ChunkCase& c : chunk_cases())
        for (size_t piece : {1, 2, 3, 7}) {
            // Pieces of 1 split every CR LF and every size of several digits; 2, 3 and 7 cut at
            // other places. The whole decode serves as the yardstick and is itself checked against
            // the table by the test before.
            Decoded whole = dechunk_whole(c.bytes), pieces = dechunk_in_pieces(c.bytes, piece);
            EXPECT_EQ(pieces.result, whole.result) << c.name << " in pieces of " << piece;
            EXPECT_EQ(pieces.data, whole.data) << c.name << " in pieces of " << piece;
        }
}

TEST(HttpFindHeader, matches_names_without_case_and_trims_values)
{
    // X-Twice appears twice because the first one must win, and X-Longer-Name is there so that a
    // comparison by prefix would give itself away on "X-Longer".
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type:  text/plain \t\r\n"
                             "X-Twice: first\r\nx-twice: second\r\nX-Empty:\r\n"
                             "X-Longer-Name: no\r\n\r\n";
    struct Case {
        const char* name;
        int found;
        const char* value;
    } cases[] = {
        {"content-type", 1, "text/plain"}, {"X-TWICE", 1, "first"}, {"X-Empty", 1, ""},
        {"X-Longer", 0, ""},               {"Missing", 0, ""},      {"HTTP/1.1 200 OK", 0, ""},
    };
    for (const Case& c : cases) {
        // Starts as junk so that a name that is not found has to leave an empty string behind, not
        // the old contents.
        char out[64] = "junk";
        EXPECT_EQ(http_find_header(head.data(), head.size(), c.name, out, sizeof out), c.found)
            << c.name;
        EXPECT_STREQ(out, c.value) << c.name;
    }
    // Five bytes hold four characters and the closing zero, so "text/plain" is cut to "text" and
    // the look-up still reports 1.
    char small[5];
    EXPECT_EQ(http_find_header(head.data(), head.size(), "Content-Type", small, sizeof small), 1);
    EXPECT_STREQ(small, "text");
}

// state and complete_at_end differ where the end of the stream decides: without a length the
// answer stays at MORE but is whole when the stream ends, while one that is short of its length
// stays at MORE and is not.
struct AnswerCase {
    const char* name;
    std::string bytes;
    bool head_request;
    HttpAnswerState state;  // after every byte arrived
    bool complete_at_end;   // when the stream then ends
    std::string body;
};

TEST(HttpAnswer, completes_by_length_chunks_or_the_end_and_knows_bodies_it_lacks)
{
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const AnswerCase cases[] = {
        {"whole length", ok + "Content-Length: 5\r\n\r\nhello", false, HTTP_ANSWER_COMPLETE, true,
         "hello"},
        {"short of its length", ok + "Content-Length: 5\r\n\r\nhel", false, HTTP_ANSWER_MORE,
         false, "hel"},
        {"more than its length", ok + "Content-Length: 2\r\n\r\nhello", false,
         HTTP_ANSWER_COMPLETE, true, "he"},
        {"no length: to the end", ok + "\r\nabc", false, HTTP_ANSWER_MORE, true, "abc"},
        {"chunked, length ignored",
         ok + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         false, HTTP_ANSWER_COMPLETE, true, "hello"},
        {"chunked without the last chunk",
         ok + "Transfer-Encoding: Chunked\r\n\r\n5\r\nhello\r\n", false, HTTP_ANSWER_MORE, false,
         "hello"},
        {"chunked and malformed", ok + "Transfer-Encoding: chunked\r\n\r\nno\r\n", false,
         HTTP_ANSWER_MALFORMED, false, ""},
        {"HEAD with a length", ok + "Content-Length: 1234\r\n\r\n", true, HTTP_ANSWER_COMPLETE,
         true, ""},
        {"304 with a length", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", false,
         HTTP_ANSWER_COMPLETE, true, ""},
        {"a length beyond 32 bits", ok + "Content-Length: 99999999999\r\n\r\nab", false,
         HTTP_ANSWER_MORE, false, "ab"},
        {"head not complete", ok + "Content-Length: 5\r\n", false, HTTP_ANSWER_MORE, false, ""},
    };
    // One feed of the whole answer, then one byte per feed, must agree. Unlike http_dechunk, the
    // feed gets only the new bytes, so the answer has to keep the earlier ones itself.
    for (const AnswerCase& c : cases)
        for (size_t piece : {c.bytes.size(), (size_t)1}) {
            HttpAnswer answer;
            HttpAnswerState state = HTTP_ANSWER_MORE;
            // Feeding ends with the first state other than MORE. For "more than its length" the
            // single bytes stop after "he", but in one piece "llo" is already in and the body must
            // leave it out.
            for (size_t at = 0; at < c.bytes.size() && state == HTTP_ANSWER_MORE; at += piece) {
                std::string part = c.bytes.substr(at, piece);
                state = http_answer_feed(&answer, part.data(), part.size(), c.head_request);
            }
            EXPECT_EQ(state, c.state) << c.name << " in pieces of " << piece;
            // While head_length is 0 no end of the head was found, so there is no place where a
            // body could start.
            if (answer.head_length == 0)
                continue;
            EXPECT_EQ(http_answer_body_complete(&answer), c.complete_at_end) << c.name;
            size_t length;
            const char* body = http_answer_body(&answer, &length);
            // The body is built from pointer and length, so it need not end in a zero byte.
            EXPECT_EQ(std::string(body, length), c.body) << c.name << " in pieces of " << piece;
        }
}

TEST(HttpAnswer, status_comes_from_the_status_line_only)
{
    struct Case {
        std::string bytes;
        int status;
    } cases[] = {{"HTTP/1.1 404 Not Found\r\n\r\n", 404}, {"HTTP/1.0 200\r\n\r\n", 200},
                 {"HTTP/2 200\r\n\r\n", -1},              {"HELLO 200\r\n\r\n", -1}};
    for (const Case& c : cases) {
        HttpAnswer answer;
        // The state is left unchecked here; only the number taken from the status line matters. A
        // missing reason phrase is accepted, an unknown protocol name gives -1.
        http_answer_feed(&answer, c.bytes.data(), c.bytes.size(), false);
        EXPECT_EQ(http_answer_status(&answer), c.status) << c.bytes;
    }
}

TEST(HttpHeaders, the_table_holds_16384_bytes_counting_two_more_a_line)
{
    // The table outlives a single call, so it is emptied with "" first; lines left by another test
    // would shift the count.
    ASSERT_EQ(http_header_clear(""), 0);
    // Each line of 100 bytes counts 102; a line goes in while total + 103 stays within.
    std::string line = "X-Fill: " + std::string(92, 'v');
    ASSERT_EQ(line.size(), 100u);
    // The 160th line still fits, as 159 * 102 + 103 = 16321. After it the total is 16320, and
    // 16320 + 103 = 16423 is past 16384.
    for (int i = 0; i < 160; i++)
        ASSERT_EQ(http_header_clear(line.c_str()), 0) << i;
    // Lines for one server count towards the same total as those added by http_header_clear, so
    // this one is refused.
    EXPECT_EQ(http_header_set(line.c_str(), "http://example.com"), -1);
    EXPECT_STREQ(net_last_error(), "HTTPHEADER: too many headers");
    // Emptying must give the room back, which the next line proves by fitting again. The last call
    // leaves the table empty for the tests that follow.
    EXPECT_EQ(http_header_clear(""), 0);
    EXPECT_EQ(http_header_clear(line.c_str()), 0);
    EXPECT_EQ(http_header_clear(""), 0);
}

TEST(HttpHeaders, a_line_must_be_one_name_and_value_and_a_server_must_name_a_host)
{
    // A line break inside the text would begin a second header in the request, so it is refused
    // even at the very end.
    const char* bad_lines[] = {"No colon", "X-A: 1\r\nX-B: 2", "X-A: 1\n"};
    for (const char* line : bad_lines) {
        EXPECT_EQ(http_header_clear(line), -1) << line;
        EXPECT_STREQ(net_last_error(), "HTTPHEADER: expected one line \"Name: value\"");
    }
    EXPECT_EQ(http_header_set("X-A: 1", "https://"), -1);
    EXPECT_STREQ(net_last_error(), "HTTPHEADER: no server name in \"https://\"");
    // A server text that starts with a slash has no host, and an empty line does not excuse that.
    EXPECT_EQ(http_header_set("", "/path"), -1);
}

}  // namespace
