// Theme files, colour values, aliases, UI colour derivation and the dark-mode gating.
#include "theme.h"
#include <gtest/gtest.h>

// Checks themes from the text of a file to the finished UI colours, using in-memory text only.
// theme_parse turns a file name and contents into a Theme, theme_add stores it in a ThemeTable,
// theme_find maps a name to an index, and theme_derive combines one theme with the system colours.
// A slot holding -1 is unset. Theme colours are 0xRRGGBB while derived ones carry red in the low
// byte, so expected values look reversed. Tests that rely on indices call theme_install_builtins
// first, which puts Classic at 0 and Monokai at 1.
TEST(IdeTheme, colour_value_forms)
{
    struct Case { const char* value; bool ok; int32_t want; } cases[] = {
        {"#1a2b3c", true, 0x1A2B3C},   {"1a2b3c", true, 0x1A2B3C},
        {"0x1A2B3C", true, 0x1A2B3C},  {"rgb(26, 43, 60", true, 0x1A2B3C},
        {"RGB(26 ,43 ,60)", true, 0x1A2B3C}, {"26,43,60", true, 0x1A2B3C},
        {" 26 , 43 , 60", true, 0x1A2B3C}, {"abc", true, 0xAABBCC},
        {"#ABC", true, 0xAABBCC},      {"default", true, -1},
        {"Domyslny", true, -1},        {"brak", true, -1},
        {"", true, -1},                {"256,0,0", false, 7},
        {"-1,0,0", false, 7},          {"1a2b3", false, 7},
        {"#1a2b3c;c", false, 7},       {"rgb(1,2", false, 7},
        {"1,2", false, 7},             {"#12345g", false, 7},
        {"0x", false, 7},              {"rgb(99999999999999,0,0)", false, 7},
    };
    for (const Case& c : cases) {
        // No accepted row yields 7, so finding it afterwards proves that a rejected value leaves
        // the slot untouched. Accepted words for "no colour" write -1 instead.
        int32_t slot = 7;
        EXPECT_EQ(theme_parse_colour(c.value, &slot), c.ok) << c.value;
        EXPECT_EQ(slot, c.want) << c.value;
    }
}

// Blanks, tabs and line ends go from both ends, while the blank between a and b stays. Text made
// only of such characters becomes empty.
TEST(IdeTheme, trim)
{
    EXPECT_EQ(text_trim(" \t a b \t\r\n"), "a b");
    EXPECT_EQ(text_trim("\r\n"), "");
    EXPECT_EQ(text_trim("x\r"), "x");
}

TEST(IdeTheme, file_gives_name_and_slots)
{
    // Keys work in English or Polish and in either case. A semicolon starts a comment only after a
    // blank or tab, so the keywords value keeps its tail, fails to parse and leaves that slot at
    // -1. Unknown keys and lines without an equals sign are skipped.
    Theme t = theme_parse("Ocean.theme",
                          "; a comment\r\n"
                          "background = #102030 ; the sea\r\n"
                          "TEKST=rgb(1,2,3)\r\n"
                          "panel\t= 10,20,30\t; tabbed comment\r\n"
                          "keywords=#123456;no blank before it\n"
                          "no equals sign\n"
                          "unknown=#ffffff\n"
                          "pasek_stanu=fff\n");
    EXPECT_EQ(t.name, "Ocean");
    EXPECT_EQ(t.colours[SLOT_BACKGROUND], 0x102030);
    EXPECT_EQ(t.colours[SLOT_TEXT], 0x010203);
    EXPECT_EQ(t.colours[SLOT_PANEL], 0x0A141E);
    EXPECT_EQ(t.colours[SLOT_KEYWORDS], -1);
    EXPECT_EQ(t.colours[SLOT_STATUS_BAR], 0xFFFFFF);
    EXPECT_EQ(t.colours[SLOT_CURSOR], -1);

    // The empty name= that follows does not wipe the name already read.
    EXPECT_EQ(theme_parse("Ocean.theme", "nazwa = Morze  \nname=\n").name, "Morze");
    // Only the last extension is removed, and a file name that is nothing but an extension is kept
    // whole.
    EXPECT_EQ(theme_parse(".theme", "").name, ".theme");
    EXPECT_EQ(theme_parse("a.b.motyw", "").name, "a.b");
    // The two-byte letter fills bytes 39 and 40, so a cut between them must drop its first byte
    // too.
    std::string long_name = "name=" + std::string(38, 'x') + "\xC5\x82" "yy";
    EXPECT_EQ(theme_parse("x.theme", long_name).name, std::string(38, 'x'));  // no half letter
}

