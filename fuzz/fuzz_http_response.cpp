// Fuzz target: the HTTP answer reader and the chunk decoder. The first byte chooses a HEAD
// request (bit 0) and a piece size; the rest is what a server sent. Read whole and read in
// pieces, as a socket delivers it, the answer must reach the same state and the same body,
// and the chunk decoder run on the bytes alone must agree with itself the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devices/http_answer.h"

namespace {

struct Read {
    HttpAnswerState state;
    size_t head_length;
    bool complete_at_end;
    std::string body;
    int status;
};

Read read_answer(const char* bytes, size_t length, size_t piece, bool head_request)
{
    HttpAnswer answer;
    HttpAnswerState state = HTTP_ANSWER_MORE;
    size_t at = 0;
    while (at < length && state == HTTP_ANSWER_MORE) {
        size_t n = length - at < piece ? length - at : piece;
        state = http_answer_feed(&answer, bytes + at, n, head_request);
        at += n;
    }
    if (state == HTTP_ANSWER_NO_MEMORY)
        abort();
    Read read{state, answer.head_length, false, "", -1};
    if (answer.head_length > 0) {
        if (answer.head.length != answer.head_length)
            abort();
        read.complete_at_end = http_answer_body_complete(&answer);
        read.status = http_answer_status(&answer);
        size_t body_length;
        const char* body = http_answer_body(&answer, &body_length);
        if (!answer.chunked && body_length > answer.body.length)
            abort();
        read.body.assign(body, body_length);
        char value[8];
        for (const char* name : {"Content-Length", "Location", "transfer-encoding", ""})
            if (http_find_header(answer.head.data, answer.head_length, name, value, sizeof value) &&
                std::strlen(value) >= sizeof value)
                abort();
    }
    return read;
}

struct Dechunked {
    int result;
    std::string data;
};

Dechunked dechunk(const char* bytes, size_t length, size_t piece)
{
    HttpChunkReader reader;
    HttpBuffer out;
    bool no_memory = false;
    int result = 0;
    for (size_t seen = 0; seen < length && result == 0;) {
        seen += length - seen < piece ? length - seen : piece;
        result = http_dechunk(&reader, bytes, seen, &out, &no_memory);
    }
    if (no_memory)
        abort();
    return {result, std::string(out.data ? out.data : "", out.length)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    bool head_request = data[0] & 1;
    size_t piece = 1 + (data[0] >> 1) % 13;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    size_t length = size - 1;

    Read whole = read_answer(bytes, length, length > 0 ? length : 1, head_request);
    Read pieces = read_answer(bytes, length, piece, head_request);
    if (whole.state != pieces.state || whole.head_length != pieces.head_length ||
        whole.status != pieces.status)
        abort();
    if (whole.body != pieces.body)
        abort();
    if (whole.state == HTTP_ANSWER_COMPLETE && !whole.complete_at_end)
        abort();

    Dechunked all = dechunk(bytes, length, length > 0 ? length : 1);
    Dechunked parts = dechunk(bytes, length, piece);
    if (all.result != parts.result || (all.result >= 0 && all.data != parts.data))
        abort();
    return 0;
}
