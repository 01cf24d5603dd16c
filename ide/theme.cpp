// Themes (see theme.h). The file reader is forgiving by design: a bad line or value is
// dropped on its own and the rest of the file still counts.
#include "theme.h"
#include "text.h"
#include <algorithm>
#include <cstring>

// Turns theme files into Theme records, looks themes up by name in a table and derives the UI
// colours from one of them. A file's text goes through theme_parse, which hands each line to
// theme_apply_line, and a colour line ends in theme_parse_colour, which packs 0xRRGGBB into the
// slot its key names. The table belongs to the caller and has to hold the built-ins before
// theme_find is used, because a failed lookup answers index 0. theme_derive works in 0xRRGGBB with
// -1 for an unset slot and changes to the Windows byte order only at its end.
struct SlotKeys {
    const char* english;
    const char* polish;
};

// The order must follow ThemeSlot, since theme_apply_line uses the position of a matching key as
// the slot index. Keys are written in lower case because the key read from a file is lowered
// before the comparison.
static const SlotKeys g_slot_keys[SLOT_COUNT] = {
    {"background", "tlo"}, {"text", "tekst"}, {"cursor", "kursor"},
    {"selection", "zaznaczenie"}, {"keywords", "slowa"}, {"functions", "funkcje"},
    {"strings", "napisy"}, {"numbers", "liczby"}, {"comments", "komentarze"},
    {"basic_numbers", "numery_basic"}, {"gutter", "margines"},
    {"gutter_text", "margines_tekst"}, {"error_line", "blad"}, {"panel", "panel"},
    {"panel_text", "panel_tekst"}, {"panel_selection", "panel_zaznaczenie"},
    {"status_bar", "pasek_stanu"}, {"status_bar_text", "pasek_stanu_tekst"}};

// The panel slot is -1 here, so theme_derive answers with the system colours for this theme.
static const Theme g_classic = {
    "Classic",
    {0xFFFFFF, 0x000000, -1, -1, 0x0000C0, 0x8000A0, 0xB00000, 0x007878, 0x008000, 0x909090,
     0xF0F0F0, 0x909090, 0xFFD2D2, -1, -1, -1, -1, -1}};
static const Theme g_monokai = {
    "Monokai",
    {0x272822, 0xF8F8F2, 0xF8F8F0, 0x49483E, 0xF92672, 0x66D9EF, 0xE6DB74, 0xAE81FF, 0x75715E,
     0x90908A, 0x2F3129, 0x90908A, 0x5F2A2A, 0x1E1F1C, 0xD6D6D0, 0x49483E, 0x414339, 0xF8F8F2}};

// Left is the accepted name, right the table name it leads to. The target may be absent from the
// table; theme_find then answers 0.
static const char* const g_aliases[][2] = {{"Klasyczny", "Classic"},
                                           {"Solarized jasny", "Solarized Light"}};

// Replaces the whole table, so it has to run before any theme_add. Classic stands first because
// index 0 is theme_find's fallback.
void theme_install_builtins(ThemeTable& table)
{
    table.themes = {g_classic, g_monokai};
    table.current = 0;
}

static std::string lower_ascii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c + 32);
    return s;
}

static bool ends_with(const std::string& s, const char* tail)
{
    // The length is tested first, as s.size() - n would wrap around for a string shorter than the
    // tail.
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool theme_is_file_name(const std::string& file_name)
{
    std::string lower = lower_ascii(file_name);
    return ends_with(lower, ".theme") || ends_with(lower, ".motyw");
}

std::string text_trim(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return "";
    // Line ends are cut at the tail only: theme_parse splits at \n, so a file with \r\n leaves a
    // \r at the end of each line.
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end + 1 - start);
}

// "%d ,%d ,%d" as scanf reads it: blanks before each number and before each comma.
static bool scan_three(const char* p, int out[3])
{
    for (int i = 0; i < 3; i++) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
            p++;
        bool negative = false;
        // The sign must touch its digits: "-5" is read, "- 5" fails at the digit test below.
        if (*p == '-' || *p == '+')
            negative = *p++ == '-';
        if (*p < '0' || *p > '9')
            return false;
        long value = 0;
        // Digits past the limit are still consumed, so the comma after them is found. 1234567
        // stops growing at 123456, which fits an int and is refused later by the range check.
        for (; *p >= '0' && *p <= '9'; p++)
            if (value < 100000)
                value = value * 10 + (*p - '0');  // anything this large is out of range anyway
        out[i] = (int)(negative ? -value : value);
        // Nothing after the third number is looked at, which is how the closing bracket of "rgb(1,
        // 2, 3)" passes.
        if (i == 2)
            break;
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
            p++;
        if (*p++ != ',')
            return false;
    }
    return true;
}

