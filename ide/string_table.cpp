// The English and Polish texts (see strings.h). Polish texts that files or users already
// rely on in plain ASCII ("&Widok", "&Jezyk (Language)") stay so; the others are written
// with their proper letters.
#include "string_table.h"

// Pairs each text id with its English and Polish wording and finds a row by searching for the id,
// so rows may stand in any order. The texts are literals, which live as long as the program, and
// callers must not free or change them.
struct TextPair {
    TextId id;
    const char16_t* english;
    const char16_t* polish;
};

// In the menu texts "&" marks the access key and the tab separates the shortcut shown at the
// right.
static const TextPair g_texts[] = {
    {TX_NO_RICHEDIT, u"Msftedit.dll (RichEdit 4.1) not found.",
     u"Nie znaleziono Msftedit.dll (RichEdit 4.1)."},
    {TX_UNTITLED, u"untitled", u"bez nazwy"},
    {TX_STATUS_LINE, u"Line ", u"Wiersz "},
    {TX_STATUS_COLUMN, u", column ", u", kolumna "},
    {TX_STATUS_ARGS, u"   Args: ", u"   Argumenty: "},
    {TX_STATUS_ERROR, u"   Error: ", u"   Błąd: "},
    {TX_PROCEDURES, u"Procedures", u"Procedury"},
    {TX_PROBLEMS, u"Problems", u"Problemy"},
    {TX_LOG, u"Log", u"Dziennik"},
    {TX_VARIABLES, u"Variables", u"Zmienne"},
    {TX_CLEAR, u"Clear", u"Wyczyść"},
    {TX_KIND_ERROR, u"Error", u"Błąd"},
    {TX_KIND_WARNING, u"Warning", u"Ostrzeżenie"},
    {TX_MENU_REFRESH, u"&Refresh\tCtrl+U", u"&Odśwież\tCtrl+U"},
    {TX_MENU_HIDE_FILES, u"&Hide the file list\tCtrl+B", u"&Ukryj listę plików\tCtrl+B"},
    {TX_MENU_HIDE_PROCS, u"&Hide the procedure list\tCtrl+D", u"&Ukryj listę procedur\tCtrl+D"},
    {TX_MENU_CLEAR, u"&Clear", u"&Wyczyść"},
    {TX_MENU_CLOSE_PANEL, u"&Close the bottom panel\tF8", u"&Zamknij dolny panel\tF8"},
    {TX_MENU_BOTTOM_PANEL, u"&Bottom panel\tF8", u"&Dolny panel\tF8"},
    {TX_MENU_VIEW, u"&View", u"&Widok"},
    {TX_MENU_THEME, u"T&heme", u"&Motyw"},
    {TX_MENU_LANGUAGE, u"&Language (Jezyk)", u"&Jezyk (Language)"},
};

// A new id without a row stops the build. Only the number of rows is checked: a doubled id would
// hide a forgotten one, which would then show as an empty text.
static_assert(sizeof g_texts / sizeof g_texts[0] == TX_COUNT, "one row per text");

const char16_t* ide_text(TextId id, bool polish)
{
    if (id < 0 || id >= TX_COUNT)
        return u"";
    for (const TextPair& pair : g_texts)
        if (pair.id == id)
            return polish ? pair.polish : pair.english;
    return u"";
}
