// Reading an HTTP/1.1 answer as its bytes arrive: the growable byte buffer, the head and its
// headers, the chunked-body decoder and the rule that says when an answer is complete. No
// sockets here, so the parser can be driven by tests and the fuzzer piece by piece.
#pragma once

#include <cstddef>
#include <string>

// Growable bytes, always followed by a NUL byte once anything is held.
struct HttpBuffer {
    char* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;

    HttpBuffer() = default;
    HttpBuffer(const HttpBuffer&) = delete;
    HttpBuffer& operator=(const HttpBuffer&) = delete;
    ~HttpBuffer();
};

// Room for at least extra more bytes (and the NUL); 0, or -1 when out of memory.
int http_buffer_reserve(HttpBuffer* buffer, size_t extra);
int http_buffer_append(HttpBuffer* buffer, const char* bytes, size_t length);
// Hands the data (NUL-terminated, never NULL) to the caller, who frees it with std::free;
// the buffer is left empty. NULL when out of memory.
char* http_buffer_take(HttpBuffer* buffer);

// Where the chunk decoder stopped in the chunked bytes seen so far.
struct HttpChunkReader {
    size_t position = 0;  // start of the next size line
    size_t searched = 0;  // how far that line has been searched for its LF
};

// Decodes the chunks of bytes[0, length) not yet decoded, appending their data to out.
// bytes may grow between calls but must keep what was given before. 1 when the last chunk
// is in (its trailer is not read), 0 when more bytes are needed, -1 when malformed or out
// of memory (out_of_memory tells which).
int http_dechunk(HttpChunkReader* reader, const char* bytes, size_t length, HttpBuffer* out,
                 bool* out_of_memory);

// The value of the first header line of head[0, length) named name (ASCII case ignored),
// without leading blanks and trailing CR and blanks, cut to size - 1 bytes. 1 or 0 ("").
int http_find_header(const char* head, size_t length, const char* name, char* out, size_t size);

// The most an answer may hold, head included (128 MB).
constexpr size_t HTTP_ANSWER_MAX = 134217728;

enum HttpAnswerState {
    HTTP_ANSWER_MORE = 0,       // not complete yet
    HTTP_ANSWER_COMPLETE = 1,
    HTTP_ANSWER_MALFORMED = -1,  // a bad chunked body
    HTTP_ANSWER_NO_MEMORY = -2,
};

// An answer as it arrives. Bytes go into head until the head is complete, then straight
// into body, so a large body is never moved again.
struct HttpAnswer {
    HttpBuffer head;             // the head (once complete, exactly head_length bytes)
    HttpBuffer body;             // every byte after the head, as received
    size_t head_length = 0;      // 0 until the head is complete
    size_t head_searched = 0;
    long long content_length = -1;  // -1 when the head announces none
    bool chunked = false;
    bool body_less = false;      // HEAD request, 204 or 304: the head is the answer
    HttpChunkReader chunks;
    HttpBuffer decoded;          // the chunks' data of a chunked answer
    int dechunk_state = 0;       // the last http_dechunk result
};

// Room for up to size more bytes, to receive into; NULL when out of memory.
char* http_answer_space(HttpAnswer* answer, size_t size);
// Takes the n bytes just written into the room and says how the answer stands;
// head_request says the request was HEAD (no body whatever the head says).
HttpAnswerState http_answer_received(HttpAnswer* answer, size_t n, bool head_request);
// Both steps for bytes held elsewhere (tests, the fuzzer).
HttpAnswerState http_answer_feed(HttpAnswer* answer, const char* bytes, size_t n,
                                 bool head_request);
// Bytes received so far, head included.
size_t http_answer_size(const HttpAnswer* answer);
// After the stream ended: whether the body announced by the head is all there (an answer
// read until the close always is). Only meaningful once the head is in.
bool http_answer_body_complete(const HttpAnswer* answer);
// The status of a complete head ("HTTP/x.y nnn"), or -1.
int http_answer_status(const HttpAnswer* answer);
// The body bytes of the answer: the decoded chunks, or what follows the head (cut at an
// announced length).
const char* http_answer_body(const HttpAnswer* answer, size_t* length);
// The body as a heap buffer for the caller (free with std::free, NUL-terminated), taken
// out of the answer without a copy; the answer's body is used up. NULL when out of memory.
char* http_answer_take_body(HttpAnswer* answer, size_t* length);
