// Settings over a map store: defaults, ranges, units, session keys, toolbar mask, paths.
#include "session.h"
#include "settings.h"
#include "text.h"
#include <gtest/gtest.h>
#include <map>

// An in-memory settings file that outlives each store made from it. Writing through one store and
// reading through another sees the same keys, which is how the tests imitate closing and
// restarting the program.
struct MapStore {
    std::map<std::u16string, std::u16string> keys;
    std::vector<std::u16string> order;  // keys in the order they were written
    // Both callbacks capture this, so the MapStore must stay alive and in place for as long as the
    // returned store is used.
    SettingsStore store()
    {
        SettingsStore s;
        // A missing key returns false and leaves *v untouched, which is different from a key that
        // holds an empty string.
        s.read = [this](const std::u16string& k, std::u16string* v) {
            auto it = keys.find(k);
            if (it == keys.end())
                return false;
            *v = it->second;
            return true;
        };
        // A null value deletes the key. Deletions go into order as well, so a position there
        // doesn't prove that the key still exists.
        s.write = [this](const std::u16string& k, const std::u16string* v) {
            order.push_back(k);
            if (v)
                keys[k] = *v;
            else
                keys.erase(k);
        };
        return s;
    }
    // Looking up a missing key this way returns an empty string but also adds the key to the map.
    // Where absence matters, count on keys is the check to use.
    std::string get(const char16_t* k) { return text_to_utf8(keys[k]); }
};

TEST(IdeSettings, missing_file_gives_every_default)
{
    MapStore m;
    Settings s;
    // These two values are set beforehand to show that reading replaces what the struct held, even
    // when the store has no keys at all.
    s.indent = 99;
    s.theme = u"x";
    settings_read(m.store(), 144, s);
    EXPECT_TRUE(s.syntax && s.upcase && s.linenumbers && s.autoindent && s.toolbar);
    EXPECT_EQ(s.indent, 4);
    // Default sizes are kept in 96 dpi units and scaled on reading: 220 becomes 330 here, and the
    // window's 1000 by 700 becomes 1500 by 1050. The default position is a marker and is not
    // scaled.
    EXPECT_EQ(s.sidebar_width, 330);
    EXPECT_EQ(s.fontsize, 0);
    EXPECT_EQ(text_to_utf8(s.theme), "Classic");
    EXPECT_FALSE(s.polish || s.panel || s.updatecheck);
    EXPECT_TRUE(s.backup && s.keepconsole && s.checkrun);
    Placement p = settings_read_placement(m.store(), 144);
    EXPECT_EQ(p.x, settings_default_position);
    EXPECT_EQ(p.y, settings_default_position);
    EXPECT_EQ(p.width, 1500);
    EXPECT_EQ(p.height, 1050);
}

TEST(IdeSettings, values_outside_their_range_read_as_the_fallback)
{
    // A value out of range falls back to the default and is not clamped: an indent of 9 gives 4,
    // not 8. The limits themselves, such as 6 and 72 for the font size, are accepted. An
    // unreadable sidebar_width stays 0, since the default of 220 is for a missing key.
    struct Case { const char16_t* key; const char16_t* value; int Settings::*field; int want; } cases[] = {
        {u"indent", u"0", &Settings::indent, 4},
        {u"indent", u"9", &Settings::indent, 4},
        {u"indent", u"-3", &Settings::indent, 4},
        {u"indent", u"8", &Settings::indent, 8},
        {u"indent", u"x", &Settings::indent, 4},   // unreadable reads as 0, then out of range
        {u"fontsize", u"5", &Settings::fontsize, 0},
        {u"fontsize", u"73", &Settings::fontsize, 0},
        {u"fontsize", u"6", &Settings::fontsize, 6},
        {u"fontsize", u"72", &Settings::fontsize, 72},
        {u"toolbar_size", u"7", &Settings::toolbar_size, 1},
        {u"toolbar_text", u"-1", &Settings::toolbar_text, 1},
        {u"sidebar_width", u"abc", &Settings::sidebar_width, 0},
    };
    for (const Case& c : cases) {
        // A fresh store for each case leaves the tested key as the only one present.
        MapStore m;
        m.keys[c.key] = c.value;
        Settings s;
        settings_read(m.store(), 96, s);
        EXPECT_EQ(s.*c.field, c.want) << text_to_utf8(c.key) << "=" << text_to_utf8(c.value);
    }
}

