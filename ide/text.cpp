// UTF-16 text helpers (see text.h). Invalid UTF-8 becomes U+FFFD, one per bad byte.
#include "text.h"

// Converts between UTF-8 and UTF-16 and offers the cutting, comparing and number parsing that the
// settings and status code rely on. Decoding checks one sequence at a time and passes its code
// point on to be stored as one or two units. Malformed input never stops a conversion but turns
// into a replacement character. The cuts avoid leaving half a character at the end.
static void append_code_point(std::u16string& out, uint32_t cp)
{
    // Code points above the 16-bit range become a surrogate pair: U+1F600 leaves 0xF600, which
    // splits into D83D and DE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += (char16_t)(0xD800 + (cp >> 10));
        out += (char16_t)(0xDC00 + (cp & 0x3FF));
    } else {
        out += (char16_t)cp;
    }
}

// Length of the UTF-8 sequence at s[i] and its code point, 0 when it is not well formed.
static size_t utf8_sequence(const std::string& s, size_t i, uint32_t* cp)
{
    unsigned char c = (unsigned char)s[i];
    size_t len;
    uint32_t value;
    if (c < 0x80) {
        *cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        // C0 and C1 are refused as first bytes because they could only spell ASCII characters in
        // an overlong form.
        len = 2, value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, value = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; k++) {
        unsigned char t = (unsigned char)s[i + k];
        if ((t & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (t & 0x3F);
    }
    static const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogates and values past the Unicode range. E0 80 80 has the right
    // shape but gives 0, below the 0x800 that a three-byte form must reach.
    if (value < smallest[len] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *cp = value;
    return len;
}

std::u16string text_from_utf8(const std::string& utf8)
{
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        uint32_t cp;
        size_t len = utf8_sequence(utf8, i, &cp);
        if (len == 0) {
            out += u'\uFFFD';
            // Advancing by a single byte lets a good character right after a bad byte still be
            // read. A cut-off E2 82 gives two replacement characters.
            i++;
        } else {
            append_code_point(out, cp);
            i += len;
        }
    }
    return out;
}

std::string text_to_utf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        uint32_t cp = text[i];
        // A full pair is joined and its second unit skipped: D83D DE00 gives U+1F600. A surrogate
        // without its partner is replaced, as UTF-8 has no valid form for it.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            i++;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += (char)cp;
        } else if (cp < 0x800) {
            out += (char)(0xC0 | (cp >> 6));
            out += (char)(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += (char)(0xE0 | (cp >> 12));
            out += (char)(0x80 | ((cp >> 6) & 0x3F));
            out += (char)(0x80 | (cp & 0x3F));
        } else {
            out += (char)(0xF0 | (cp >> 18));
            out += (char)(0x80 | ((cp >> 12) & 0x3F));
            out += (char)(0x80 | ((cp >> 6) & 0x3F));
            out += (char)(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::u16string text_from_ascii(const char* ascii)
{
    std::u16string out;
    for (; *ascii; ascii++)
        out += (char16_t)(unsigned char)*ascii;
    return out;
}

std::u16string text_decimal(int64_t value)
{
    return text_from_ascii(std::to_string(value).c_str());
}

std::u16string text_cut(const std::u16string& text, size_t units)
{
    if (text.size() <= units)
        return text;
    size_t n = units;
    // A high surrogate at the end would lose its partner, so the result may be one unit shorter
    // than asked.
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
        n--;
    return text.substr(0, n);
}

std::string text_cut_utf8(const std::string& text, size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    size_t n = bytes;
    // `text[n]` is the first byte dropped. While it is a continuation byte the cut lies inside a
    // character and moves back: 7A C5 82 cut to 2 bytes leaves only 7A.
    while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80)
        n--;
    return text.substr(0, n);
}

static char16_t fold_case(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return (char16_t)(c - 32);
    // Latin-1 small letters lie 32 above their capitals. F7 is the division sign and has no
    // capital.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return (char16_t)(c - 32);
    // Latin Extended-A pairs: even code upper, odd lower (the Polish letters among them).
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
        c != 0x17F) {
        // In these two ranges the pairs are the other way round, with odd capitals: 0x142 folds to
        // 0x141, while elsewhere 0x105 folds to 0x104.
        bool odd_lower = !(c >= 0x139 && c <= 0x148) && !(c >= 0x179 && c <= 0x17E);
        if (odd_lower)
            return (char16_t)(c & ~1);
        return (char16_t)((c & 1) ? c : c - 1);
    }
    return c;
}

// Folding maps one unit to one unit, so texts of different length can never be equal.
bool text_equal_nocase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (fold_case(a[i]) != fold_case(b[i]))
            return false;
    return true;
}

// Reads leading blanks, one sign and then digits up to the first other character: "12ab" gives 12,
// and a text without digits gives 0.
int64_t text_parse_int(const std::u16string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        i++;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; i++) {
        // Checked before multiplying, so that adding a digit of up to 9 cannot overflow.
        if (value > (INT64_MAX - 9) / 10)
            break;  // longer numbers keep their first 18 digits
        value = value * 10 + (text[i] - u'0');
    }
    return negative ? -value : value;
}

// Either kind of slash separates. A path that ends in one gives an empty name.
std::u16string text_file_part(const std::u16string& path)
{
    size_t cut = path.find_last_of(u"\\/");
    return cut == std::u16string::npos ? path : path.substr(cut + 1);
}