// Knows lower-case digits only; theme_parse_colour lowers the value before it gets here.
static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Takes exactly six or three hex digits after an optional "#" or "0x"; out is written only once
// every digit has been checked.
static bool scan_hex(const std::string& v, int out[3])
{
    size_t at = 0;
    if (v.compare(0, 1, "#") == 0)
        at = 1;
    else if (v.compare(0, 2, "0x") == 0)
        at = 2;
    std::string digits = v.substr(at);
    for (char c : digits)
        if (hex_digit(c) < 0)
            return false;
    if (digits.size() == 6) {
        for (int i = 0; i < 3; i++)
            out[i] = hex_digit(digits[2 * i]) * 16 + hex_digit(digits[2 * i + 1]);
        return true;
    }
    if (digits.size() == 3) {
        // Times 17 doubles a digit, as 0xF * 17 = 0xFF: "#f80" gives 255, 136, 0.
        for (int i = 0; i < 3; i++)
            out[i] = hex_digit(digits[i]) * 17;
        return true;
    }
    return false;
}

bool theme_parse_colour(const std::string& raw, int32_t* slot)
{
    std::string v = lower_ascii(raw.substr(0, 63));
    // An empty value counts as a request for the default, so "cursor=" sets the slot to -1 instead
    // of being dropped as bad.
    if (v.empty() || v == "default" || v == "domyslny" || v == "brak") {
        *slot = -1;
        return true;
    }
    int rgb[3];
    bool ok;
    // Must come before the comma test: "rgb(1,2,3)" holds commas too and would fail there at the
    // letter r.
    if (v.compare(0, 4, "rgb(") == 0)
        ok = scan_three(v.c_str() + 4, rgb);
    else if (v.find(',') != std::string::npos)
        ok = scan_three(v.c_str(), rgb);
    else
        ok = scan_hex(v, rgb);
    if (!ok)
        return false;
    // Needed for the decimal forms, which can yield -5 or 300; hex pairs stay within 0 to 255. The
    // slot is written only after all three pass, so 255,128,0 is stored as 0xFF8000.
    for (int c : rgb)
        if (c < 0 || c > 255)
            return false;
    *slot = (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
    return true;
}

static std::string name_from_file(const std::string& file_name)
{
    size_t dot = file_name.rfind('.');
    // Only the last extension goes: "Dark.v2.theme" becomes "Dark.v2". A name whose only dot comes
    // first is kept whole, so the stem is not empty.
    std::string stem = dot == std::string::npos || dot == 0 ? file_name : file_name.substr(0, dot);
    return stem;
}

static void theme_apply_line(Theme& theme, const std::string& raw_line)
{
    std::string line = text_trim(raw_line);
    if (line.empty() || line[0] == ';')
        return;
    size_t eq = line.find('=');
    if (eq == std::string::npos)
        return;
    std::string key = lower_ascii(text_trim(line.substr(0, eq)));
    std::string value = text_trim(line.substr(eq + 1));
    // A comment inside a value needs a blank before its semicolon: "#fff ; white" leaves "#fff".
    // npos is the largest size_t, so min picks whichever mark was found, or the earlier of two.
    size_t comment = std::min(value.find(" ;"), value.find("\t;"));
    if (comment != std::string::npos)
        value = text_trim(value.substr(0, comment));
    if (key == "name" || key == "nazwa") {
        if (!value.empty())
            theme.name = value;
        return;
    }
    for (int i = 0; i < SLOT_COUNT; i++)
        if (key == g_slot_keys[i].english || key == g_slot_keys[i].polish) {
            // The result is ignored on purpose: a bad value leaves the slot as it was. When a key
            // is repeated, the last readable value wins.
            theme_parse_colour(value, &theme.colours[i]);
            return;
        }
}

Theme theme_parse(const std::string& file_name, const std::string& contents)
{
    Theme theme;
    // Theme gives its colours no initial value, so each slot must be set to -1 before lines fill
    // some of them.
    for (int32_t& c : theme.colours)
        c = -1;
    // Set before the lines are read, so that a name line in the file can replace it.
    theme.name = name_from_file(file_name);
    size_t at = 0;
    while (at < contents.size()) {
        size_t end = contents.find('\n', at);
        if (end == std::string::npos)
            end = contents.size();
        // A line is at most 255 bytes; the rest of a longer line is dropped with it.
        theme_apply_line(theme, contents.substr(at, std::min<size_t>(end - at, 255)));
        // Steps over the newline. After a last line without one, this lands past the size and ends
        // the loop.
        at = end + 1;
    }
    // A name ends at a NUL byte, as it would in the fixed field the menu reads.
    theme.name = text_cut_utf8(theme.name.substr(0, theme.name.find('\0')), theme_name_max);
    return theme;
}

void theme_add(ThemeTable& table, const Theme& theme)
{
    // Replacing in place keeps every index, and so table.current, pointing at the same name. A
    // file theme called "Classic" takes over the built-in's place this way. Names are compared
    // with regard to case.
    for (Theme& old : table.themes)
        if (old.name == theme.name) {
            old = theme;
            return;
        }
    // The built-ins count towards the limit; a new theme beyond it is dropped silently.
    if ((int)table.themes.size() < theme_max)
        table.themes.push_back(theme);
}

static int theme_index_of(const ThemeTable& table, const std::string& name)
{
    for (size_t i = 0; i < table.themes.size(); i++)
        if (table.themes[i].name == name)
            return (int)i;
    return -1;
}

int theme_find(const ThemeTable& table, const std::string& name)
{
    // Real names go before aliases, so a loaded theme that is itself named "Klasyczny" is found
    // directly.
    int index = theme_index_of(table, name);
    if (index >= 0)
        return index;
    for (const auto& alias : g_aliases)
        if (name == alias[0]) {
            index = theme_index_of(table, alias[1]);
            return index >= 0 ? index : 0;
        }
    return 0;
}

// The weights add up to 1000, so the result runs from 0 to 255000 and a grey of level 128 gives
// 128000. An unset slot (-1) would read as white, so callers test for it first.
int64_t theme_luminance(int32_t c)
{
    return 299LL * ((c >> 16) & 0xFF) + 587LL * ((c >> 8) & 0xFF) + 114LL * (c & 0xFF);
}

uint32_t theme_to_windows(int32_t c)
{
    // The mask clears the top byte, so that u >> 16 is red alone. 0xFF8000 becomes 0x0080FF.
    uint32_t u = (uint32_t)c & 0xFFFFFF;
    return ((u & 0xFF) << 16) | (u & 0xFF00) | (u >> 16);
}

// n/16 of the way from a to b, per channel, truncated toward zero.
static int32_t blend(int32_t a, int32_t b, int n)
{
    int32_t out = 0;
    // For n from 0 to 16 a channel stays between its two ends and cannot spill into its neighbour.
    // From 0x20 to 0xE0 with n = 4: 32 + 192 * 4 / 16 = 80, or 0x50.
    for (int shift = 16; shift >= 0; shift -= 8) {
        int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= (ca + (cb - ca) * n / 16) << shift;
    }
    return out;
}

UiColours theme_derive(const Theme& t, const uint32_t system[UI_COUNT])
{
    UiColours ui;
    const int32_t* c = t.colours;
    // Without a panel colour the other slots do not matter here, even when set. The system colours
    // are in Windows order already, and themed and dark stay false.
    if (c[SLOT_PANEL] == -1) {
        for (int i = 0; i < UI_COUNT; i++)
            ui.colours[i] = system[i];
        return ui;
    }
    ui.themed = true;
    int32_t P = c[SLOT_PANEL];
    ui.dark = theme_luminance(P) < 128000;
    int32_t X = c[SLOT_PANEL_TEXT] != -1 ? c[SLOT_PANEL_TEXT] : ui.dark ? 0xE0E0E0 : 0x202020;
    // L is the luminance of X in every case: 0xE0E0E0 gives 224 * 1000 and 0x202020 gives 32 *
    // 1000. Change these constants together with the fallback colours above.
    int64_t L = c[SLOT_PANEL_TEXT] != -1 ? theme_luminance(c[SLOT_PANEL_TEXT])
                                         : ui.dark ? 224000 : 32000;
    int32_t S = c[SLOT_PANEL_SELECTION] != -1 ? c[SLOT_PANEL_SELECTION] : blend(P, X, 4);
    int32_t highlight_text;
    // Keeps the panel text on the selection when the two lie on opposite sides of the middle.
    // Otherwise black goes on a light selection and white on a dark one.
    if (theme_luminance(S) > 127999)
        highlight_text = L < 128000 ? X : 0x000000;
    else
        highlight_text = L < 128000 ? 0xFFFFFF : X;
    // The order must follow UiColour. Every -1 is replaced before it reaches blend, which would
    // take it for white.
    int32_t rgb[UI_COUNT] = {
        P,
        X,
        S,
        highlight_text,
        blend(X, P, 6),
        P,
        X,
        c[SLOT_BACKGROUND] != -1 ? c[SLOT_BACKGROUND] : S,
        P,
        blend(P, X, 3),
        blend(X, P, 4),
        c[SLOT_STATUS_BAR] != -1 ? c[SLOT_STATUS_BAR] : P,
        c[SLOT_STATUS_BAR_TEXT] != -1 ? c[SLOT_STATUS_BAR_TEXT] : X,
        blend(P, X, 1),
    };
    for (int i = 0; i < UI_COUNT; i++)
        ui.colours[i] = theme_to_windows(rgb[i]);
    return ui;
}

LookFunctions look_choose_functions(bool version_known, unsigned major, unsigned build)
{
    LookFunctions f;
    f.set_window_theme = true;
    if (!version_known || major <= 9)
        return f;
    // Builds 17763 to 18361 get the DWM attribute only; from 18362 on the ordinals are used as
    // well.
    f.ordinals = build > 18361;
    f.dwm_attribute = build > 17762 || f.ordinals;
    return f;
}
