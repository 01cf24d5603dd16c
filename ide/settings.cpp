// Settings over an injected store (see settings.h). Every number is read as text and parsed
// here, so negative window positions and 64-bit times survive whatever the store's own
// integer reading would make of them.
#include "settings.h"
#include "layout.h"
#include "text.h"

// Turns the settings into typed values and back through a text-only key/value store. Loading goes
// through small typed readers that supply defaults, after which the settings, placement, session
// and maximized flag are read by separate calls. Saving writes them together in one call. Panel
// sizes are pixels in memory and 96-dpi units in the store, so the same file fits any screen
// scaling. The toolbar helpers depend on this array: a name's position is its bit number, and the
// array order is the order of the written list.
static const char16_t* const g_toolbar_names[] = {
    u"new", u"open", u"save", u"undo", u"redo", u"cut", u"copy", u"paste", u"find",
    u"replace", u"comment", u"format", u"run", u"stop", u"check", u"panel", u"help"};
static const int toolbar_name_count = 17;

// The fallback serves a missing key only. A key that is present but empty or not a number parses
// to 0, so an empty "syntax" value reads as off although its default is on.
static int64_t read_int64(const SettingsStore& store, const std::u16string& key, int64_t fallback)
{
    std::u16string value;
    if (!store.read(key, &value))
        return fallback;
    return text_parse_int(value);
}

// Keeps the low 32 bits instead of clamping, so a stored 4294967295 reads as -1. Callers that need
// a range check it themselves.
static int read_int(const SettingsStore& store, const std::u16string& key, int fallback)
{
    return (int)(int32_t)(uint32_t)(uint64_t)read_int64(store, key, fallback);
}

static bool read_bool(const SettingsStore& store, const std::u16string& key, bool fallback)
{
    return read_int(store, key, fallback ? 1 : 0) != 0;
}

// A string read with a buffer of `buffer` characters keeps at most buffer - 1 of them.
static std::u16string read_text(const SettingsStore& store, const std::u16string& key,
                                const std::u16string& fallback, size_t buffer)
{
    std::u16string value;
    if (!store.read(key, &value))
        value = fallback;
    // A buffer of 260 keeps 259 units, one fewer if the cut would split a surrogate pair. `buffer`
    // must be at least 1, as 0 would wrap round to no limit.
    return text_cut(value, buffer - 1);
}

// The stem and number are joined with nothing between: "recent" and 1 give "recent1".
static std::u16string numbered(const char16_t* stem, int k)
{
    return stem + text_decimal(k);
}

SettingsPaths settings_paths(const std::u16string* appdata, const std::u16string& exe_folder,
                             const std::function<bool(const std::u16string&)>& file_exists)
{
    SettingsPaths p;
    p.read_section = u"velkan";
    // Without APPDATA both files sit beside the program. The names are appended directly, so
    // `exe_folder` has to end in a separator.
    if (!appdata) {
        p.file = exe_folder + u"velkan.ini";
        p.read_file = p.file;
        p.args_file = exe_folder + u"args.txt";
        return p;
    }
    p.folder = *appdata + u"\\velkan";
    p.file = p.folder + u"\\velkan.ini";
    p.args_file = p.folder + u"\\args.txt";
    p.read_file = p.file;
    std::u16string legacy = *appdata + u"\\velk\\velk.ini";
    // The legacy file is only a source for reading, and only while the new file does not exist.
    // `p.file` stays the write target, so once a save has created it the next start reads that
    // instead. File and section change together because the legacy file uses another section name.
    if (!file_exists(p.file) && file_exists(legacy)) {
        p.read_file = legacy;
        p.read_section = u"velk";
    }
    return p;
}

