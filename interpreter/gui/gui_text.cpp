// UTF-8 and UTF-16 conversion and the caption, edit-field and TABLE-row text rules.
// The strict decoder accepts exactly the UTF-8 that the system's strict conversion
// accepts; the Wine test of the toolkit holds the two side by side.
#include "gui/gui_text.h"

#include <cctype>
#include <cstdint>
#include <cstring>

// Length of the valid sequence at s, with its code point; 0 when it is not valid.
static size_t utf8_sequence(const unsigned char* s, size_t left, uint32_t& cp) {
    unsigned char b = s[0];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    size_t n;
    uint32_t min;
    // 0x80 to 0xBF are continuation bytes and cannot start a character; 0xC0 and 0xC1 could only
    // start overlong forms. Both fall through to the refusal.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        cp = b & 0x07;
        min = 0x10000;
    } else
        return 0;
    // Checked before the continuation bytes are read, so a sequence cut off at the end never reads
    // past the text.
    if (left < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // The minimum catches overlong forms the first byte lets through: E0 80 80 decodes to 0, below
    // 0x800. ED A0 80 gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000, above the last
    // code point.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

static std::u16string widen_bytes(const unsigned char* s, size_t length) {
    std::u16string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) out += char16_t(s[i]);
    return out;
}

static std::u16string utf8_to_wide(const char* text, size_t length) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    std::u16string out;
    out.reserve(length);
    for (size_t i = 0; i < length;) {
        uint32_t cp;
        size_t n = utf8_sequence(s + i, length - i, cp);
        // One bad sequence drops everything decoded so far and widens the whole text, so the two
        // readings never mix: C3 A9 FF becomes the three units 00C3 00A9 00FF, although C3 A9
        // alone is valid.
        if (n == 0) return widen_bytes(s, length);
        i += n;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and whose lower ten bits
            // 0x200 give DE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

std::u16string gui_utf8_to_wide(const char* text) {
    return text ? utf8_to_wide(text, std::strlen(text)) : std::u16string();
}

std::u16string gui_utf8_to_wide(const std::string& text) {
    return utf8_to_wide(text.data(), text.size());
}

// The caller passes no surrogates: gui_wide_to_utf8 joins or replaces them first. U+20AC takes the
// three-byte branch and becomes E2 82 AC.
static void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

static bool is_high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
static bool is_low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

std::string gui_wide_to_utf8(const char16_t* wtext, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        char16_t u = wtext[i];
        // The length test comes before the look at the next unit, so a high surrogate at the very
        // end is treated as a lone one.
        if (is_high(u) && i + 1 < length && is_low(wtext[i + 1])) {
            append_utf8(out, 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (wtext[i + 1] - 0xDC00));
            ++i;
        } else if (is_high(u) || is_low(u)) {
            append_utf8(out, 0xFFFD);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

std::string gui_wide_to_utf8(const std::u16string& wtext) {
    return gui_wide_to_utf8(wtext.data(), wtext.size());
}

std::u16string gui_menu_text(const char* text) {
    std::u16string w = gui_utf8_to_wide(text), out;
    out.reserve(w.size() + 4);
    for (size_t i = 0; i < w.size(); ++i) {
        // "_Save & E__xit" becomes "&Save && E_xit". The double underscore has to be tested before
        // the single one, or it would turn into two mnemonic marks.
        if (w[i] == u'&') {
            out += u"&&";
        } else if (w[i] == u'_' && i + 1 < w.size() && w[i + 1] == u'_') {
            out += u'_';
            ++i;
        } else if (w[i] == u'_') {
            out += u'&';
        } else {
            out += w[i];
        }
    }
    return out;
}

std::u16string gui_menu_caption(const char* text, char shortcut) {
    std::u16string out = gui_menu_text(text);
    if (shortcut) {
        out += u"\tCtrl+";
        // The cast keeps a negative char out of toupper, which is undefined for it. A shortcut of
        // 0 leaves the caption without the tab part.
        out += char16_t(std::toupper((unsigned char)shortcut));
    }
    return out;
}

std::u16string gui_strip_mnemonics(const std::u16string& wtext) {
    std::u16string out;
    out.reserve(wtext.size());
    for (size_t i = 0; i < wtext.size(); ++i) {
        // "&Save && Exit" becomes "Save & Exit"; a lone "&" at the end is dropped too.
        if (wtext[i] != u'&') {
            out += wtext[i];
        } else if (i + 1 < wtext.size() && wtext[i + 1] == u'&') {
            out += u'&';
            ++i;
        }
    }
    return out;
}

std::u16string gui_text_to_crlf(const char* text) {
    std::u16string w = gui_utf8_to_wide(text), out;
    out.reserve(w.size() + 16);
    for (size_t i = 0; i < w.size(); ++i) {
        // The test looks at the source text, not at the output, so an existing CR LF is kept as it
        // is: "a\nb\r\nc" becomes "a\r\nb\r\nc".
        if (w[i] == u'\n' && (i == 0 || w[i - 1] != u'\r')) out += u'\r';
        out += w[i];
    }
    return out;
}

size_t gui_char_to_utf16_index(const std::u16string& wtext, long n) {
    size_t i = 0, length = wtext.size();
    // CRs are skipped just before the next character is counted, so in "a\r\nb" one character ends
    // at index 1, before the CR, and two end at index 3, after the LF. Zero or a negative n gives
    // 0, and an n past the end gives the length.
    for (long k = 0; k < n; ++k) {
        while (i < length && wtext[i] == u'\r') ++i;
        if (i >= length) break;
        i += is_high(wtext[i]) && i + 1 < length && is_low(wtext[i + 1]) ? 2 : 1;
    }
    return i;
}

size_t gui_utf8_cut_length(const char* text, size_t length, size_t max_bytes) {
    if (length <= max_bytes) return length;
    // text[p] is the first byte left out; if it continues a character, the cut moves back to that
    // character's first byte. For 61 C3 A9 with a limit of 2, p goes from 2 to 1 and only "a" is
    // kept.
    size_t p = max_bytes;
    // At most three continuation bytes belong to one character; text that is not
    // UTF-8 is cut where the limit falls.
    for (int back = 0; back < 3 && p > 0 && (text[p] & 0xC0) == 0x80; ++back) --p;
    return (text[p] & 0xC0) == 0x80 ? max_bytes : p;
}

size_t gui_utf16_cut_length(const char16_t* wtext, size_t length, size_t max_units) {
    if (length <= max_units) return length;
    // Only a pair lying across the limit shortens the cut, by one unit. The first test keeps a
    // limit of 0 from reading before the text.
    if (max_units > 0 && is_high(wtext[max_units - 1]) && is_low(wtext[max_units]))
        return max_units - 1;
    return max_units;
}

std::vector<std::string> gui_row_split(const char* text, int columns) {
    std::vector<std::string> cells;
    if (columns <= 0) return cells;
    // The result has exactly one cell per column, so columns the text does not reach stay empty.
    cells.resize(size_t(columns));
    if (!text) return cells;
    const char* p = text;
    for (int c = 0; c < columns && *p; ++c) {
        // With two columns "a|b|c" gives "a" and "b|c", because the last column does not look for
        // a separator.
        const char* end = c == columns - 1 ? p + std::strlen(p) : std::strchr(p, '|');
        if (!end) end = p + std::strlen(p);
        size_t length = gui_utf8_cut_length(p, size_t(end - p), GUI_CELL_MAX_BYTES);
        cells[size_t(c)].assign(p, length);
        // The next piece starts from the separator, not from the cut length, so bytes dropped from
        // a long cell do not spill into the next column.
        p = *end == '|' && c < columns - 1 ? end + 1 : end;
    }
    return cells;
}

// In rows made by gui_row_split only the last cell can hold a "|", so joining them and splitting
// again with the same column count gives the same cells.
std::string gui_row_join(const std::vector<std::string>& cells) {
    std::string out;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) out += '|';
        out += cells[i];
    }
    return out;
}
