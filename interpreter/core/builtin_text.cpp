// Text core built-ins on evaluated arguments: lengths, pieces, searching, trimming,
// case, characters and codes, number text, repetition, REPLACE$, DATE$ and TIME$.
// Positions and lengths count UTF-8 characters; bytes that are not UTF-8 pass through.
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "core/builtin_dispatch.h"
#include "core/errors.h"
#include "core/text.h"

// Runs the text built-ins: text_builtin picks a handler by id, and the handler reads its
// arguments, computes on UTF-8 bytes and stores one Value in result. The handlers share one
// signature and keep no state between calls; name is passed along for error messages. They do not
// check that count covers the arguments they need, so that has to be settled before the call. Code
// after a raise relies on the raise not returning.
constexpr int32_t k_repeat_limit = 10000000;
// The highest Unicode code point, 1114111 in decimal as the error texts of CHR$ and STRING$ give
// it.
constexpr int32_t k_last_code_point = 0x10FFFF;

// Only a pointer is passed on, without a length, so a zero byte inside text would end the string
// there.
static void set_text(Value* result, const std::string& text)
{
    make_string_value(result, text.c_str());
}

// Takes the bytes from from up to but not including to. Both must point into the same string with
// to not before from, as a negative difference would become a huge size.
static void set_text_piece(Value* result, const char* from, const char* to)
{
    set_text(result, std::string(from, static_cast<size_t>(to - from)));
}

// Works on the double, before any cast, so that fractions and out-of-range values are refused and
// not cut down. NaN fails the first comparison and infinity the upper limit. Code 0 would end the
// string, and D800-DFFF are surrogates, which UTF-8 does not encode.
static bool is_valid_code_point(double code)
{
    return code == std::floor(code) && code >= 1 && code <= k_last_code_point &&
           !(code >= 0xD800 && code <= 0xDFFF);
}

static void append_code_point(std::string* text, uint32_t cp)
{
    // Four bytes is the longest UTF-8 sequence. The buffer gets no terminator here, so append is
    // given the length.
    char bytes[4];
    text->append(bytes, static_cast<size_t>(utf8_encode(cp, bytes)));
}

// Every character of s through fold; a byte that is not UTF-8 is copied as it is.
static void map_characters(Value* result, const char* s, uint32_t (*fold)(uint32_t))
{
    std::string out;
    out.reserve(strlen(s));
    int32_t cp;
    for (int length; (length = utf8_read_codepoint(s, &cp)) > 0; s += length) {
        // A genuine code point from 0x80 up takes at least two bytes, so length 1 with such a
        // value means a stray byte. Folding and encoding it would alter the data: a lone E9 would
        // come out of UCASE$ as the two bytes of C9.
        if (length == 1 && cp >= 0x80)
            out += *s;
        else
            append_code_point(&out, fold(static_cast<uint32_t>(cp)));
    }
    set_text(result, out);
}

// ---- Upper case -------------------------------------------------------------------------

enum Parity { ANY_CODE, ODD_CODE, EVEN_CODE };

// One run of code points, both ends included, that share a distance to their capitals. In
// alphabets where small and capital letters alternate, parity picks out the small ones.
struct UpperRange {
    uint32_t first;
    uint32_t last;
    int32_t delta;
    Parity parity;  // which code points of the range move; the others are capitals already
};

static const UpperRange UPPER_RANGES[] = {
    {'a', 'z', -32, ANY_CODE},
    {0xE0, 0xF6, -32, ANY_CODE},
    {0xF8, 0xFE, -32, ANY_CODE},
    {0xFF, 0xFF, 0x178 - 0xFF, ANY_CODE},
    {0x100, 0x130, -1, ODD_CODE},
    {0x131, 0x131, 'I' - 0x131, ANY_CODE},
    {0x132, 0x137, -1, ODD_CODE},
    {0x139, 0x148, -1, EVEN_CODE},
    {0x14A, 0x177, -1, ODD_CODE},
    {0x179, 0x17E, -1, EVEN_CODE},
    {0x17F, 0x17F, 'S' - 0x17F, ANY_CODE},
    {0x3B1, 0x3C1, -32, ANY_CODE},
    {0x3C3, 0x3C9, -32, ANY_CODE},
    {0x430, 0x44F, -32, ANY_CODE},
    {0x450, 0x45F, -80, ANY_CODE},
};