void settings_read(const SettingsStore& store, int dpi, Settings& s)
{
    s.syntax = read_bool(store, u"syntax", true);
    s.upcase = read_bool(store, u"upcase", true);
    s.linenumbers = read_bool(store, u"linenumbers", true);
    s.autoindent = read_bool(store, u"autoindent", true);
    s.indent = read_int(store, u"indent", 4);
    // An indent outside 1 to 8 goes back to the default and is not clamped: 12 becomes 4, not 8.
    if (s.indent < 1 || s.indent > 8)
        s.indent = 4;
    s.toolbar = read_bool(store, u"toolbar", true);
    s.toolbar_size = read_int(store, u"toolbar_size", 0) != 0;
    s.toolbar_text = read_int(store, u"toolbar_text", 0) != 0;
    s.toolbar_hide = toolbar_hide_parse(read_text(store, u"toolbar_hide", u"", 300));
    s.sidebar = read_bool(store, u"sidebar", true);
    s.procedures = read_bool(store, u"procedures", true);
    // Converts 96-dpi units to pixels: the default 220 becomes 330 at 144 dpi. settings_write does
    // the reverse, and the two must stay paired or the panel would change size with each save and
    // load.
    s.sidebar_width = ide_muldiv(read_int(store, u"sidebar_width", 220), dpi, 96);
    s.fontsize = read_int(store, u"fontsize", 0);
    // 0 stands for no chosen size, which settings_zoomed_fontsize counts as 10.
    if (s.fontsize < 6 || s.fontsize > 72)
        s.fontsize = 0;
    s.font = read_text(store, u"font", u"", 32);
    s.theme = read_text(store, u"theme", u"Classic", 64);
    s.dir = read_text(store, u"dir", u"", 260);
    s.quorlin = read_text(store, u"quorlin", u"", 260);
    s.polish = text_equal_nocase(read_text(store, u"language", u"en", 64), u"pl");
    s.backup = read_bool(store, u"backup", true);
    s.keepconsole = read_bool(store, u"keepconsole", true);
    s.checkrun = read_bool(store, u"checkrun", true);
    s.updatecheck = read_bool(store, u"updatecheck", false);
    s.updatelast = read_int64(store, u"updatelast", 0);
    s.procs_height = ide_muldiv(read_int(store, u"procs_height", 0), dpi, 96);
    s.panel = read_bool(store, u"panel", false);
    s.panel_height = ide_muldiv(read_int(store, u"panel_height", 0), dpi, 96);
    for (int k = 0; k < settings_recent_count; k++)
        s.recent[k] = read_text(store, numbered(u"recent", k + 1), u"", 260);
}

// Stored positions and sizes are raw pixels and are not scaled. Only the default size follows the
// dpi, so 1000 by 700 becomes 1500 by 1050 at 144 dpi.
Placement settings_read_placement(const SettingsStore& store, int dpi)
{
    Placement p;
    p.x = read_int(store, u"x", settings_default_position);
    p.y = read_int(store, u"y", settings_default_position);
    p.width = read_int(store, u"width", ide_muldiv(1000, dpi, 96));
    p.height = read_int(store, u"height", ide_muldiv(700, dpi, 96));
    return p;
}

SessionList settings_read_session(const SettingsStore& store)
{
    SessionList list;
    int count = read_int(store, u"session_count", 0);
    list.active = read_int(store, u"session_active", 0);
    // Keys are numbered from 1 while `active` is an index from 0, so active 0 means "session1". A
    // count that is negative or too large is harmless to the loop, which stops at `session_max`.
    for (int k = 1; k <= count && k <= session_max; k++) {
        SessionEntry e;
        e.path = read_text(store, numbered(u"session", k), u"", 260);
        e.line = read_int(store, numbered(u"session_line", k), 0);
        // An entry with an empty path is kept too, since dropping it here would shift the later
        // ones away from the saved active index.
        list.entries.push_back(e);
    }
    return list;
}

bool settings_read_maximized(const SettingsStore& store)
{
    return read_bool(store, u"maximized", false);
}

static void write_text(const SettingsStore& store, const char16_t* key, const std::u16string& v)
{
    store.write(key, &v);
}

static void write_int(const SettingsStore& store, const std::u16string& key, int64_t v)
{
    std::u16string text = text_decimal(v);
    store.write(key, &text);
}

// Only titled tabs are saved, numbered without gaps. An untitled current tab writes -1:
// an old index would activate some other file of the new session.
static void write_session(const SettingsStore& store, const std::vector<TabState>& tabs)
{
    int saved = 0;
    bool active_written = false;
    for (const TabState& tab : tabs) {
        if (tab.path.empty())
            continue;
        // A current tab beyond the first 64 titled ones is not reached, so it also ends with -1 as
        // the active index.
        if (saved == session_max)
            break;
        // The index is written before `saved` grows and the keys after it. With a titled, an
        // untitled and a titled current tab, the last is stored as "session2" with active index 1.
        if (tab.current) {
            write_int(store, u"session_active", saved);
            active_written = true;
        }
        saved++;
        write_text(store, numbered(u"session", saved).c_str(), tab.path);
        write_int(store, numbered(u"session_line", saved), tab.line);
    }
    if (!active_written)
        write_int(store, u"session_active", -1);
    // Keys left from a longer earlier session are not deleted. This count is what keeps
    // settings_read_session from reading them.
    write_int(store, u"session_count", saved);
}

