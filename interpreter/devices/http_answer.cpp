// The HTTP answer reader: finds the head, reads its length and transfer coding, decodes
// chunks as they arrive (each byte once, not the whole body again after every piece) and
// says when the answer is complete. Pure byte logic over buffers.
#include "devices/http_answer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Collects an HTTP answer piece by piece and works out when it is whole. A caller gets room from
// http_answer_space, writes into it and reports the count to http_answer_received, which fills
// head until the blank line, then reads the header fields once, moves the surplus into body and
// judges that piece and the later ones through body_state. Chunked data is decoded from body into
// decoded as it comes in, while a plain body is measured against the announced length. The whole
// state sits in one HttpAnswer, so the room must be asked for again before each piece.
static constexpr size_t BUFFER_FIRST = 4096;
static constexpr size_t BUFFER_FIRST_LARGE = 8192;
// Fifteen hex digits are 60 bits, so a size still fits a signed 64-bit number and adding the
// closing CR LF cannot overflow. Leading zeros count as digits too.
static constexpr int CHUNK_SIZE_DIGITS_MAX = 15;

HttpBuffer::~HttpBuffer() { std::free(data); }

// First 4096 bytes, or the first power of two from 8192 that fits; then doubling.
static size_t grown_capacity(size_t capacity, size_t needed)
{
    // From 0, a need of 10000 starts at 8192 and doubles to 16384; from 4096, a need of 5000 gives
    // 8192.
    size_t next = capacity;
    if (next == 0) {
        if (needed <= BUFFER_FIRST)
            return BUFFER_FIRST;
        next = BUFFER_FIRST_LARGE;
    }
    while (next < needed) {
        // Doubling past half the range would wrap round, so 0 tells the caller that no capacity
        // fits.
        if (next > (size_t)-1 / 2)
            return 0;
        next *= 2;
    }
    return next;
}

int http_buffer_reserve(HttpBuffer* buffer, size_t extra)
{
    // Checked by subtraction because length + extra + 1 could itself wrap and then look small
    // enough.
    if (extra > (size_t)-1 - buffer->length - 1)
        return -1;
    size_t needed = buffer->length + extra + 1;
    if (needed <= buffer->capacity)
        return 0;
    size_t capacity = grown_capacity(buffer->capacity, needed);
    if (capacity == 0)
        return -1;
    // The result goes into a local first: when realloc fails the old block is still valid, and the
    // buffer keeps it with its length unchanged.
    char* data = static_cast<char*>(std::realloc(buffer->data, capacity));
    if (!data)
        return -1;
    buffer->data = data;
    buffer->capacity = capacity;
    // A first allocation holds no terminator yet, so it is written here even though nothing has
    // been appended.
    buffer->data[buffer->length] = '\0';
    return 0;
}

int http_buffer_append(HttpBuffer* buffer, const char* bytes, size_t length)
{
    if (http_buffer_reserve(buffer, length) != 0)
        return -1;
    // An append of nothing skips memcpy, so bytes may be null then, but it still leaves an
    // allocated, terminated buffer.
    if (length > 0)
        std::memcpy(buffer->data + buffer->length, bytes, length);
    buffer->length += length;
    buffer->data[buffer->length] = '\0';
    return 0;
}

char* http_buffer_take(HttpBuffer* buffer)
{
    // Reserving nothing still asks for the NUL byte, so an empty buffer gets a block here and the
    // caller receives an empty string rather than null.
    if (http_buffer_reserve(buffer, 0) != 0)
        return nullptr;
    char* data = buffer->data;
    buffer->data = nullptr;
    buffer->length = buffer->capacity = 0;
    return data;
}

// ---- Chunked bodies

static int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The size at the start of a size line; extensions after it are ignored. -1: no digits,
// or more than any answer could hold.
static long long chunk_size(const char* line, const char* end)
{
    while (line < end && (*line == ' ' || *line == '\t'))
        line++;
    long long size = 0;
    int digits = 0;
    // Stops at the first byte that is no hex digit, such as the CR or a ';'. For "1A;x=1" the size
    // is 1 * 16 + 10 = 26.
    for (; line < end && hex_value(*line) >= 0; line++) {
        if (++digits > CHUNK_SIZE_DIGITS_MAX)
            return -1;
        size = size * 16 + hex_value(*line);
    }
    return digits > 0 ? size : -1;
}

