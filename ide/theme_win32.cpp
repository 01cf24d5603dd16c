// Themes on Windows: reading the theme folders, the brush cache of the UI colours, and the
// dark look, whose functions are looked up at run time in the system folder only and
// called only when they were found, each through its exact signature.
#include "velkan_win32.h"
#include "text.h"
#include <commctrl.h>
#include <uxtheme.h>
#include <cstdio>

// Reads theme files into g_themes, derives g_ui from the current theme and pushes those colours to
// the windows, menus and brushes. At start the built-ins must be in the table first, then come the
// folders, then the selection by name, which can only find what is loaded. look_apply_all looks up
// the system functions, refreshes g_ui and only then touches the windows, since they read their
// colours from g_ui. theme_choose runs the same path when the theme changes later.
ThemeTable g_themes;
UiColours g_ui;

// Filled on demand by ui_brush and emptied by theme_apply_colours. A null entry means no brush
// exists yet for the present colours.
static HBRUSH g_brushes[UI_COUNT];

// The run-time loaded functions. The uxtheme ones exported by ordinal take C++ bool.
typedef LONG(WINAPI* RtlGetVersionFn)(RTL_OSVERSIONINFOW*);
typedef HRESULT(WINAPI* SetWindowThemeFn)(HWND, LPCWSTR, LPCWSTR);
typedef HRESULT(WINAPI* DwmSetWindowAttributeFn)(HWND, DWORD, LPCVOID, DWORD);
typedef bool(WINAPI* AllowDarkModeForWindowFn)(HWND, bool);  // ordinal 133
typedef int(WINAPI* SetPreferredAppModeFn)(int);              // ordinal 135
typedef void(WINAPI* FlushMenuThemesFn)();                    // ordinal 136

// Tells that the lookup was made, not that it succeeded. A pointer below that is still null marks
// a function this system does not offer, and callers test it before use.
static bool g_look_loaded;
static SetWindowThemeFn g_set_window_theme;
static DwmSetWindowAttributeFn g_dwm_set_attribute;
static AllowDarkModeForWindowFn g_allow_dark_for_window;
static SetPreferredAppModeFn g_set_app_mode;
static FlushMenuThemesFn g_flush_menu_themes;

