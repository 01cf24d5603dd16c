// The IDE's visible texts, English and Polish, in one table indexed by TextId. The place
// of use picks the language (g_lang_polish); nothing else in the IDE spells a visible text.
#pragma once

enum TextId {
    TX_NO_RICHEDIT,
    TX_UNTITLED,
    TX_STATUS_LINE,   // "Line " ... ", column " are joined around the numbers
    TX_STATUS_COLUMN,
    TX_STATUS_ARGS,
    TX_STATUS_ERROR,
    TX_PROCEDURES,
    TX_PROBLEMS,
    TX_LOG,
    TX_VARIABLES,
    TX_CLEAR,
    TX_KIND_ERROR,
    TX_KIND_WARNING,
    TX_MENU_REFRESH,
    TX_MENU_HIDE_FILES,
    TX_MENU_HIDE_PROCS,
    TX_MENU_CLEAR,
    TX_MENU_CLOSE_PANEL,
    TX_MENU_BOTTOM_PANEL,
    TX_MENU_VIEW,
    TX_MENU_THEME,
    TX_MENU_LANGUAGE,
    TX_COUNT
};

const char16_t* ide_text(TextId id, bool polish);