TEST(IdeSettings, language_and_string_lengths)
{
    MapStore m;
    m.keys[u"language"] = u"PL";
    // Strings that are too long are cut to a fixed length, 31 for the font and 259 for the folder,
    // and are not replaced by a default.
    m.keys[u"font"] = std::u16string(40, u'f');
    m.keys[u"dir"] = std::u16string(300, u'd');
    Settings s;
    settings_read(m.store(), 96, s);
    EXPECT_TRUE(s.polish);
    EXPECT_EQ(s.font.size(), 31u);
    EXPECT_EQ(s.dir.size(), 259u);
    // The same Settings object is read again, so polish has to be cleared by the second read. A
    // value that merely begins with the language code doesn't count.
    m.keys[u"language"] = u"pol";
    settings_read(m.store(), 96, s);
    EXPECT_FALSE(s.polish);
}

TEST(IdeSettings, panel_sizes_round_trip_in_96_dpi_units)
{
    MapStore m;
    Settings s;
    // Sizes in memory are pixels for the current dpi and are divided back when written: 330*96/144
    // = 220 and 255*96/144 = 170. A saved layout therefore keeps its proportions on a screen with
    // another dpi. Zero stays zero, which layout_compute takes as a request for the default
    // height.
    s.sidebar_width = 330;
    s.panel_height = 255;
    s.procs_height = 0;
    settings_write(m.store(), s, 144, {}, WindowState());
    EXPECT_EQ(m.get(u"sidebar_width"), "220");
    EXPECT_EQ(m.get(u"panel_height"), "170");
    EXPECT_EQ(m.get(u"procs_height"), "0");
    Settings back;
    settings_read(m.store(), 144, back);
    EXPECT_EQ(back.sidebar_width, 330);
    EXPECT_EQ(back.panel_height, 255);
}

TEST(IdeSettings, update_time_is_kept_past_2038)
{
    MapStore m;
    Settings s;
    // This is above 2147483647, so a signed 32-bit step in either writing or reading would change
    // it.
    s.updatelast = 4102444800LL;  // 2100-01-01
    settings_write(m.store(), s, 96, {}, WindowState());
    EXPECT_EQ(m.get(u"updatelast"), "4102444800");
    Settings back;
    settings_read(m.store(), 96, back);
    EXPECT_EQ(back.updatelast, 4102444800LL);
}

TEST(IdeSettings, window_placement_negative_positions_and_maximised_close)
{
    MapStore m;
    WindowState w;
    w.exists = true;
    // Negative positions are valid, as on a monitor to the left of the main one, and must not be
    // taken for missing values.
    w.x = -1920;
    w.y = -8;
    w.width = 1200;
    w.height = 800;
    settings_write(m.store(), Settings(), 96, {}, w);
    Placement p = settings_read_placement(m.store(), 96);
    EXPECT_EQ(p.x, -1920);
    EXPECT_EQ(p.y, -8);
    EXPECT_EQ(p.width, 1200);
    EXPECT_FALSE(settings_read_maximized(m.store()));

    // The second write goes to the same store with a different x. While the window is maximized
    // its position is not saved, so the -1920 from the first write must still be there.
    w.maximized = true;
    w.x = 0;
    settings_write(m.store(), Settings(), 96, {}, w);
    EXPECT_TRUE(settings_read_maximized(m.store()));
    EXPECT_EQ(settings_read_placement(m.store(), 96).x, -1920);  // last restored placement kept
    EXPECT_EQ(m.get(u"maximized"), "1");
}

TEST(IdeSettings, session_numbers_titled_tabs_without_gaps)
{
    MapStore m;
    // Tabs without a path are skipped, and the rest are numbered from 1. session_active counts
    // from 0 among the saved tabs only: b.bas is the fourth tab but the second saved one, so it is
    // stored as 1.
    std::vector<TabState> tabs = {
        {u"", 0, false}, {u"C:\\a.bas", 3, false}, {u"", 0, false}, {u"C:\\b.bas", 7, true}};
    settings_write(m.store(), Settings(), 96, tabs, WindowState());
    EXPECT_EQ(m.get(u"session_count"), "2");
    EXPECT_EQ(m.get(u"session1"), "C:\\a.bas");
    EXPECT_EQ(m.get(u"session_line1"), "3");
    EXPECT_EQ(m.get(u"session2"), "C:\\b.bas");
    EXPECT_EQ(m.get(u"session_active"), "1");
    // session_active goes right before the current tab's entry.
    auto at = [&](const char16_t* k) {
        // Gives the position of the first write of a key, or the length of the list if it was
        // never written.
        return std::find(m.order.begin(), m.order.end(), k) - m.order.begin();
    };
    EXPECT_EQ(at(u"session_active") + 1, at(u"session2"));
    EXPECT_LT(at(u"recent10"), at(u"session1"));
    EXPECT_LT(at(u"session_count"), at(u"maximized"));
}