int http_dechunk(HttpChunkReader* reader, const char* bytes, size_t length, HttpBuffer* out,
                 bool* out_of_memory)
{
    *out_of_memory = false;
    for (;;) {
        // For "5 CR LF hello CR LF 0 CR LF" the first LF is at 2, the data starts at 3 and ends at
        // 8, and position moves to 10. The next line gives size 0 and ends the body.
        size_t from = reader->searched > reader->position ? reader->searched : reader->position;
        if (from >= length) {
            reader->searched = from;
            return 0;
        }
        const char* lf = static_cast<const char*>(std::memchr(bytes + from, '\n', length - from));
        if (!lf) {
            reader->searched = length;
            return 0;
        }
        size_t lf_at = (size_t)(lf - bytes);
        // Remembered at the LF itself, so when the chunk's data is not all in yet, the next call
        // finds the line end again at once.
        reader->searched = lf_at;
        long long size = chunk_size(bytes + reader->position, lf);
        if (size < 0)
            return -1;
        if (size == 0)
            return 1;
        size_t data_at = lf_at + 1;
        // The LF lies before length, so data_at is at most length and the subtraction cannot wrap.
        // The 2 is the CR LF after the data; a chunk is appended only when whole, so a repeated
        // call never adds part of it twice.
        if (length - data_at < (size_t)size + 2)
            return 0;
        const char* end = bytes + data_at + size;
        // Each chunk's data ends with CR LF; anything else means the sizes are wrong.
        if (end[0] != '\r' || end[1] != '\n')
            return -1;
        if (http_buffer_append(out, bytes + data_at, (size_t)size) != 0) {
            *out_of_memory = true;
            return -1;
        }
        // Moved only after the append succeeded, which keeps position at the start of a size line.
        reader->position = reader->searched = data_at + (size_t)size + 2;
    }
}

// ---- Headers

static int lower_ascii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

static bool line_names(const char* line, const char* end, const char* name)
{
    size_t n = std::strlen(name);
    // Needs at least one byte beyond the name, so reading line[n] stays inside the line. The ':'
    // must follow the name directly.
    if ((size_t)(end - line) <= n || line[n] != ':')
        return false;
    for (size_t i = 0; i < n; i++)
        if (lower_ascii((unsigned char)line[i]) != lower_ascii((unsigned char)name[i]))
            return false;
    return true;
}

int http_find_header(const char* head, size_t length, const char* name, char* out, size_t size)
{
    // Set first so that a missing header leaves an empty string. With size 0 nothing is written
    // and the result only tells whether the header is there.
    if (size > 0)
        out[0] = '\0';
    const char* end = head + length;
    for (const char* line = head; line < end;) {
        const char* lf = static_cast<const char*>(std::memchr(line, '\n', (size_t)(end - line)));
        const char* line_end = lf ? lf : end;
        if (line_names(line, line_end, name)) {
            const char* value = line + std::strlen(name) + 1;
            while (value < line_end && (*value == ' ' || *value == '\t'))
                value++;
            const char* value_end = line_end;
            while (value_end > value &&
                   (value_end[-1] == '\r' || value_end[-1] == ' ' || value_end[-1] == '\t'))
                value_end--;
            size_t n = (size_t)(value_end - value);
            if (size > 0) {
                if (n > size - 1)
                    n = size - 1;
                std::memcpy(out, value, n);
                out[n] = '\0';
            }
            return 1;
        }
        line = line_end + 1;
    }
    return 0;
}

// ---- The answer

// Read from the status line alone: the scan would otherwise skip line ends and take its
// number from a later line.
int http_answer_status(const HttpAnswer* answer)
{
    if (answer->head_length == 0)
        return -1;
    const char* head = answer->head.data;
    size_t n = std::strcspn(head, "\r\n");
    std::string line(head, n < answer->head_length ? n : answer->head_length);
    int status;
    // The starred fields are read but not counted, so one conversion means the status was found:
    // "HTTP/1.1 200 OK" gives 200.
    if (std::sscanf(line.c_str(), "HTTP/%*d.%*d %d", &status) != 1)
        return -1;
    return status;
}

static bool find_head_end(HttpAnswer* answer)
{
    const HttpBuffer& head = answer->head;
    // The blank line's four bytes can be split between two pieces, so the scan steps back three.
    // If 100 bytes were searched and they end in CR LF CR, the next scan starts at 97 and finds
    // the match.
    size_t from = answer->head_searched >= 3 ? answer->head_searched - 3 : 0;
    for (size_t i = from; i + 4 <= head.length; i++)
        if (head.data[i] == '\r' && std::memcmp(head.data + i, "\r\n\r\n", 4) == 0) {
            answer->head_length = i + 4;
            return true;
        }
    answer->head_searched = head.length;
    return false;
}

static void read_head_fields(HttpAnswer* answer, bool head_request)
{
    char value[64];
    const char* head = answer->head.data;
    if (http_find_header(head, answer->head_length, "Content-Length", value, sizeof value))
        answer->content_length = std::strtoll(value, nullptr, 10);
    // A negative number counts as no announcement, and the body then runs until the stream ends.
    if (answer->content_length < 0)
        answer->content_length = -1;
    char coding[256];
    // The search leaves out the first letter so that both "chunked" and "Chunked" match.
    if (http_find_header(head, answer->head_length, "Transfer-Encoding", coding, sizeof coding))
        answer->chunked = std::strstr(coding, "hunked") != nullptr;
    int status = http_answer_status(answer);
    // Must come after head_length is set, since the status is read from the complete head only.
    answer->body_less = head_request || status == 204 || status == 304;
}

