// Text services: UTF-8 decoding and encoding, the language's number text in both
// directions, the case and accent folds behind LCASE$ and collation, the string buffer
// and the separated-line writer. Stateless; allocation goes through the memory helpers.
#include "core/text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"

// Counting, skipping and collation walk a string with utf8_read_codepoint, which advances at least
// one byte until the terminator, so malformed input can't stall them. Number parsing filters the
// text first and lets strtod convert it, while printing handles whole numbers itself and leaves
// the rest to printf. Comparison tries numeric value first, then ever finer text folds. The
// separated-line writer builds on the string buffer, whose text pointer stays NULL until something
// is appended, a case csv_join has to cover at its end.
static bool is_continuation(unsigned char c)
{
    return c >= 0x80 && c <= 0xBF;
}

// Code point of a well-formed multi-byte form at s, or -1.
static int32_t decode_multibyte(const unsigned char* s, int length)
{
    // Indexed by sequence length: keeps the payload bits of the lead byte. Entries 0 and 1 are
    // fillers, since callers pass 2 to 4.
    static const unsigned char lead_mask[5] = {0, 0, 0x1F, 0x0F, 0x07};
    int32_t cp = s[0] & lead_mask[length];
    for (int i = 1; i < length; i++) {
        // The terminator isn't a continuation byte either, so a sequence cut off by the end of the
        // string stops here before anything past it is read.
        if (!is_continuation(s[i]))
            return -1;
        // Each continuation byte adds six bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // Refuses overlong three-byte forms and the UTF-16 surrogates. Two-byte forms need no such
    // test because multibyte_length already refuses the leads C0 and C1.
    if (length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
        return -1;
    if (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))
        return -1;
    return cp;
}

// Length announced by a lead byte, or 0 for a byte that can't start a sequence: a stray
// continuation, C0 and C1 (overlong only), or F5 and above (past U+10FFFF).
static int multibyte_length(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

int utf8_read_codepoint(const char* s, int32_t* cp)
{
    // Read as unsigned, or bytes from 0x80 up could turn negative where char is signed and pass
    // the ASCII test.
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
    *cp = u[0];
    if (u[0] == 0)
        return 0;
    if (u[0] < 0x80)
        return 1;
    int length = multibyte_length(u[0]);
    if (length == 0)
        return 1;
    int32_t decoded = decode_multibyte(u, length);
    // On a malformed sequence just the lead byte is consumed, with *cp still holding its value, so
    // decoding resumes at the very next byte.
    if (decoded < 0)
        return 1;
    *cp = decoded;
    return length;
}

// Counts characters, not bytes: C3 A9 counts as one, while a lone C3 also counts as one because
// undecodable bytes stand for themselves.
int utf8_count(const char* s)
{
    int count = 0;
    int32_t cp;
    for (int length; (length = utf8_read_codepoint(s, &cp)) > 0; s += length)
        count++;
    return count;
}

// Stops at the terminator when n exceeds the characters left, so the result never points past the
// string; n of zero or less returns s itself.
const char* utf8_skip(const char* s, int n)
{
    int32_t cp;
    for (; n > 0; n--) {
        int length = utf8_read_codepoint(s, &cp);
        if (length == 0)
            break;
        s += length;
    }
    return s;
}

int utf8_encode(uint32_t cp, char* out)
{
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    // For example U+20AC gives E2 82 AC: the top four bits go in the lead, then two groups of six.
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

static bool in_range(uint32_t cp, uint32_t first, uint32_t last)
{
    return cp >= first && cp <= last;
}

// Latin Extended-A pairs capitals and small letters by parity, in two runs.
static uint32_t fold_latin_extended_a(uint32_t cp)
{
    // U+0130 and U+0178 break the parity rule: their small letters lie outside this block, at
    // plain i and at U+00FF.
    if (cp == 0x130)
        return 'i';
    if (cp == 0x178)
        return 0xFF;
    // In these runs the capital is even, so 0x100 becomes 0x101 and 0x101 stays.
    if (in_range(cp, 0x100, 0x12F) || in_range(cp, 0x131, 0x137) || in_range(cp, 0x14A, 0x177))
        return cp % 2 == 0 ? cp + 1 : cp;
    // Here the capital is odd, so 0x139 becomes 0x13A. Code points in neither run, such as 0x138
    // and 0x17F, come back unchanged.
    if (in_range(cp, 0x139, 0x148) || in_range(cp, 0x179, 0x17E))
        return cp % 2 == 1 ? cp + 1 : cp;
    return cp;
}

uint32_t fold_lower(uint32_t cp)
{
    if (cp < 0x80)
        return in_range(cp, 'A', 'Z') ? cp + 32 : cp;
    // 0xD7 is the multiplication sign, sitting in the middle of the capitals; adding 32 would turn
    // it into the division sign.
    if (in_range(cp, 0xC0, 0xDE) && cp != 0xD7)
        return cp + 32;
    if (in_range(cp, 0x100, 0x17F))
        return fold_latin_extended_a(cp);
    // Greek and basic Cyrillic capitals lie 32 below their small letters; 0x3A2 is skipped because
    // it is unassigned. The Cyrillic run from 0x400 is 80 away instead.
    if (in_range(cp, 0x391, 0x3A1) || in_range(cp, 0x3A3, 0x3A9) || in_range(cp, 0x410, 0x42F))
        return cp + 32;
    if (in_range(cp, 0x400, 0x40F))
        return cp + 80;
    return cp;
}

// Base letters of U+00E0-U+00FF and U+0100-U+017F; letters with no decomposition fold
// to the letter they are drawn from.
static const char k_latin1_base[] = "aaaaaaaceeeeiiiidnooooo/ouuuuyty";
static const char k_latin_ext_a_base[] =
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiiijjkkkllllllllllnnnnnnnnnoooooooorrrrrrsss"
    "sssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
static_assert(sizeof k_latin1_base - 1 == 32, "one letter per code point U+00E0-U+00FF");
static_assert(sizeof k_latin_ext_a_base - 1 == 128, "one letter per code point U+0100-U+017F");

uint32_t fold_accent(uint32_t cp)
{
    // Folding case first means the tables need small-letter positions only for Latin-1: 0xC9
    // becomes 0xE9, then index 9, which is e.
    cp = fold_lower(cp);
    if (cp == 0xDF)
        return 's';
    // The division sign 0xF7 is left alone; its table slot merely keeps the later positions
    // aligned.
    if (in_range(cp, 0xE0, 0xFF) && cp != 0xF7)
        return static_cast<unsigned char>(k_latin1_base[cp - 0xE0]);
    if (in_range(cp, 0x100, 0x17F))
        return static_cast<unsigned char>(k_latin_ext_a_base[cp - 0x100]);
    return cp;
}

// "1E+015" and "1E+15" both become "1E+15": exponent zeros go while a digit remains.
static void trim_exponent_zeros(char* text)
{
    char* e = strchr(text, 'E');
    if (!e)
        return;
    char* digits = e + 1;
    if (*digits == '+' || *digits == '-')
        digits++;
    char* first = digits;
    // Stops before the last digit, so an all-zero exponent still keeps one zero.
    while (first[0] == '0' && first[1] != '\0')
        first++;
    // Source and destination overlap, hence memmove; the extra byte carries the terminator.
    memmove(digits, first, strlen(first) + 1);
}

// The digits printf's "%.0f" gives for a whole number below the print limit, without
// printf's general path (STR$ and PRINT of counters are hot).
static void whole_to_text(int64_t n, char* out)
{
    char digits[24];
    int count = 0;
    // Negating in unsigned arithmetic is defined even for INT64_MIN, whose magnitude doesn't fit
    // in int64_t.
    uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    // Digits come out lowest first and are copied back in reverse below. The loop body runs at
    // least once, so zero would still give a digit.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (n < 0)
        *out++ = '-';
    while (count)
        *out++ = digits[--count];
    *out = '\0';
}

void number_to_text(double x, char* out)
{
    // Also catches negative zero, which would otherwise keep its sign in printf output.
    if (x == 0) {
        strcpy(out, "0");
        return;
    }
    // Whole below the print limit (never a NaN or an infinity, which fail the test).
    if (std::fabs(x) < 1e15) {
        // The magnitude limit just tested makes this cast defined; the round trip then tells whole
        // numbers from those with a fraction.
        int64_t whole = static_cast<int64_t>(x);
        if (static_cast<double>(whole) == x) {
            whole_to_text(whole, out);
            return;
        }
    }
    // printf spells these differently per C library; one spelling everywhere.
    if (std::isnan(x)) {
        strcpy(out, "NAN");
        return;
    }
    if (std::isinf(x)) {
        strcpy(out, x < 0 ? "-INF" : "INF");
        return;
    }
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3. A value of
    // 1e15 gets here and prints as 1E+15.
    format_into(out, NUMBER_TEXT_SIZE, "%.15G", x);
    trim_exponent_zeros(out);
}

void format_number_text(double x, char* out)
{
    number_to_text(x, out);
}

static bool is_blank_or_tab(char c)
{
    return c == ' ' || c == '\t';
}

static const char* skip_blanks_and_tabs(const char* s)
{
    while (is_blank_or_tab(*s))
        s++;
    return s;
}

static int digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    // Larger than any radix in use, so the caller's single comparison rejects non-digits and
    // digits too big for the radix alike.
    return 99;
}

static int radix_of_prefix(char letter)
{
    switch (letter) {
    case 'H': case 'h': return 16;
    case 'B': case 'b': return 2;
    case 'O': case 'o': return 8;
    default: return 0;
    }
}

// s is just after the "&X" prefix.
static int radix_text_to_number(const char* s, int radix, double* out)
{
    double value = 0;
    const char* start = s;
    for (; *s && !is_blank_or_tab(*s); s++) {
        int digit = digit_value(*s);
        if (digit >= radix)
            return 0;
        // Accumulating in a double can't wrap: a very long text loses low digits or reaches
        // infinity, which the test below refuses. &HFFFF gives 65535, never a negative number.
        value = value * radix + digit;
    }
    // Refuses a prefix without digits, and anything but blanks after the digits, as in "&H1 2".
    if (s == start || *skip_blanks_and_tabs(s) != '\0' || !std::isfinite(value))
        return 0;
    *out = value;
    return 1;
}

// Keeps from strtod the forms it would accept but the language doesn't, such as inf, nan and 0x10.
// It doesn't check order, so "1 2" passes here and fails later on its unread tail.
static bool has_only_decimal_characters(const char* s)
{
    bool digit_seen = false;
    for (; *s; s++) {
        if (*s >= '0' && *s <= '9')
            digit_seen = true;
        else if (!strchr("+-.eE \t", *s))
            return false;
    }
    return digit_seen;
}

int text_to_number(const char* s, double* out)
{
    s = skip_blanks_and_tabs(s);
    // With an unknown letter after it, the ampersand falls through and the character filter
    // rejects it.
    if (s[0] == '&') {
        int radix = radix_of_prefix(s[1]);
        if (radix != 0)
            return radix_text_to_number(s + 2, radix, out);
    }
    if (!has_only_decimal_characters(s))
        return 0;
    char* end = nullptr;
    double value = strtod(s, &end);
    // An overflowing text such as 1E999 becomes infinity in strtod and is refused here.
    if (end == s || *skip_blanks_and_tabs(end) != '\0' || !std::isfinite(value))
        return 0;
    *out = value;
    return 1;
}

// Whole text one number, blanks (spaces) allowed around it.
static bool collate_number(const char* s, double* value)
{
    while (*s == ' ')
        s++;
    if (*s == '\0')
        return false;
    // No character filter runs first, so strtod's wider forms, such as nan or 0x10, count as
    // numbers when collating.
    char* end = nullptr;
    *value = strtod(s, &end);
    if (end == s)
        return false;
    while (*end == ' ')
        end++;
    return *end == '\0';
}

static int compare_folded(const char* a, const char* b, uint32_t (*fold)(uint32_t))
{
    for (;;) {
        int32_t ca, cb;
        int la = utf8_read_codepoint(a, &ca);
        int lb = utf8_read_codepoint(b, &cb);
        // At the end of either string the shorter one sorts first, so an empty string precedes
        // everything but another empty one.
        if (la == 0 || lb == 0)
            return la == lb ? 0 : (la ? 1 : -1);
        uint32_t fa = fold(static_cast<uint32_t>(ca));
        uint32_t fb = fold(static_cast<uint32_t>(cb));
        if (fa != fb)
            return fa < fb ? -1 : 1;
        a += la;
        b += lb;
    }
}

int collate_compare(const char* a, const char* b)
{
    double na, nb;
    // Two numeric texts are settled by value alone: "9" comes before "10", and "1" equals "1.0"
    // with no byte comparison after it.
    if (collate_number(a, &na) && collate_number(b, &nb))
        return na < nb ? -1 : (na > nb ? 1 : 0);
    // Each finer pass runs only on a tie: "E" and "é" tie without accents and then differ in the
    // second pass, while "A" and "a" tie in both and are split by bytes.
    int order = compare_folded(a, b, fold_accent);
    if (order == 0)
        order = compare_folded(a, b, fold_lower);
    if (order == 0) {
        int bytes = strcmp(a, b);
        order = bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
    }
    return order;
}

void strbuf_append_char(StrBuf* buf, char c)
{
    // Two bytes of room are needed: the character and the terminator.
    if (buf->capacity < buf->length + 2) {
        buf->capacity = buf->capacity == 0 ? 32 : buf->capacity * 2;
        buf->text = static_cast<char*>(mem_realloc(buf->text, buf->capacity));
    }
    buf->text[buf->length++] = c;
    buf->text[buf->length] = '\0';
}

// All at once, to the capacity that appending byte by byte would reach.
void strbuf_append(StrBuf* buf, const char* text)
{
    size_t length = strlen(text);
    if (length == 0)
        return;
    // The text must not lie inside the buffer itself, since growing may move the block away from
    // under it. Adding 40 bytes to an empty buffer needs 41 and allocates 64.
    size_t needed = buf->length + length + 1;
    if (buf->capacity < needed) {
        size_t capacity = buf->capacity;
        while (capacity < needed)
            capacity = capacity == 0 ? 32 : capacity * 2;
        buf->text = static_cast<char*>(mem_realloc(buf->text, capacity));
        buf->capacity = capacity;
    }
    memcpy(buf->text + buf->length, text, length + 1);
    buf->length += length;
}

static bool csv_field_needs_quotes(const char* field, char separator)
{
    // The field must not be empty, or the last-character index would wrap; strbuf_append_csv_field
    // returns before calling with one.
    size_t length = strlen(field);
    if (field[0] == ' ' || field[length - 1] == ' ')
        return true;
    // A zero separator needs its own test because strchr finds the terminator for it, which would
    // quote every field.
    if (separator != '\0' && strchr(field, separator))
        return true;
    return strpbrk(field, "\"\r\n") != nullptr;
}

void strbuf_append_csv_field(StrBuf* buf, const char* field, char separator)
{
    // An empty or NULL field adds nothing, so it shows only as two separators in a row.
    if (!field || !*field)
        return;
    if (!csv_field_needs_quotes(field, separator)) {
        strbuf_append(buf, field);
        return;
    }
    strbuf_append_char(buf, '"');
    for (; *field; field++) {
        // An inner quote is written twice, so a"b becomes "a""b".
        if (*field == '"')
            strbuf_append_char(buf, '"');
        strbuf_append_char(buf, *field);
    }
    strbuf_append_char(buf, '"');
}

char* csv_join(char** fields, int count, char separator)
{
    StrBuf buf{};
    for (int i = 0; i < count; i++) {
        if (i > 0 && separator != '\0')
            strbuf_append_char(&buf, separator);
        strbuf_append_csv_field(&buf, fields[i], separator);
    }
    // With no fields, or only empty ones and no separators, the buffer was never allocated. The
    // field strings stay the caller's.
    return buf.text ? buf.text : mem_strdup("");
}
