// The part of the menu bar that the main window needs from the start: the View menu with
// the bottom panel, the themes and the language. The other menus and the accelerators come
// with the command code.
#include "velkan_win32.h"
#include "string_table.h"
#include "text.h"

// Builds the menu bar from the current globals and routes its commands. menu_build marks the
// chosen theme, language and panel state as it creates the items, so state must change before
// menu_rebuild swaps in a fresh bar. menu_command turns a command id back into an action and
// returns false for ids it does not handle.
HMENU menu_build()
{
    HMENU themes = CreatePopupMenu();
    for (size_t i = 0; i < g_themes.themes.size(); i++) {
        std::wstring name = wide(text_cut(text_from_utf8(g_themes.themes[i].name), 64));
        // The id carries the theme's index, which menu_command recovers by subtracting
        // CMD_THEME_FIRST, so the third theme is CMD_THEME_FIRST + 2.
        AppendMenuW(themes, MF_STRING, CMD_THEME_FIRST + i, name.c_str());
    }
    CheckMenuRadioItem(themes, 0, (UINT)g_themes.themes.size() - 1, g_themes.current, MF_BYPOSITION);
    HMENU language = CreatePopupMenu();
    AppendMenuW(language, MF_STRING, CMD_ENGLISH, L"English");
    AppendMenuW(language, MF_STRING, CMD_POLISH, L"Polski");
    CheckMenuRadioItem(language, 0, 1, g_lang_polish ? 1 : 0, MF_BYPOSITION);
    HMENU view = CreatePopupMenu();
    AppendMenuW(view, MF_STRING | (g_settings.panel ? MF_CHECKED : 0), CMD_BOTTOM_PANEL,
                wtext(TX_MENU_BOTTOM_PANEL));
    AppendMenuW(view, MF_POPUP, (UINT_PTR)themes, wtext(TX_MENU_THEME));
    AppendMenuW(view, MF_POPUP, (UINT_PTR)language, wtext(TX_MENU_LANGUAGE));
    HMENU bar = CreateMenu();
    AppendMenuW(bar, MF_POPUP, (UINT_PTR)view, wtext(TX_MENU_VIEW));
    return bar;
}

void menu_rebuild()
{
    HMENU old = GetMenu(g_main_window);
    SetMenu(g_main_window, menu_build());
    DrawMenuBar(g_main_window);
    // SetMenu does not destroy the bar it replaces. The old one is freed here, submenus included,
    // once the window no longer uses it.
    if (old)
        DestroyMenu(old);
}

static void language_choose(bool polish)
{
    if (polish == g_lang_polish)
        return;
    // Set before the rebuild, because menu_build reads it for the radio mark.
    g_lang_polish = polish;
    menu_rebuild();
    SetWindowTextW(g_procs_label, wtext(TX_PROCEDURES));
    title_update();
    status_update();
    InvalidateRect(g_tabs, nullptr, FALSE);
    InvalidateRect(g_bottom_tabs, nullptr, FALSE);
    settings_save();
}

bool menu_command(int id)
{
    if (id >= CMD_THEME_FIRST && id < CMD_THEME_FIRST + (int)g_themes.themes.size()) {
        theme_choose(id - CMD_THEME_FIRST);
        return true;
    }
    switch (id) {
    case CMD_BOTTOM_PANEL:
        panel_toggle();
        return true;
    case CMD_CLEAR:
        panel_clear();
        return true;
    case CMD_ENGLISH:
    case CMD_POLISH:
        language_choose(id == CMD_POLISH);
        return true;
    }
    return false;
}