// The bytes that came after the head move to the body, which gets room for an announced
// length at once.
static int split_off_body(HttpAnswer* answer)
{
    HttpBuffer& head = answer->head;
    size_t extra = head.length - answer->head_length;
    // Only a plausible length is reserved ahead: one above HTTP_ANSWER_MAX allocates nothing here,
    // so a header alone cannot claim that much memory.
    if (!answer->chunked && !answer->body_less && answer->content_length > 0 &&
        answer->content_length <= (long long)HTTP_ANSWER_MAX &&
        http_buffer_reserve(&answer->body, (size_t)answer->content_length) != 0)
        return -1;
    if (http_buffer_append(&answer->body, head.data + answer->head_length, extra) != 0)
        return -1;
    // Shortened only after the surplus was copied out. From here http_answer_size counts those
    // bytes once, as part of body.
    head.length = answer->head_length;
    head.data[head.length] = '\0';
    return 0;
}

char* http_answer_space(HttpAnswer* answer, size_t size)
{
    // The same choice is made in http_answer_received, and head_length does not change between the
    // two calls, so both mean the same buffer. The returned pointer lasts only until that buffer
    // grows again.
    HttpBuffer& into = answer->head_length ? answer->body : answer->head;
    if (http_buffer_reserve(&into, size) != 0)
        return nullptr;
    return into.data + into.length;
}

static HttpAnswerState body_state(HttpAnswer* answer)
{
    // Tested before the framing headers, because a HEAD answer may announce a length or chunks
    // that will not be sent.
    if (answer->body_less)
        return HTTP_ANSWER_COMPLETE;
    // A chunked body carries its own end; a Content-Length beside it is not to be trusted.
    if (answer->chunked) {
        // Once the last chunk was seen, later bytes are not decoded.
        if (answer->dechunk_state == 1)
            return HTTP_ANSWER_COMPLETE;
        bool no_memory;
        answer->dechunk_state = http_dechunk(&answer->chunks, answer->body.data,
                                             answer->body.length, &answer->decoded, &no_memory);
        if (answer->dechunk_state < 0)
            return no_memory ? HTTP_ANSWER_NO_MEMORY : HTTP_ANSWER_MALFORMED;
        return answer->dechunk_state == 1 ? HTTP_ANSWER_COMPLETE : HTTP_ANSWER_MORE;
    }
    // Without an announced length this is never complete; the end of the stream decides, through
    // http_answer_body_complete.
    if (answer->content_length >= 0 && answer->body.length >= (size_t)answer->content_length)
        return HTTP_ANSWER_COMPLETE;
    return HTTP_ANSWER_MORE;
}

HttpAnswerState http_answer_received(HttpAnswer* answer, size_t n, bool head_request)
{
    HttpBuffer& into = answer->head_length ? answer->body : answer->head;
    into.length += n;
    into.data[into.length] = '\0';
    if (answer->head_length == 0) {
        if (!find_head_end(answer))
            return HTTP_ANSWER_MORE;
        // Reached once per answer: the fields must be read before the split, which needs them to
        // decide how much room to reserve.
        read_head_fields(answer, head_request);
        if (split_off_body(answer) != 0)
            return HTTP_ANSWER_NO_MEMORY;
    }
    // Also run for the piece that completed the head, since a short answer may arrive whole in one
    // piece.
    return body_state(answer);
}

HttpAnswerState http_answer_feed(HttpAnswer* answer, const char* bytes, size_t n,
                                 bool head_request)
{
    char* room = http_answer_space(answer, n);
    if (!room)
        return HTTP_ANSWER_NO_MEMORY;
    if (n > 0)
        std::memcpy(room, bytes, n);
    return http_answer_received(answer, n, head_request);
}

size_t http_answer_size(const HttpAnswer* answer)
{
    return answer->head.length + answer->body.length;
}

bool http_answer_body_complete(const HttpAnswer* answer)
{
    if (answer->body_less)
        return true;
    if (answer->chunked)
        return answer->dechunk_state == 1;
    // Differs from body_state for an unknown length: that means more bytes there, but after the
    // stream's end whatever came is the whole body.
    return answer->content_length < 0 || answer->body.length >= (size_t)answer->content_length;
}

static size_t plain_body_length(const HttpAnswer* answer)
{
    if (answer->body_less)
        return 0;
    size_t n = answer->body.length;
    // Bytes past the announced length are left out: 12 received with a length of 10 give 10.
    if (answer->content_length >= 0 && n > (size_t)answer->content_length)
        n = (size_t)answer->content_length;
    return n;
}

const char* http_answer_body(const HttpAnswer* answer, size_t* length)
{
    const HttpBuffer& from =
        answer->chunked && !answer->body_less ? answer->decoded : answer->body;
    *length = answer->chunked && !answer->body_less ? from.length : plain_body_length(answer);
    // A body that never got a byte may have no block, so an empty string stands in for null.
    return from.data ? from.data : "";
}

char* http_answer_take_body(HttpAnswer* answer, size_t* length)
{
    if (answer->chunked && !answer->body_less) {
        *length = answer->decoded.length;
        return http_buffer_take(&answer->decoded);
    }
    *length = plain_body_length(answer);
    // Cut before the take, so the terminator sits right after the last byte that counts.
    answer->body.length = *length;
    if (answer->body.data)
        answer->body.data[*length] = '\0';
    return http_buffer_take(&answer->body);
}