void settings_write(const SettingsStore& store, const Settings& s, int dpi,
                    const std::vector<TabState>& tabs, const WindowState& window)
{
    write_int(store, u"syntax", s.syntax);
    write_int(store, u"upcase", s.upcase);
    write_int(store, u"linenumbers", s.linenumbers);
    write_int(store, u"autoindent", s.autoindent);
    write_int(store, u"indent", s.indent);
    write_int(store, u"toolbar", s.toolbar);
    write_int(store, u"toolbar_size", s.toolbar_size);
    write_int(store, u"toolbar_text", s.toolbar_text);
    write_text(store, u"toolbar_hide", toolbar_hide_text(s.toolbar_hide));
    write_int(store, u"sidebar", s.sidebar);
    write_int(store, u"procedures", s.procedures);
    write_int(store, u"panel", s.panel);
    write_int(store, u"panel_height", ide_muldiv(s.panel_height, 96, dpi));
    write_int(store, u"sidebar_width", ide_muldiv(s.sidebar_width, 96, dpi));
    write_int(store, u"fontsize", s.fontsize);
    write_text(store, u"font", s.font);
    write_text(store, u"theme", s.theme);
    write_text(store, u"dir", s.dir);
    write_text(store, u"quorlin", s.quorlin);
    write_text(store, u"language", s.polish ? u"pl" : u"en");
    write_int(store, u"backup", s.backup);
    write_int(store, u"keepconsole", s.keepconsole);
    write_int(store, u"checkrun", s.checkrun);
    write_int(store, u"updatecheck", s.updatecheck);
    write_int(store, u"updatelast", s.updatelast);
    write_int(store, u"procs_height", ide_muldiv(s.procs_height, 96, dpi));
    for (int k = 0; k < settings_recent_count; k++) {
        std::u16string key = numbered(u"recent", k + 1);
        // An empty slot deletes its key, so a shortened recent list leaves no old paths behind.
        store.write(key, s.recent[k].empty() ? nullptr : &s.recent[k]);
    }
    write_session(store, tabs);
    // The rectangle of a minimized or maximized window is not its normal one. Skipping the four
    // keys leaves the last normal placement in the store.
    if (window.exists && !window.minimized && !window.maximized) {
        write_int(store, u"x", window.x);
        write_int(store, u"y", window.y);
        write_int(store, u"width", window.width);
        write_int(store, u"height", window.height);
    }
    write_int(store, u"maximized", window.exists && window.maximized);
}

// Sets a bit for each known name that stands alone between commas or text ends. Matching is
// case-sensitive, spaces are not trimmed and unknown names are ignored.
uint32_t toolbar_hide_parse(const std::u16string& text)
{
    uint32_t mask = 0;
    for (int i = 0; i < toolbar_name_count; i++) {
        std::u16string name = g_toolbar_names[i];
        // A match inside a longer word must not end the search. In "rerun,run" the hit at 2 is
        // rejected because an "e" precedes it, and the one at 6 sets bit 12.
        for (size_t at = text.find(name); at != std::u16string::npos; at = text.find(name, at + 1)) {
            bool start_ok = at == 0 || text[at - 1] == u',';
            size_t end = at + name.size();
            bool end_ok = end == text.size() || text[end] == u',';
            if (start_ok && end_ok) {
                mask |= 1u << i;
                break;
            }
        }
    }
    return mask;
}

// Bits beyond the table are dropped. The names come out in table order, so "save,new" parses to
// mask 5 and is written back as "new,save".
std::u16string toolbar_hide_text(uint32_t mask)
{
    std::u16string out;
    for (int i = 0; i < toolbar_name_count; i++) {
        if (!(mask & (1u << i)))
            continue;
        if (!out.empty())
            out += u',';
        out += g_toolbar_names[i];
    }
    return out;
}

// Clamps after adding, so the result is never 0: from 0 a step of 1 gives 11, and 72 plus 1 stays
// 72.
int settings_zoomed_fontsize(int fontsize, int delta)
{
    int size = (fontsize ? fontsize : 10) + delta;
    if (size > 72)
        size = 72;
    if (size < 6)
        size = 6;
    return size;
}

// Moves the rectangle without resizing it. The right and bottom edges are pulled in first and the
// left and top last, so a window larger than the area keeps its top left corner visible and
// overhangs on the other side. In an area from 0 to 1920, a window from 2000 to 2800 moves to 1120
// to 1920.
ScreenRect placement_onto_area(const ScreenRect& window, const ScreenRect& area)
{
    ScreenRect r = window;
    int w = window.right - window.left, h = window.bottom - window.top;
    if (r.right > area.right)
        r.left = area.right - w;
    if (r.left < area.left)
        r.left = area.left;
    if (r.bottom > area.bottom)
        r.top = area.bottom - h;
    if (r.top < area.top)
        r.top = area.top;
    r.right = r.left + w;
    r.bottom = r.top + h;
    return r;
}
