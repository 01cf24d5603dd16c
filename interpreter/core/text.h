// Text services shared by the whole interpreter: UTF-8 code points, the number <-> text
// rules of the language, the character folds and the collating comparison, the growable
// string buffer and the joining of fields into one separated line. Nothing here keeps
// state; only the buffer functions allocate.
#pragma once

#include <cstddef>
#include <cstdint>

// Zero-initialise before use. text stays NULL until the first append, then is always
// NUL-terminated; the owner takes it over as a plain heap string when done.
struct StrBuf {
    char* text;
    size_t length;
    size_t capacity;
};

// Byte length of the character at s (0 at the terminator, with cp 0). An undecodable
// byte is returned as its own code point 0x80-0xFF with length 1.
int utf8_read_codepoint(const char* s, int32_t* cp);
int utf8_count(const char* s);
const char* utf8_skip(const char* s, int n);
// 1 to 4 bytes, no terminator; the caller checks the range.
int utf8_encode(uint32_t cp, char* out);

uint32_t fold_lower(uint32_t cp);
uint32_t fold_accent(uint32_t cp);

constexpr int NUMBER_TEXT_SIZE = 32;  // the smallest buffer number_to_text may be given
void number_to_text(double x, char* out);
void format_number_text(double x, char* out);
// 1 and *out when the whole of s is one number; 0 otherwise (*out may be written).
int text_to_number(const char* s, double* out);

// -1, 0 or 1: numeric texts by value, then letters without accents and case, then
// accents, then raw bytes. Not a strict weak ordering: a NaN text equals every number,
// and mixing numeric and other texts can form cycles (9 < 10, 10 < 1a, 1a < 9). Never
// hand it to std::sort or std::stable_sort; sort with a plain merge sort, which stays
// within its arrays whatever the comparison answers.
int collate_compare(const char* a, const char* b);

void strbuf_append_char(StrBuf* buf, char c);
void strbuf_append(StrBuf* buf, const char* text);
// One field of a separated line: quoted (inner quotes doubled) when it starts or ends
// with a blank or holds the separator, a double quote, CR or LF.
void strbuf_append_csv_field(StrBuf* buf, const char* field, char separator);
// A new heap string (never NULL); sep 0 joins without separators; NULL fields are "".
char* csv_join(char** fields, int count, char separator);
