// What the Win32 files of velkan share: the GUI thread's globals, the control ids and the
// entrances of each Win32 file. Only the *_win32.cpp files include this (it needs windows.h).
#pragma once
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include "settings.h"
#include "theme.h"
#include "panels.h"
#include "run_args.h"
#include <string>
#include <vector>

enum ChildId {
    ID_STATUS = 11, ID_FILE_TREE = 12, ID_PATH_LABEL = 13, ID_TABS = 14, ID_PROCS_LIST = 15,
    ID_PROCS_LABEL = 16, ID_BOTTOM_TABS = 17, ID_PROBLEMS = 18, ID_LOG = 19, ID_VARIABLES = 21
};

enum CommandId {
    CMD_BOTTOM_PANEL = 150, CMD_HIDE_FILES = 124, CMD_REFRESH = 126, CMD_HIDE_PROCS = 144,
    CMD_ENGLISH = 136, CMD_POLISH = 137, CMD_THEME_FIRST = 300, CMD_CLEAR = 544
};

const int doc_max = 64;

// One open file; the editor behaviour around it belongs to the document code.
struct Document {
    std::u16string path;
    HWND editor = nullptr;
    HWND gutter = nullptr;
};

extern HINSTANCE g_instance;
extern HWND g_main_window;
extern int g_dpi;
extern bool g_lang_polish;
extern std::wstring g_exe_folder;
extern std::wstring g_error_file;
extern Settings g_settings;
extern SettingsPaths g_settings_paths;
extern std::vector<Document> g_docs;
extern int g_cur_doc;
extern HWND g_status, g_file_tree, g_path_label, g_tabs, g_procs_list, g_procs_label;
extern HWND g_bottom_tabs, g_problems_list, g_log, g_variables;
extern int g_bottom_pane;
extern int g_panel_top;
extern HFONT g_editor_font, g_panel_font;
extern ThemeTable g_themes;
extern UiColours g_ui;
extern ProblemTable g_problems;
extern std::vector<RunArgsEntry> g_args_table;  // per-file run arguments, newest first

// Windows strings are UTF-16 in wchar_t; the portable half holds them as char16_t.
inline std::wstring wide(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
inline std::u16string u16(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }
const wchar_t* wtext(int text_id);  // an entry of the string table in the current language
inline int S(int value) { return MulDiv(value, g_dpi, 96); }

// main_win32.cpp
void layout_main();
void title_update();
void status_update();
void status_resend();  // after a theme change: plain or owner-drawn anew
void fonts_create();
void font_zoom(int delta);
bool procs_splitter_hit(int y);
int format_wide(wchar_t* buffer, size_t count, const wchar_t* format, ...);
int format_narrow(char* buffer, size_t length, const char* format, ...);
int scan_narrow(const char* text, const char* format, ...);
void message_box(const wchar_t* text, UINT flags);

// documents_win32.cpp (the first tab and the files opened at start)
int doc_new();
int doc_open(const std::u16string& path);
int doc_find(const std::u16string& path);
void doc_activate(int index);
void doc_goto_line(int index, int line);
void doc_free(int index);
void doc_apply_look(int index);
int gutter_width(int index);
bool doc_register_classes();

// settings_win32.cpp
void settings_init_paths();
void settings_load();
Placement settings_load_placement();
SessionList settings_load_session();
bool settings_load_maximized();
void settings_save();

// theme_win32.cpp
void theme_load_folder(const std::wstring& folder);
void theme_select_by_name(const std::u16string& name);
void theme_apply_colours();
HBRUSH ui_brush(int index);
void look_load_functions();
void apply_dark_mode(HWND window);
void look_apply_all();
void theme_choose(int index);

// panels_win32.cpp
bool panels_register_class();
void panels_create(HWND parent);
void log_printf(const wchar_t* format, ...);
void panel_show(int pane);
void panel_toggle();
void panel_clear();
void panel_menu(int which);
void problems_add_row(bool is_error, const std::u16string& path, long line,
                      const std::u16string& message);
void problems_fit_width(bool show);
void problems_selected();

// menu_win32.cpp
HMENU menu_build();
void menu_rebuild();
bool menu_command(int id);