// Gives the capital of cp, or cp itself if it has none in the table. The ranges do not overlap, so
// the first one that holds cp decides.
static uint32_t fold_upper(uint32_t cp)
{
    for (const UpperRange& range : UPPER_RANGES) {
        if (cp < range.first || cp > range.last)
            continue;
        // The two comparisons agree when cp has the parity the range asks for. In the odd range
        // 101 moves to 100 while 100 stays; in the even range 13A moves to 139.
        bool moves = range.parity == ANY_CODE || (cp % 2 == 1) == (range.parity == ODD_CODE);
        // The sum is done in signed arithmetic because delta may be negative.
        return moves ? static_cast<uint32_t>(static_cast<int32_t>(cp) + range.delta) : cp;
    }
    return cp;
}

// ---- Lengths and pieces -----------------------------------------------------------------

static int32_t rounded_count(const Value* args, int index, const char* name)
{
    int32_t n = round_to_int(arg_number(args, index, name));
    // A negative count acts as 0, so LEFT$ and RIGHT$ return an empty text and raise no error.
    return n < 0 ? 0 : n;
}

static void text_len(Value* result, const Value* args, int, const char* name)
{
    *result = number_value(utf8_count(arg_string(args, 0, name)));
}

// The count is not capped to the length here; stopping at the end of the text is left to
// utf8_skip.
static void text_left(Value* result, const Value* args, int, const char* name)
{
    const char* s = arg_string(args, 0, name);
    set_text_piece(result, s, utf8_skip(s, rounded_count(args, 1, name)));
}

static void text_right(Value* result, const Value* args, int, const char* name)
{
    const char* s = arg_string(args, 0, name);
    int32_t n = rounded_count(args, 1, name);
    int32_t length = utf8_count(s);
    // Skips what is not wanted: for "HELLO" and 2 it passes 5 - 2 = 3 characters and leaves "LO".
    // A count of the full length or more skips nothing and returns the whole text.
    const char* from = utf8_skip(s, n < length ? length - n : 0);
    set_text(result, from);
}

static void text_mid(Value* result, const Value* args, int count, const char* name)
{
    const char* s = arg_string(args, 0, name);
    int32_t start = round_to_int(arg_number(args, 1, name));
    // A start before the text moves to 1 without shortening the piece, so MID$("HELLO", -1, 2) is
    // "HE".
    if (start < 1)
        start = 1;
    int32_t length = utf8_count(s);
    // Without a third argument the full length is asked for, which reaches the end from any start.
    int32_t wanted = count > 2 ? round_to_int(arg_number(args, 2, name)) : length;
    // An empty text also ends here, since its length 0 is below the smallest start, 1.
    if (start > length || wanted < 1) {
        set_text(result, "");
        return;
    }
    const char* from = utf8_skip(s, start - 1);
    set_text_piece(result, from, utf8_skip(from, wanted));
}

// Turns a byte pointer found by strstr into a count of characters. end must lie within the text of
// s, at its terminator at the latest.
static int32_t characters_before(const char* s, const char* end)
{
    int32_t count = 0;
    int32_t cp;
    for (; s < end; count++)
        s += utf8_read_codepoint(s, &cp);
    return count;
}

// INSTR([start,] s, find): the start is optional in front, so the texts move with it.
static void text_instr(Value* result, const Value* args, int count, const char* name)
{
    int first_text = count > 2 ? 1 : 0;
    int32_t start = first_text ? round_to_int(arg_number(args, 0, name)) : 1;
    const char* s = arg_string(args, first_text, name);
    const char* find = arg_string(args, first_text + 1, name);
    if (start < 1)
        start = 1;
    *result = number_value(0);
    // A start one past the last character is still allowed, so INSTR(4, "abc", "") gives 4;
    // anything beyond gives 0.
    if (utf8_count(s) < start - 1)
        return;
    const char* found = strstr(utf8_skip(s, start - 1), find);
    // Counts from the beginning of s and not from the start position: INSTR(3, "banana", "an")
    // searches "nana" and returns 4.
    if (found)
        *result = number_value(characters_before(s, found) + 1);
}

// ---- Trimming and case -------------------------------------------------------------------

static const char* skip_leading_blanks(const char* s)
{
    // Only the space character counts as a blank; tabs stay.
    while (*s == ' ')
        s++;
    return s;
}