// ok reports only whether the file could be opened: an empty file gives true and no bytes, and a
// read error ends the text like the end of the file.
static std::string read_file_bytes(const std::wstring& path, bool* ok)
{
    std::string bytes;
    FILE* f = _wfopen(path.c_str(), L"rb");
    *ok = f != nullptr;
    if (!f)
        return bytes;
    char buffer[8192];
    size_t n;
    // A theme file is a few lines; more than a megabyte is not read further.
    while (bytes.size() < (1u << 20) && (n = fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

// May be called for several folders; through theme_add a later file replaces an earlier theme of
// the same name. A folder that cannot be searched leaves the table as it was.
void theme_load_folder(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        // In a do-while, continue jumps to the condition, so FindNextFileW still moves on to the
        // next entry.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        std::string name = text_to_utf8(u16(found.cFileName));
        if (!theme_is_file_name(name))
            continue;
        bool ok;
        // The path is built from the name as Windows gave it; the UTF-8 form serves only the
        // extension test and the theme's name.
        std::string bytes = read_file_bytes(folder + L"\\" + found.cFileName, &ok);
        if (ok)
            theme_add(g_themes, theme_parse(name, bytes));
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Changes the index alone; nothing on screen follows until look_apply_all runs. An unknown name
// selects index 0.
void theme_select_by_name(const std::u16string& name)
{
    g_themes.current = theme_find(g_themes, text_to_utf8(name));
}

void theme_apply_colours()
{
    // The brushes hold the old colours and must go before g_ui changes. Handles handed out earlier
    // by ui_brush are dead after this, so users have to ask for them again.
    for (HBRUSH& b : g_brushes)
        if (b) {
            DeleteObject(b);
            b = nullptr;
        }
    // One system colour for each UiColour, in the order of that enum; theme_derive copies them by
    // position.
    static const int system_index[UI_COUNT] = {
        COLOR_WINDOW,  COLOR_WINDOWTEXT, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT, COLOR_GRAYTEXT,
        COLOR_BTNFACE, COLOR_BTNTEXT,    COLOR_WINDOW,    COLOR_3DLIGHT,       COLOR_BTNSHADOW,
        COLOR_3DDKSHADOW, COLOR_BTNFACE, COLOR_BTNTEXT,   COLOR_WINDOW};
    uint32_t system[UI_COUNT];
    for (int i = 0; i < UI_COUNT; i++)
        system[i] = GetSysColor(system_index[i]);
    // Reads the table without a check: it must hold at least one theme and current must be a valid
    // index.
    g_ui = theme_derive(g_themes.themes[g_themes.current], system);
}

// The cache keeps ownership, so a caller must not delete the brush. If creation fails the entry
// stays null and the next call tries again.
HBRUSH ui_brush(int index)
{
    if (index < 0 || index >= UI_COUNT)
        return nullptr;
    if (!g_brushes[index])
        g_brushes[index] = CreateSolidBrush(g_ui.colours[index]);
    return g_brushes[index];
}

// The handle is not released anywhere here, because the function pointers taken from the module
// are valid only while it stays loaded.
static HMODULE system_library(const wchar_t* name)
{
    return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// A missing module and a missing export both end as nullptr, so the callers need a single test.
// name may also be an ordinal wrapped by MAKEINTRESOURCEA.
template <typename Fn> static Fn proc(HMODULE module, const char* name)
{
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                  : nullptr;
}

void look_load_functions()
{
    if (g_look_loaded)
        return;
    // Set before the lookups, so that functions that are missing are not searched for again at
    // each theme change.
    g_look_loaded = true;
    RTL_OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    RtlGetVersionFn get_version = proc<RtlGetVersionFn>(system_library(L"ntdll.dll"), "RtlGetVersion");
    // RtlGetVersion returns 0 on success. When it is missing or fails, known is false and
    // look_choose_functions leaves the version-bound functions off.
    bool known = get_version && get_version(&version) == 0;
    LookFunctions choice = look_choose_functions(known, version.dwMajorVersion, version.dwBuildNumber);
    HMODULE uxtheme = system_library(L"uxtheme.dll");
    g_set_window_theme = proc<SetWindowThemeFn>(uxtheme, "SetWindowTheme");
    // An ordinal carries no name that could be checked, so the build number has to vouch for what
    // lies behind it.
    if (choice.ordinals) {
        g_set_app_mode = proc<SetPreferredAppModeFn>(uxtheme, MAKEINTRESOURCEA(135));
        g_allow_dark_for_window = proc<AllowDarkModeForWindowFn>(uxtheme, MAKEINTRESOURCEA(133));
        g_flush_menu_themes = proc<FlushMenuThemesFn>(uxtheme, MAKEINTRESOURCEA(136));
    }
    if (choice.dwm_attribute)
        g_dwm_set_attribute = proc<DwmSetWindowAttributeFn>(system_library(L"dwmapi.dll"),
                                                            "DwmSetWindowAttribute");
}

static void set_theme(HWND window, const wchar_t* name)
{
    if (window && g_set_window_theme)
        g_set_window_theme(window, name, nullptr);
}

static const wchar_t* dark_theme_name()
{
    // Passing nullptr as the theme name gives a control its default look back, which undoes the
    // dark one after a change to a light theme.
    return g_ui.dark ? L"DarkMode_Explorer" : nullptr;
}

static BOOL CALLBACK theme_child(HWND window, LPARAM)
{
    wchar_t cls[32];
    GetClassNameW(window, cls, 32);
    // Other classes are left alone. lstrcmpiW returns 0 on a match and ignores case, as window
    // class names do.
    if (!lstrcmpiW(cls, L"Button") || !lstrcmpiW(cls, L"Edit") || !lstrcmpiW(cls, L"ListBox"))
        set_theme(window, dark_theme_name());
    // TRUE keeps the enumeration going; FALSE would stop it at this child.
    return TRUE;
}

void apply_dark_mode(HWND window)
{
    // The main window's children are skipped here because look_apply_all themes them one by one.
    if (window != g_main_window)
        EnumChildWindows(window, theme_child, 0);
    if (g_allow_dark_for_window)
        g_allow_dark_for_window(window, g_ui.dark);
    if (g_dwm_set_attribute) {
        // The call takes an address and a size, so the one-byte bool is first widened to a BOOL.
        BOOL dark = g_ui.dark;
        // Attribute number 19 is tried only when the system refuses number 20.
        if (FAILED(g_dwm_set_attribute(window, 20, &dark, sizeof dark)))
            g_dwm_set_attribute(window, 19, &dark, sizeof dark);
    }
}

static void tree_colours(HWND tree, bool lines)
{
    set_theme(tree, dark_theme_name());
    // A tree view takes -1 as a return to the system colour for background and text, while its
    // line colour uses CLR_DEFAULT for that.
    TreeView_SetBkColor(tree, g_ui.themed ? g_ui.colours[UI_WINDOW] : (COLORREF)-1);
    TreeView_SetTextColor(tree, g_ui.themed ? g_ui.colours[UI_WINDOW_TEXT] : (COLORREF)-1);
    if (lines)
        TreeView_SetLineColor(tree, g_ui.themed ? g_ui.colours[UI_GREY_TEXT] : CLR_DEFAULT);
}

void look_apply_all()
{
    look_load_functions();
    // Must precede everything below, which reads g_ui.dark, g_ui.themed or the colours.
    theme_apply_colours();
    if (g_set_app_mode)
        g_set_app_mode(g_ui.dark ? 2 : 0);
    if (g_flush_menu_themes)
        g_flush_menu_themes();
    apply_dark_mode(g_main_window);
    tree_colours(g_file_tree, false);
    tree_colours(g_variables, true);
    set_theme(g_procs_list, dark_theme_name());
    for (const Document& d : g_docs)
        set_theme(d.editor, dark_theme_name());
    if (g_status) {
        if (g_set_window_theme)
            g_set_window_theme(g_status, g_ui.themed ? L"" : nullptr, g_ui.themed ? L"" : nullptr);
        SendMessageW(g_status, SB_SETBKCOLOR, 0,
                     g_ui.themed ? (LPARAM)g_ui.colours[UI_STATUS_BAR] : (LPARAM)CLR_DEFAULT);
        // Sent after the new background is set, so that the parts are drawn again to match it.
        status_resend();
    }
    // SWP_FRAMECHANGED makes Windows work out the frame anew. The other flags keep position, size,
    // order and activation, so the zeros are ignored.
    SetWindowPos(g_main_window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(g_main_window, nullptr, nullptr,
                 RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
    DrawMenuBar(g_main_window);
    layout_main();
}

void theme_choose(int index)
{
    if (index < 0 || index >= (int)g_themes.themes.size())
        return;
    // Set before the calls below, since look_apply_all derives the colours from the theme at this
    // index.
    g_themes.current = index;
    fonts_create();
    for (size_t i = 0; i < g_docs.size(); i++)
        doc_apply_look((int)i);
    look_apply_all();
    menu_rebuild();
    layout_main();
    settings_save();
}
