// Fuzz target: the IDE's theme file reader. The bytes up to the first NUL are the file's
// name, the rest its contents. The theme read must have a name of at most 39 bytes that
// ends on a whole UTF-8 character, colours that are -1 or 0xRRGGBB, and must go through
// the table, the name search and the colour derivation; reading the same file twice gives
// the same theme.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text.h"
#include "theme.h"

static void check(bool ok)
{
    if (!ok)
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t nul = input.find('\0');
    std::string name = nul == std::string::npos ? "fuzz.theme" : input.substr(0, nul);
    std::string contents = nul == std::string::npos ? input : input.substr(nul + 1);

    Theme theme = theme_parse(name, contents);
    check(theme.name.size() <= theme_name_max);
    check(theme.name.find('\0') == std::string::npos);
    check(text_cut_utf8(theme.name, theme_name_max) == theme.name);
    for (int32_t c : theme.colours)
        check(c == -1 || (c >= 0 && c <= 0xFFFFFF));

    Theme again = theme_parse(name, contents);
    check(again.name == theme.name);
    check(memcmp(again.colours, theme.colours, sizeof theme.colours) == 0);

    ThemeTable table;
    theme_install_builtins(table);
    for (int i = 0; i < 20; i++)
        theme_add(table, theme);
    check(table.themes.size() <= (size_t)theme_max);
    int found = theme_find(table, theme.name);
    check(found >= 0 && found < (int)table.themes.size());
    check(table.themes[found].name == theme.name);

    static const uint32_t system[UI_COUNT] = {};
    UiColours ui = theme_derive(theme, system);
    check(ui.themed == (theme.colours[SLOT_PANEL] != -1));
    for (uint32_t c : ui.colours)
        check(c <= 0xFFFFFF);
    return 0;
}