static const char* trailing_blanks_start(const char* s)
{
    const char* end = s + strlen(s);
    // The test against s stops an all-blank text at its beginning. Stepping back by bytes is fine,
    // as a space byte never occurs inside a longer UTF-8 character.
    while (end > s && end[-1] == ' ')
        end--;
    return end;
}

static void text_ltrim(Value* result, const Value* args, int, const char* name)
{
    set_text(result, skip_leading_blanks(arg_string(args, 0, name)));
}

static void text_rtrim(Value* result, const Value* args, int, const char* name)
{
    const char* s = arg_string(args, 0, name);
    set_text_piece(result, s, trailing_blanks_start(s));
}

static void text_trim(Value* result, const Value* args, int, const char* name)
{
    // Leading blanks go first, so an all-blank text is already empty when its end is sought.
    const char* s = skip_leading_blanks(arg_string(args, 0, name));
    set_text_piece(result, s, trailing_blanks_start(s));
}

static void text_lcase(Value* result, const Value* args, int, const char* name)
{
    map_characters(result, arg_string(args, 0, name), fold_lower);
}

static void text_ucase(Value* result, const Value* args, int, const char* name)
{
    map_characters(result, arg_string(args, 0, name), fold_upper);
}

// ---- Characters and codes ------------------------------------------------------------------

static void text_chr(Value* result, const Value* args, int, const char* name)
{
    double code = arg_number(args, 0, name);
    if (!is_valid_code_point(code))
        raise_runtime_error("CHR$: character code must be an integer 1-1114111 (Unicode)");
    std::string out;
    append_code_point(&out, static_cast<uint32_t>(code));
    set_text(result, out);
}

static void text_asc(Value* result, const Value* args, int, const char* name)
{
    const char* s = arg_string(args, 0, name);
    if (*s == '\0')
        raise_runtime_error("ASC needs a non-empty string");
    int32_t cp;
    utf8_read_codepoint(s, &cp);
    *result = number_value(cp);
}

// Raises on a negative count, unlike rounded_count. The limit applies to repetitions and not
// bytes, so STRING$ with a four-byte character can reach 40 million bytes.
static int32_t repeat_count(const Value* args, const char* name)
{
    int32_t n = round_to_int(arg_number(args, 0, name));
    if (n < 0)
        raise_runtime_error("%s: count cannot be negative", name);
    if (n > k_repeat_limit)
        raise_runtime_error("%s: string too long", name);
    return n;
}

static void set_repeated(Value* result, const std::string& unit, int32_t n)
{
    std::string out;
    // Reserving the full size first avoids regrowing and copying while the units are added.
    out.reserve(unit.size() * static_cast<size_t>(n));
    for (int32_t i = 0; i < n; i++)
        out += unit;
    set_text(result, out);
}

// The character STRING$ repeats: the first of a text, or the one with a numeric code.
static std::string repeated_character(const Value* args, const char* name)
{
    // Read directly and not through arg_string, because both a text and a number are accepted
    // here.
    const Value* c = &args[1];
    if (c->kind == VAL_STRING) {
        const char* s = value_text(c);
        if (*s == '\0')
            raise_runtime_error("STRING$ needs a character, not an empty string");
        int32_t cp;
        // Copies the bytes of the first character without decoding and encoding them again, so a
        // stray byte is repeated unchanged.
        return std::string(s, static_cast<size_t>(utf8_read_codepoint(s, &cp)));
    }
    if (c->kind != VAL_NUMBER)
        raise_argument_not_number(1, name);
    if (!is_valid_code_point(c->number))
        raise_runtime_error("STRING$: character code must be 1-1114111 (Unicode)");
    std::string out;
    append_code_point(&out, static_cast<uint32_t>(c->number));
    return out;
}

static void text_string(Value* result, const Value* args, int, const char* name)
{
    // Done in a statement of its own so that a bad count is reported before a bad character; the
    // order of evaluation within one argument list is not fixed.
    int32_t n = repeat_count(args, name);
    set_repeated(result, repeated_character(args, name), n);
}

static void text_space(Value* result, const Value* args, int, const char* name)
{
    set_repeated(result, " ", repeat_count(args, name));
}

// ---- Number text ---------------------------------------------------------------------------