TEST(IdeSettings, untitled_current_tab_writes_no_stale_active_index)
{
    MapStore m;
    // A leftover from an earlier session. If the untitled current tab simply wrote nothing, this 1
    // would survive and the next start would activate b.bas; writing -1 overrules it.
    m.keys[u"session_active"] = u"1";
    std::vector<TabState> tabs = {{u"C:\\a.bas", 0, false}, {u"C:\\b.bas", 0, false},
                                  {u"", 0, true}};
    settings_write(m.store(), Settings(), 96, tabs, WindowState());
    EXPECT_EQ(m.get(u"session_active"), "-1");
    // Every path is reported as existing, so activation depends on the stored index alone.
    std::vector<StartFile> files =
        session_plan_restore(settings_read_session(m.store()), [](const std::u16string&) { return true; });
    ASSERT_EQ(files.size(), 2u);
    EXPECT_FALSE(files[0].activate || files[1].activate);
}

TEST(IdeSettings, session_of_70_restores_64_and_skips_missing_files)
{
    MapStore m;
    m.keys[u"session_count"] = u"70";
    // The index counts from 0, so 4 points to f5, which is reported missing below.
    m.keys[u"session_active"] = u"4";
    for (int k = 1; k <= 70; k++) {
        m.keys[u"session" + text_decimal(k)] = u"C:\\f" + text_decimal(k) + u".bas";
        m.keys[u"session_line" + text_decimal(k)] = text_decimal(k * 10);
    }
    auto exists = [](const std::u16string& p) { return p != u"C:\\f5.bas" && p != u"C:\\f9.bas"; };
    std::vector<StartFile> files = session_plan_restore(settings_read_session(m.store()), exists);
    // The limit of 64 applies before missing files are dropped: f1 to f64 are considered, and
    // without f5 and f9 that leaves 62. Files past 64 don't move up to fill the gaps.
    ASSERT_EQ(files.size(), 62u);
    EXPECT_EQ(text_to_utf8(files.back().path), "C:\\f64.bas");
    EXPECT_EQ(files[3].line, 40);
    // The active index refers to the stored entries, not to the shortened list. Applied after the
    // skipping, it would wrongly activate f6.
    for (const StartFile& f : files)
        EXPECT_FALSE(f.activate);  // the active entry was the deleted f5
}

TEST(IdeSettings, recent_slots_empty_delete_their_key)
{
    MapStore m;
    // An old entry in a slot that is now empty. Writing must delete it, or the file would reappear
    // in the list at the next start.
    m.keys[u"recent2"] = u"C:\\old.bas";
    Settings s;
    s.recent[0] = u"C:\\new.bas";
    settings_write(m.store(), s, 96, {}, WindowState());
    EXPECT_EQ(m.get(u"recent1"), "C:\\new.bas");
    EXPECT_EQ(m.keys.count(u"recent2"), 0u);
}

