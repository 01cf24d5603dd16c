// The settings file on Windows: the profile functions behind the portable settings store,
// the folder under APPDATA, and the globals read at start-up and written by settings_save.
#include "velkan_win32.h"
#include "text.h"
#include <richedit.h>

// Connects the portable settings code to the Windows profile functions and to the program's
// globals. settings_init_paths fills the file and section names that every later read and write
// uses, so it has to run before the load and save functions. Each of those builds a store from the
// two profile callbacks and hands it to the portable reader or writer. Saving first gathers the
// live state of the tabs, theme, language and main window.
SettingsPaths g_settings_paths;

static std::wstring g_read_file, g_read_section, g_write_file;

static bool file_exists(const std::u16string& path)
{
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void settings_init_paths()
{
    wchar_t appdata[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"APPDATA", appdata, MAX_PATH);
    // A length of MAX_PATH or more means that the buffer was too small and holds no usable path.
    // This is treated like an unset variable, and the files then go beside the program.
    std::u16string value = n > 0 && n < MAX_PATH ? u16(appdata) : u"";
    g_settings_paths = settings_paths(value.empty() ? nullptr : &value, u16(g_exe_folder),
                                      file_exists);
    if (!g_settings_paths.folder.empty())
        CreateDirectoryW(wide(g_settings_paths.folder).c_str(), nullptr);  // may exist already
    g_read_file = wide(g_settings_paths.read_file);
    g_read_section = wide(g_settings_paths.read_section);
    g_write_file = wide(g_settings_paths.file);
}

// Values are read as text, so that negative numbers and 64-bit times come back whole;
// a default the file cannot hold tells a missing key from an empty one.
static bool profile_read(const std::u16string& key, std::u16string* value)
{
    static const wchar_t missing[] = L"\x01";
    wchar_t buffer[1024];
    GetPrivateProfileStringW(g_read_section.c_str(), wide(key).c_str(), missing, buffer, 1024,
                             g_read_file.c_str());
    if (lstrcmpW(buffer, missing) == 0)
        return false;
    *value = u16(buffer);
    return true;
}

// Writes go to the fixed section of the new file even while reads come from the legacy one, which
// therefore stays unchanged.
static void profile_write(const std::u16string& key, const std::u16string* value)
{
    WritePrivateProfileStringW(L"velkan", wide(key).c_str(),
                               value ? wide(*value).c_str() : nullptr, g_write_file.c_str());
}

static SettingsStore profile_store()
{
    SettingsStore store;
    store.read = profile_read;
    store.write = profile_write;
    return store;
}

void settings_load()
{
    settings_read(profile_store(), g_dpi, g_settings);
    g_lang_polish = g_settings.polish;
    theme_select_by_name(g_settings.theme);
}

Placement settings_load_placement()
{
    return settings_read_placement(profile_store(), g_dpi);
}

SessionList settings_load_session()
{
    return settings_read_session(profile_store());
}

bool settings_load_maximized()
{
    return settings_read_maximized(profile_store());
}

// Asks each editor window for its selection, so it must run while those windows still exist.
static std::vector<TabState> tab_states()
{
    std::vector<TabState> tabs;
    for (size_t i = 0; i < g_docs.size(); i++) {
        TabState t;
        t.path = g_docs[i].path;
        t.current = (int)i == g_cur_doc;
        CHARRANGE range = {};
        SendMessageW(g_docs[i].editor, EM_EXGETSEL, 0, (LPARAM)&range);
        t.line = (int)SendMessageW(g_docs[i].editor, EM_EXLINEFROMCHAR, 0, range.cpMax);
        tabs.push_back(t);
    }
    return tabs;
}

void settings_save()
{
    // Language and theme change in their own globals while the program runs. Without copying them
    // back, the values from the last load would be written.
    g_settings.polish = g_lang_polish;
    g_settings.theme = text_from_utf8(g_themes.themes[g_themes.current].name);
    WindowState w;
    // With no main window `w` keeps its defaults, and the writer leaves the stored position alone.
    if (g_main_window) {
        w.exists = true;
        w.minimized = IsIconic(g_main_window) != 0;
        w.maximized = IsZoomed(g_main_window) != 0;
        RECT r;
        GetWindowRect(g_main_window, &r);
        w.x = r.left;
        w.y = r.top;
        w.width = r.right - r.left;
        w.height = r.bottom - r.top;
    }
    settings_write(profile_store(), g_settings, g_dpi, tab_states(), w);
}