TEST(IdeTheme, long_lines_are_cut_and_their_rest_dropped)
{
    // The cut has to fall within the 300 blanks: text then parses cleanly, and background would be
    // set only if the remainder were read as a line of its own.
    std::string line = "text=#010203" + std::string(300, ' ') + "background=#ffffff\n";
    Theme t = theme_parse("x.theme", line);
    EXPECT_EQ(t.colours[SLOT_TEXT], 0x010203);
    EXPECT_EQ(t.colours[SLOT_BACKGROUND], -1);
}

TEST(IdeTheme, file_names)
{
    EXPECT_TRUE(theme_is_file_name("a.THEME"));
    EXPECT_TRUE(theme_is_file_name("b.Motyw"));
    EXPECT_FALSE(theme_is_file_name("c.theme.txt"));
    EXPECT_FALSE(theme_is_file_name("theme"));
}

TEST(IdeTheme, table_replaces_by_name_and_holds_sixteen)
{
    ThemeTable table;
    theme_install_builtins(table);
    Theme classic = theme_parse("Classic.theme", "background=000000\n");
    theme_add(table, classic);
    // An assertion that stops the test, since the lines below index into the table.
    ASSERT_EQ(table.themes.size(), 2u);
    EXPECT_EQ(table.themes[0].colours[SLOT_BACKGROUND], 0);
    EXPECT_EQ(table.themes[0].colours[SLOT_TEXT], -1);  // replaced whole, not merged
    for (int i = 0; i < 20; i++)
        theme_add(table, theme_parse("t" + std::to_string(i) + ".theme", ""));
    EXPECT_EQ(table.themes.size(), 16u);
    // Two built-in themes leave room for 14 more, t0 to t13, so t13 lands at index 2 + 13 = 15 and
    // t14 to t19 are dropped.
    EXPECT_EQ(table.themes[15].name, "t13");
    theme_add(table, theme_parse("Monokai.theme", ""));
    EXPECT_EQ(table.themes[1].colours[SLOT_PANEL], -1);  // a full table still replaces
}

TEST(IdeTheme, names_and_aliases)
{
    ThemeTable table;
    theme_install_builtins(table);
    theme_add(table, theme_parse("Solarized Light.theme", ""));
    EXPECT_EQ(theme_find(table, "Monokai"), 1);
    EXPECT_EQ(theme_find(table, "Klasyczny"), 0);
    EXPECT_EQ(theme_find(table, "Solarized jasny"), 2);
    // 0 is also the answer for an unknown name, so a caller can't tell a miss from a real match on
    // the first theme.
    EXPECT_EQ(theme_find(table, "monokai"), 0);  // exact bytes
    EXPECT_EQ(theme_find(table, "Nowhere"), 0);
}

// Fourteen different values, so a colour copied to the wrong place shows up. If UI_COUNT grows,
// the added entries here become zero without a compile error.
static const uint32_t g_system[UI_COUNT] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

TEST(IdeTheme, unthemed_panel_keeps_system_colours)
{
    ThemeTable table;
    theme_install_builtins(table);
    // Classic sets no panel colour, and that slot decides: the bare-panel test below sets nothing
    // else and does get a themed result.
    UiColours ui = theme_derive(table.themes[0], g_system);
    EXPECT_FALSE(ui.themed);
    EXPECT_FALSE(ui.dark);
    for (int i = 0; i < UI_COUNT; i++)
        EXPECT_EQ(ui.colours[i], g_system[i]);
}

