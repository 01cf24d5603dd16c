// The editor's settings: every key with its default and range, the reading and writing
// order, the 96-dpi units of the panel sizes, the session keys, the hidden toolbar buttons
// and where the file lives. Reads and writes go through an injected key/value store, so
// the Win32 layer plugs in the profile functions and the tests a map.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SettingsStore {
    // False when the key is missing.
    std::function<bool(const std::u16string& key, std::u16string* value)> read;
    // A null value deletes the key.
    std::function<void(const std::u16string& key, const std::u16string* value)> write;
};

const int settings_default_position = (int)0x80000000;
const int settings_recent_count = 10;
const int session_max = 64;

struct Settings {
    bool syntax = true, upcase = true, linenumbers = true, autoindent = true;
    int indent = 4;
    bool toolbar = true;
    int toolbar_size = 0, toolbar_text = 0;
    uint32_t toolbar_hide = 0;
    bool sidebar = true, procedures = true;
    int sidebar_width = 220;  // pixels while held
    int fontsize = 0;
    std::u16string font;
    std::u16string theme = u"Classic";
    std::u16string dir, quorlin;
    bool polish = false;
    bool backup = true, keepconsole = true, checkrun = true, updatecheck = false;
    int64_t updatelast = 0;  // seconds since 1970; 64 bits, past 2038
    int procs_height = 0;    // pixels
    bool panel = false;
    int panel_height = 0;    // pixels
    std::u16string recent[settings_recent_count];
};

struct Placement {
    int x = settings_default_position, y = settings_default_position;
    int width = 0, height = 0;
};

struct SessionEntry {
    std::u16string path;
    int line = 0;
};

struct SessionList {
    std::vector<SessionEntry> entries;  // at most 64
    int active = 0;
};

// One open tab as the session writer sees it.
struct TabState {
    std::u16string path;  // empty: untitled
    int line = 0;         // line of the end of its selection
    bool current = false;
};

struct WindowState {
    bool exists = false, minimized = false, maximized = false;
    int x = 0, y = 0, width = 0, height = 0;
};

// Where the settings are read from and written to.
struct SettingsPaths {
    std::u16string folder;      // to create at start-up; empty without APPDATA
    std::u16string file;        // written, and read unless the legacy file is read
    std::u16string read_file;
    std::u16string read_section;
    std::u16string args_file;
};
SettingsPaths settings_paths(const std::u16string* appdata, const std::u16string& exe_folder,
                             const std::function<bool(const std::u16string&)>& file_exists);

void settings_read(const SettingsStore& store, int dpi, Settings& out);
Placement settings_read_placement(const SettingsStore& store, int dpi);
SessionList settings_read_session(const SettingsStore& store);
bool settings_read_maximized(const SettingsStore& store);
void settings_write(const SettingsStore& store, const Settings& s, int dpi,
                    const std::vector<TabState>& tabs, const WindowState& window);

// The hidden toolbar buttons: a mask over the 17 button names, read and written as a
// comma-joined list.
uint32_t toolbar_hide_parse(const std::u16string& text);
std::u16string toolbar_hide_text(uint32_t mask);

// The font size after a zoom step: 6 to 72 points.
int settings_zoomed_fontsize(int fontsize, int delta);

// A window rectangle that lies on no monitor is moved onto the nearest one's work area
// (the Win32 layer finds that area); one that lies on some monitor is kept.
struct ScreenRect { int left, top, right, bottom; };
ScreenRect placement_onto_area(const ScreenRect& window, const ScreenRect& area);
