// Colour themes: the Theme record and table, the two built-in themes, the theme file
// reader, the name aliases, the 14 UI colours derived from a theme and the choice of
// dark-mode functions by Windows version. No drawing here; colours are 0xRRGGBB (-1 the
// slot's default) until ui colours turn them into the Windows order 0x00BBGGRR.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum ThemeSlot {
    SLOT_BACKGROUND, SLOT_TEXT, SLOT_CURSOR, SLOT_SELECTION, SLOT_KEYWORDS, SLOT_FUNCTIONS,
    SLOT_STRINGS, SLOT_NUMBERS, SLOT_COMMENTS, SLOT_BASIC_NUMBERS, SLOT_GUTTER,
    SLOT_GUTTER_TEXT, SLOT_ERROR_LINE, SLOT_PANEL, SLOT_PANEL_TEXT, SLOT_PANEL_SELECTION,
    SLOT_STATUS_BAR, SLOT_STATUS_BAR_TEXT, SLOT_COUNT
};

const int theme_max = 16;
const size_t theme_name_max = 39;  // bytes of UTF-8

struct Theme {
    std::string name;
    int32_t colours[SLOT_COUNT];
};

struct ThemeTable {
    std::vector<Theme> themes;
    int current = 0;
};

void theme_install_builtins(ThemeTable& table);
// Whether a file name is a theme file (".theme" or ".motyw", any case).
bool theme_is_file_name(const std::string& file_name);
// The theme a file describes; file_name is its name in UTF-8, without the folder.
Theme theme_parse(const std::string& file_name, const std::string& contents);
// Replaces the theme of the same name, or appends while fewer than 16 are held.
void theme_add(ThemeTable& table, const Theme& theme);
// The index of the theme with this UTF-8 name, after the aliases; 0 when none matches.
int theme_find(const ThemeTable& table, const std::string& name);

std::string text_trim(const std::string& text);
// Reads a colour value; false leaves *slot as it was.
bool theme_parse_colour(const std::string& value, int32_t* slot);

enum UiColour {
    UI_WINDOW, UI_WINDOW_TEXT, UI_HIGHLIGHT, UI_HIGHLIGHT_TEXT, UI_GREY_TEXT, UI_BUTTON_FACE,
    UI_BUTTON_TEXT, UI_SELECTED_TAB, UI_3D_LIGHT, UI_SHADOW, UI_DARK_SHADOW, UI_STATUS_BAR,
    UI_STATUS_BAR_TEXT, UI_FIELD, UI_COUNT
};

struct UiColours {
    uint32_t colours[UI_COUNT];  // 0x00BBGGRR
    bool themed = false, dark = false;
};

// system[i] is the system colour (0x00BBGGRR) of entry i, used when the theme has no panel.
UiColours theme_derive(const Theme& theme, const uint32_t system[UI_COUNT]);
uint32_t theme_to_windows(int32_t rrggbb);
int64_t theme_luminance(int32_t rrggbb);

// Which dark-mode functions a Windows version may offer.
struct LookFunctions {
    bool set_window_theme = false, ordinals = false, dwm_attribute = false;
};
LookFunctions look_choose_functions(bool version_known, unsigned major, unsigned build);