TEST(IdeTheme, monokai_ui_colours_by_hand)
{
    ThemeTable table;
    theme_install_builtins(table);
    UiColours ui = theme_derive(table.themes[1], g_system);
    EXPECT_TRUE(ui.themed);
    EXPECT_TRUE(ui.dark);
    // P = 1E1F1C, X = D6D6D0, S = 49483E; luminance(S) is small and X is light.
    uint32_t want[UI_COUNT] = {
        0x1C1F1E,  // panel
        0xD0D6D6,  // panel text
        0x3E4849,  // selection
        0xD0D6D6,  // highlight text: X, since X is light on a dark selection
        0x8D9291,  // 6/16 from X to P: red D6 + (1E - D6) * 6 / 16 = 91, toward zero
        0x1C1F1E, 0xD0D6D6,
        0x222827,  // background slot 272822
        0x1C1F1E,
        0x3E4242,  // 3/16 from P to X
        0xA8ABAB,  // 4/16 from X to P
        0x394341,  // status bar slot 414339
        0xF2F8F8,  // status bar text slot
        0x282A29,  // 1/16 from P to X
    };
    // Work the blends out per channel rather than trusting the comments.
    auto blend = [](int a, int b, int n) { return a + (b - a) * n / 16; };
    // Moves each channel n sixteenths of the way from a to b, rounding the step toward zero.
    // Argument order therefore matters: green D6 to 1F by 6 gives 214 - 68 = 146, while 1F to D6
    // by 10 gives 31 + 114 = 145.
    auto mix = [&](uint32_t a, uint32_t b, int n) {
        return (uint32_t)((blend(a >> 16 & 255, b >> 16 & 255, n) << 16) |
                          (blend(a >> 8 & 255, b >> 8 & 255, n) << 8) | blend(a & 255, b & 255, n));
    };
    want[UI_GREY_TEXT] = theme_to_windows((int32_t)mix(0xD6D6D0, 0x1E1F1C, 6));
    want[UI_SHADOW] = theme_to_windows((int32_t)mix(0x1E1F1C, 0xD6D6D0, 3));
    want[UI_DARK_SHADOW] = theme_to_windows((int32_t)mix(0xD6D6D0, 0x1E1F1C, 4));
    want[UI_FIELD] = theme_to_windows((int32_t)mix(0x1E1F1C, 0xD6D6D0, 1));
    // Ties the helper to a value worked by hand, so an error in mix can't silently become the
    // expected result.
    EXPECT_EQ(want[UI_GREY_TEXT], 0x8D9291u);
    for (int i = 0; i < UI_COUNT; i++)
        EXPECT_EQ(ui.colours[i], want[i]) << "ui colour " << i;
}

TEST(IdeTheme, dark_threshold_and_defaults_on_a_bare_panel)
{
    // The selection is the panel moved 4/16 toward the text: 128 + (32 - 128) * 4 / 16 = 104, or
    // 68 hex, and 127 + (224 - 127) * 4 / 16 = 151, or 97 hex. Greys read the same in both byte
    // orders, so the values need no swapping.
    struct Case { int32_t panel; bool dark; uint32_t text, highlight, highlight_text; } cases[] = {
        // 128 grey is light: text 202020; the selection 4/16 toward it (68) is dark, and
        // dark text on a dark selection turns white.
        {0x808080, false, 0x202020, 0x686868, 0xFFFFFF},
        // 127 grey is dark: text E0E0E0; the selection (97) is light, light text turns black.
        {0x7F7F7F, true, 0xE0E0E0, 0x979797, 0x000000},
        // A black panel: the selection (38) is dark and the light text stays.
        {0x000000, true, 0xE0E0E0, 0x383838, 0xE0E0E0},
    };
    for (const Case& c : cases) {
        Theme t = theme_parse("x.theme", "");
        t.colours[SLOT_PANEL] = c.panel;
        UiColours ui = theme_derive(t, g_system);
        EXPECT_TRUE(ui.themed);
        EXPECT_EQ(ui.dark, c.dark) << std::hex << c.panel;
        EXPECT_EQ(ui.colours[UI_WINDOW_TEXT], c.text) << std::hex << c.panel;
        EXPECT_EQ(ui.colours[UI_HIGHLIGHT], c.highlight) << std::hex << c.panel;
        EXPECT_EQ(ui.colours[UI_HIGHLIGHT_TEXT], c.highlight_text) << std::hex << c.panel;
        EXPECT_EQ(ui.colours[UI_SELECTED_TAB], c.highlight);  // no background slot
    }
}

TEST(IdeTheme, dark_functions_by_windows_version)
{
    // Builds are tested in pairs on either side of a limit: 17763 brings the DWM attribute and
    // 18362 the ordinals. The last two rows use a high build, so only the major version or the
    // unknown flag can be what turns both off.
    struct Case { bool known; unsigned major, build; bool ordinals, dwm; } cases[] = {
        {true, 10, 17762, false, false}, {true, 10, 17763, false, true},
        {true, 10, 18361, false, true},  {true, 10, 18362, true, true},
        {true, 6, 22000, false, false},  {false, 10, 22000, false, false},
    };
    for (const Case& c : cases) {
        LookFunctions f = look_choose_functions(c.known, c.major, c.build);
        EXPECT_TRUE(f.set_window_theme);
        EXPECT_EQ(f.ordinals, c.ordinals) << c.major << "." << c.build;
        EXPECT_EQ(f.dwm_attribute, c.dwm) << c.major << "." << c.build;
    }
}