TEST(IdeSettings, toolbar_hide_names)
{
    // Names must match whole between commas, while empty and unknown ones are ignored. In the case
    // of runner,run the false match at the start must not end the search for the real one.
    struct Case { const char16_t* text; uint32_t want; } cases[] = {
        {u"run,help", (1u << 12) | (1u << 16)},
        {u"runner", 0},
        {u"xrun", 0},
        {u"new,,copy,bogus", 1u | (1u << 6)},
        {u"runner,run", 1u << 12},
        {u"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toolbar_hide_parse(c.text), c.want) << text_to_utf8(c.text);
    // The text follows bit order, lowest first, whatever order the user once typed.
    EXPECT_EQ(text_to_utf8(toolbar_hide_text((1u << 16) | (1u << 12) | 1u)), "new,run,help");
}

TEST(IdeSettings, zoom_limits)
{
    EXPECT_EQ(settings_zoomed_fontsize(72, 1), 72);
    EXPECT_EQ(settings_zoomed_fontsize(6, -1), 6);
    // A stored size of 0 means none was chosen, and zooming then starts from 10. At either limit a
    // further step changes nothing.
    EXPECT_EQ(settings_zoomed_fontsize(0, 1), 11);
    EXPECT_EQ(settings_zoomed_fontsize(0, -1), 9);
}

TEST(IdeSettings, file_paths_and_legacy_fallback)
{
    std::u16string appdata = u"C:\\Users\\u\\AppData\\Roaming";
    auto none = [](const std::u16string&) { return false; };
    // The search text does not occur in velkan.ini, so this reports only the old file as present.
    auto legacy_only = [](const std::u16string& p) { return p.find(u"velk.ini") != std::u16string::npos; };
    auto both = [](const std::u16string&) { return true; };

    SettingsPaths p = settings_paths(&appdata, u"C:\\prog\\", none);
    EXPECT_EQ(text_to_utf8(p.file), "C:\\Users\\u\\AppData\\Roaming\\velkan\\velkan.ini");
    EXPECT_EQ(p.read_file, p.file);
    EXPECT_EQ(text_to_utf8(p.read_section), "velkan");
    EXPECT_EQ(text_to_utf8(p.args_file), "C:\\Users\\u\\AppData\\Roaming\\velkan\\args.txt");

    // With just the old file present, reading uses its path and its section name, but file still
    // points to the new place. The next write goes there, and from then on the new file is the one
    // read.
    p = settings_paths(&appdata, u"C:\\prog\\", legacy_only);
    EXPECT_EQ(text_to_utf8(p.read_file), "C:\\Users\\u\\AppData\\Roaming\\velk\\velk.ini");
    EXPECT_EQ(text_to_utf8(p.read_section), "velk");
    EXPECT_EQ(text_to_utf8(p.file), "C:\\Users\\u\\AppData\\Roaming\\velkan\\velkan.ini");

    // Once the new file exists it wins, even if the old one is still there.
    p = settings_paths(&appdata, u"C:\\prog\\", both);
    EXPECT_EQ(p.read_file, p.file);

    // Without an application data folder both files go next to the program, and folder stays
    // empty.
    p = settings_paths(nullptr, u"C:\\prog\\", both);
    EXPECT_EQ(text_to_utf8(p.file), "C:\\prog\\velkan.ini");
    EXPECT_EQ(text_to_utf8(p.args_file), "C:\\prog\\args.txt");
    EXPECT_TRUE(p.folder.empty());
}

TEST(IdeSettings, window_on_no_monitor_moves_onto_the_nearest)
{
    ScreenRect area = {0, 0, 1920, 1040};
    // The window is moved and never resized. In the second case the width of 1000 puts the left
    // edge at 1920 - 1000 = 920. When the window is larger than the area, the top left corner
    // takes priority, so the title bar stays reachable and the rest runs over the right and bottom
    // edges.
    struct Case { ScreenRect in, want; } cases[] = {
        {{-3000, 100, -2000, 800}, {0, 100, 1000, 800}},
        {{2500, -900, 3500, -100}, {920, 0, 1920, 800}},
        {{100, 100, 600, 500}, {100, 100, 600, 500}},
        {{-100, 0, 2100, 1100}, {0, 0, 2200, 1100}},  // larger than the area: top left
    };
    for (const Case& c : cases) {
        ScreenRect r = placement_onto_area(c.in, area);
        EXPECT_EQ(r.left, c.want.left);
        EXPECT_EQ(r.top, c.want.top);
        EXPECT_EQ(r.right, c.want.right);
        EXPECT_EQ(r.bottom, c.want.bottom);
    }
}

TEST(IdeSettings, command_line_plan)
{
    auto full = [](const std::u16string& p) { return p[0] == u'C' ? p : u"C:\\cur\\" + p; };
    auto exists = [](const std::u16string& p) { return p.find(u"new") == std::u16string::npos; };
    CommandLinePlan plan = session_plan_command_line({u"new.bas", u"C:\\x\\b.bas", u"new2.bas"}, full, exists);
    // The root is the folder of the first argument, even though that file doesn't exist. The first
    // missing file becomes the path of an untitled tab; new2.bas, missing as well, is neither
    // opened nor kept.
    EXPECT_EQ(text_to_utf8(plan.root), "C:\\cur\\");
    EXPECT_EQ(text_to_utf8(plan.untitled_path), "C:\\cur\\new.bas");
    ASSERT_EQ(plan.open.size(), 1u);
    EXPECT_EQ(text_to_utf8(plan.open[0]), "C:\\x\\b.bas");

    // Here completion leaves bare names with no folder part, so there is no root to take, yet both
    // files are still opened.
    auto bare = [](const std::u16string& p) { return p; };
    plan = session_plan_command_line({u"a.bas", u"b.bas"}, bare, [](const std::u16string&) { return true; });
    EXPECT_TRUE(plan.root.empty());
    EXPECT_EQ(plan.open.size(), 2u);
    EXPECT_TRUE(plan.untitled_path.empty());
}