static void text_str(Value* result, const Value* args, int, const char* name)
{
    char text[NUMBER_TEXT_SIZE];
    number_to_text(arg_number(args, 0, name), text);
    set_text(result, text);
}

static void text_val(Value* result, const Value* args, int, const char* name)
{
    const char* s = arg_string(args, 0, name);
    // strspn gives the index of the first character that is neither space nor tab. If that is the
    // terminator, the text is empty or blank and counts as 0, not as an error.
    if (s[strspn(s, " \t")] == '\0') {
        *result = number_value(0);
        return;
    }
    double x;
    if (!text_to_number(s, &x))
        raise_runtime_error("VAL: \"%s\" is not a number", s);
    *result = number_value(x);
}

// ---- Replacing -------------------------------------------------------------------------------

static void text_replace(Value* result, const Value* args, int, const char* name)
{
    const char* s = arg_string(args, 0, name);
    const char* find = arg_string(args, 1, name);
    const char* with = arg_string(args, 2, name);
    // strstr finds an empty text at once and the loop would then advance by nothing, never ending.
    if (*find == '\0')
        raise_runtime_error("REPLACE$: the text to replace cannot be empty");
    size_t find_length = strlen(find);
    std::string out;
    // The search goes on behind the hit in the source, so inserted text is not searched again:
    // REPLACE$("aaa", "aa", "a") gives "aa".
    for (const char* hit; (hit = strstr(s, find)) != nullptr; s = hit + find_length) {
        out.append(s, static_cast<size_t>(hit - s));
        out += with;
    }
    // The rest after the last hit, or the whole text if there was none.
    out += s;
    set_text(result, out);
}

// ---- Date and time ----------------------------------------------------------------------------

static void set_local_time_text(Value* result, const char* format)
{
    time_t now = time(nullptr);
    // localtime may return null, in which case the text stays empty. Its result lies in storage
    // shared with later calls, so it is formatted straight away.
    const struct tm* local = localtime(&now);
    char text[64] = "";
    if (local)
        strftime(text, sizeof text, format, local);
    set_text(result, text);
}

static void text_date(Value* result, const Value*, int, const char*)
{
    set_local_time_text(result, "%Y%m%d");
}

static void text_time(Value* result, const Value*, int, const char*)
{
    set_local_time_text(result, "%H:%M:%S");
}

// ---- The table -----------------------------------------------------------------------------

using TextFn = void (*)(Value* result, const Value* args, int count, const char* name);

constexpr int TEXT_FIRST_ID = 39;

// Ids 39 to 56 in order.
static const TextFn TEXT_ROWS[] = {
    text_chr,    // 39 CHR$
    text_lcase,  // 40 LCASE$
    text_len,    // 41 LEN
    text_ltrim,  // 42 LTRIM$
    text_asc,    // 43 ASC
    text_instr,  // 44 INSTR
    text_string, // 45 STRING$
    text_space,  // 46 SPACE$
    text_rtrim,  // 47 RTRIM$
    text_str,    // 48 STR$
    text_ucase,  // 49 UCASE$
    text_val,    // 50 VAL
    text_date,   // 51 DATE$
    text_time,   // 52 TIME$
    text_trim,   // 53 TRIM$
    text_left,   // 54 LEFT$
    text_right,  // 55 RIGHT$
    text_mid,    // 56 MID$
};

// Taken from the array so that the upper bound in text_handler follows it: 18 rows cover ids 39 to
// 56.
constexpr int TEXT_ROW_COUNT = sizeof TEXT_ROWS / sizeof TEXT_ROWS[0];
// REPLACE$ lies outside the unbroken run of ids, so text_handler tests for it separately.
constexpr int REPLACE_ID = 84;

static TextFn text_handler(int id)
{
    if (id == REPLACE_ID)
        return text_replace;
    // Id 56 gives row 17, the last; 57 gives 18 and 10 gives -29, and both yield a null handler.
    int row = id - TEXT_FIRST_ID;
    return row >= 0 && row < TEXT_ROW_COUNT ? TEXT_ROWS[row] : nullptr;
}

// An id without a handler here means that the dispatch sent it to the wrong place, so the error is
// an internal one and not the program's.
void text_builtin(Value* result, int id, Value* args, int count, const char* name)
{
    TextFn handler = text_handler(id);
    if (!handler)
        raise_runtime_error("Internal error: %s is not a text built-in", name);
    handler(result, args, count, name);
}
