// velkan's entry and main window: the order of start-up, the window classes, the child
// windows, the two fonts and the zoom, the placement of every child (layout_main), the
// title and the status bar, and the message loop. The main window's messages beyond
// sizing and closing belong to the message and command code.
#include "velkan_win32.h"
#include "layout.h"
#include "session.h"
#include "status.h"
#include "string_table.h"
#include "text.h"
#include <commctrl.h>
#include <richedit.h>
#include <ole2.h>
#include <shellapi.h>
#include <cstdarg>
#include <cstdio>

// Starts the program, owns the main window and keeps the state that the other window code shares
// through globals. ide_main loads paths, themes, settings and fonts, creates the window and its
// children, opens the documents and runs the message loop until WM_DESTROY posts the quit message.
// Later changes flow through layout_main, title_update and status_update, which read the globals
// afresh and push the result to the windows. The title and the status text are cached, so an
// update that changes nothing costs no repaint.
HINSTANCE g_instance;
HWND g_main_window;
int g_dpi = 96;
bool g_lang_polish;
std::wstring g_exe_folder;
std::wstring g_error_file;
Settings g_settings;
std::vector<RunArgsEntry> g_args_table;
HWND g_status, g_file_tree, g_path_label, g_tabs, g_procs_list, g_procs_label;
HWND g_bottom_tabs, g_problems_list, g_log, g_variables;
int g_bottom_pane;
int g_panel_top;
HFONT g_editor_font, g_panel_font;

static HWND g_rebar;
// No document has index -1, so the first title_update is sure to set the title.
static int g_title_doc = -1;
static std::wstring g_title_cache;
// Besides detecting changes, this is the text status_draw paints when the status bar is
// owner-drawn.
static std::wstring g_status_cache;
static UINT g_find_message;

const wchar_t* wtext(int text_id)
{
    // The cast relies on wchar_t being 16 bits wide, as it is on Windows.
    return (const wchar_t*)ide_text((TextId)text_id, g_lang_polish);
}

int format_wide(wchar_t* buffer, size_t count, const wchar_t* format, ...)
{
    if (count == 0)
        return 0;
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(buffer, count - 1, format, args);
    va_end(args);
    // _vsnwprintf returns a negative number when the text does not fit and then writes no
    // terminator. With count = 8 and a text of 10 characters, 7 are kept, n becomes 7 and the zero
    // goes into buffer[7].
    if (n < 0 || (size_t)n >= count - 1)
        n = (int)count - 1;
    buffer[n] = 0;
    return n;
}

// Unlike format_wide, this returns the length the whole text needs, which can exceed the buffer,
// so the result must be compared with length before it serves as an index.
int format_narrow(char* buffer, size_t length, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, length, format, args);
    va_end(args);
    return n;
}

// Returns the number of fields converted, or a negative value when the text ends before the first
// one.
int scan_narrow(const char* text, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vsscanf(text, format, args);
    va_end(args);
    return n;
}

void message_box(const wchar_t* text, UINT flags)
{
    MessageBoxW(g_main_window, text, L"velkan", flags);
}

// The editor font is rebuilt at each call, the panel font only once. Editors keep the old handle
// until doc_apply_look sends them the new one, so a caller with open documents must do that for
// each, as font_zoom does.
void fonts_create()
{
    if (g_editor_font)
        DeleteObject(g_editor_font);
    LOGFONTW lf = {};
    int size = g_settings.fontsize ? g_settings.fontsize : 10;
    // A negative height asks for the character height without the internal leading: 10 points at
    // 96 dpi give -13.
    lf.lfHeight = -MulDiv(size, g_dpi, 72);
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    std::wstring face = g_settings.font.empty() ? L"Consolas" : wide(g_settings.font);
    lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
    g_editor_font = CreateFontIndirectW(&lf);
    if (g_panel_font)
        return;
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW panel = metrics.lfMessageFont;
    // The system's message font made one point larger. A height of -12 at 96 dpi is 9 points,
    // becomes 10 and ends as -13; a height of zero falls back to 10 points.
    int points = MulDiv(panel.lfHeight < 0 ? -panel.lfHeight : panel.lfHeight, 72, g_dpi);
    points = points <= 0 ? 10 : points + 1;
    panel.lfHeight = -MulDiv(points, g_dpi, 72);
    g_panel_font = CreateFontIndirectW(&panel);
}

void font_zoom(int delta)
{
    // The order matters: the fonts must exist before the editors take them, and the layout comes
    // after that because the gutter's width is measured in the new font.
    g_settings.fontsize = settings_zoomed_fontsize(g_settings.fontsize, delta);
    fonts_create();
    for (size_t i = 0; i < g_docs.size(); i++)
        doc_apply_look((int)i);
    look_apply_all();
    layout_main();
    settings_save();
}

static void place(HWND window, const Rect& r)
{
    if (!window)
        return;
    // A window being hidden keeps its old rectangle, since it is moved only when it is to be
    // shown.
    if (r.shown)
        MoveWindow(window, r.x, r.y, r.w, r.h, TRUE);
    ShowWindow(window, r.shown ? SW_SHOW : SW_HIDE);
}

void layout_main()
{
    if (!g_main_window)
        return;
    // The status bar docks itself to the bottom edge when it gets WM_SIZE, so this has to come
    // before its height is measured below.
    SendMessageW(g_status, WM_SIZE, SIZE_RESTORED, 0);
    if (g_rebar)
        SendMessageW(g_rebar, WM_SIZE, SIZE_RESTORED, 0);
    RECT client, status = {};
    GetClientRect(g_main_window, &client);
    // These are screen coordinates, so only the difference between the edges is used. Without a
    // status bar the zeroed rectangle gives a height of 0.
    GetWindowRect(g_status, &status);
    LayoutInput in;
    in.client_w = client.right;
    in.client_h = client.bottom;
    in.status_h = status.bottom - status.top;
    if (g_settings.toolbar && g_rebar) {
        RECT band;
        GetWindowRect(g_rebar, &band);
        in.toolbar_h = band.bottom - band.top;
    }
    in.panel = g_settings.panel;
    in.sidebar = g_settings.sidebar;
    in.procedures = g_settings.procedures;
    in.panel_height = g_settings.panel_height;
    in.procs_height = g_settings.procs_height;
    in.sidebar_width = g_settings.sidebar_width;
    in.pane = g_bottom_pane;
    in.has_doc = g_cur_doc >= 0 && g_cur_doc < (int)g_docs.size();
    // gutter_width indexes g_docs directly and may be called only when a document is current.
    in.gutter_w = in.has_doc ? gutter_width(g_cur_doc) : 0;
    in.dpi = g_dpi;
    LayoutResult r = layout_compute(in);
    place(g_bottom_tabs, r.bottom_tabs);
    place(g_problems_list, r.problems);
    place(g_log, r.log);
    place(g_variables, r.variables);
    // While the panel is hidden, g_panel_top keeps the position it last had.
    if (g_settings.panel)
        g_panel_top = r.panel_top;
    place(g_path_label, r.path_label);
    place(g_file_tree, r.file_tree);
    place(g_procs_label, r.procs_label);
    place(g_procs_list, r.procs_list);
    place(g_tabs, r.tabs);
    if (in.has_doc) {
        Document& d = g_docs[g_cur_doc];
        place(d.gutter, r.gutter);
        place(d.editor, r.editor);
        InvalidateRect(d.gutter, nullptr, FALSE);
    }
}

// Takes y in client coordinates and brings both window rectangles into the same system. Hidden
// windows still have rectangles, so the caller must know that both the tree and the procedures
// label are shown.
bool procs_splitter_hit(int y)
{
    RECT tree, label;
    GetWindowRect(g_file_tree, &tree);
    GetWindowRect(g_procs_label, &label);
    MapWindowPoints(nullptr, g_main_window, (POINT*)&tree, 2);
    MapWindowPoints(nullptr, g_main_window, (POINT*)&label, 2);
    return layout_procs_splitter_hit(y, tree.bottom, label.top, g_dpi);
}

void title_update()
{
    if (g_cur_doc < 0 || g_cur_doc >= (int)g_docs.size())
        return;
    const Document& d = g_docs[g_cur_doc];
    bool modified = d.editor && SendMessageW(d.editor, EM_GETMODIFY, 0, 0);
    std::wstring title = wide(title_text(doc_tab_caption_text(d.path, modified, g_lang_polish)));
    // The index is compared as well as the text: two untitled tabs can have the same title, yet
    // the tab strip must repaint to mark the other one.
    if (g_cur_doc == g_title_doc && title == g_title_cache)
        return;
    g_title_doc = g_cur_doc;
    g_title_cache = title;
    SetWindowTextW(g_main_window, title.c_str());
    InvalidateRect(g_tabs, nullptr, FALSE);
}

// The caret's line and column in the current editor.
static void caret_position(HWND editor, long* line, long* column)
{
    // With a selection, its end counts as the caret. If the end is at 45 and its line starts at
    // 40, the column is 5; line and column both count from 0.
    DWORD start = 0, end = 0;
    SendMessageW(editor, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    *line = (long)SendMessageW(editor, EM_EXLINEFROMCHAR, 0, end);
    long line_start = (long)SendMessageW(editor, EM_LINEINDEX, *line, 0);
    *column = (long)end - line_start;
}

void status_update()
{
    if (g_cur_doc < 0 || g_cur_doc >= (int)g_docs.size() || !g_status)
        return;
    const Document& d = g_docs[g_cur_doc];
    StatusInput in;
    caret_position(d.editor, &in.line, &in.column);
    in.path = d.path;
    if (!d.path.empty()) {
        // Run arguments are looked up by path, so an untitled document has none.
        in.args = run_args_lookup(g_args_table, d.path);
        in.has_args = !in.args.empty();
    }
    in.polish = g_lang_polish;
    std::wstring text = wide(status_text(in));
    if (text == g_status_cache)
        return;
    g_status_cache = text;
    // An owner-drawn part makes the status bar send WM_DRAWITEM to the main window, which passes
    // it on to status_draw.
    WPARAM part = g_ui.themed ? SBT_OWNERDRAW : 0;
    SendMessageW(g_status, SB_SETTEXTW, part, (LPARAM)g_status_cache.c_str());
}

void status_resend()
{
    // With the cache emptied, the comparison in status_update no longer holds back an unchanged
    // text. That is needed when something else differs, such as the owner-draw flag after a change
    // of theme.
    g_status_cache.clear();
    status_update();
}

// The status bar's owner-drawn part while the panel colours are themed.
static void status_draw(const DRAWITEMSTRUCT* item)
{
    FillRect(item->hDC, &item->rcItem, ui_brush(UI_STATUS_BAR));
    SetBkMode(item->hDC, TRANSPARENT);
    SetTextColor(item->hDC, g_ui.colours[UI_STATUS_BAR_TEXT]);
    RECT r = item->rcItem;
    r.left += S(4);
    DrawTextW(item->hDC, g_status_cache.c_str(), -1, &r,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// Colours of the panels' own controls while the theme colours them.
static LRESULT control_colour(HDC dc, HWND control)
{
    bool log = control == g_log;
    // Without theme colours, 0 leaves a control to its default handling; only the log is given the
    // system's window colours explicitly.
    if (!g_ui.themed) {
        if (!log)
            return 0;
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return (LRESULT)GetSysColorBrush(COLOR_WINDOW);
    }
    bool label = control == g_path_label || control == g_procs_label;
    int back = label ? UI_BUTTON_FACE : UI_WINDOW;
    SetTextColor(dc, g_ui.colours[label ? UI_BUTTON_TEXT : UI_WINDOW_TEXT]);
    SetBkColor(dc, g_ui.colours[back]);
    return (LRESULT)ui_brush(back);
}

// A case that returns has dealt with the message; one that breaks out hands it to DefWindowProcW.
static LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wp, LPARAM lp)
{
    switch (message) {
    case WM_SIZE:
        layout_main();
        return 0;
    case WM_ERASEBKGND: {
        // The gaps between the children (splitters) in the panel colour.
        RECT r;
        GetClientRect(window, &r);
        FillRect((HDC)wp, &r, ui_brush(UI_BUTTON_FACE));
        return 1;
    }
    case WM_COMMAND:
        // The list's notification is picked out first, because menu_command receives only the
        // identifier and could not tell a selection change from a command.
        if (LOWORD(wp) == ID_PROBLEMS && HIWORD(wp) == LBN_SELCHANGE) {
            problems_selected();
            return 0;
        }
        if (menu_command(LOWORD(wp)))
            return 0;
        break;
    case WM_CONTEXTMENU:
        if ((HWND)wp == g_problems_list)
            panel_menu(2);
        else if ((HWND)wp == g_procs_list)
            panel_menu(1);
        else if ((HWND)wp == g_file_tree)
            panel_menu(0);
        else
            break;
        return 0;
    case WM_DRAWITEM:
        if (wp == ID_STATUS) {
            status_draw((const DRAWITEMSTRUCT*)lp);
            return TRUE;
        }
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
        LRESULT brush = control_colour((HDC)wp, (HWND)lp);
        if (brush)
            return brush;
        break;
    }
    case WM_CLOSE:
        // Saved while the main window and its editors still exist; DestroyWindow takes the
        // children down with it.
        settings_save();
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        // Makes GetMessageW return 0, which ends message_loop and lets ide_main clean up.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wp, lp);
}

static bool register_class(const wchar_t* name, WNDPROC proc, HBRUSH background, HICON icon)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = g_instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.hIconSm = icon;
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0;
}

static bool register_classes()
{
    HICON icon = LoadIconW(g_instance, MAKEINTRESOURCEW(1));
    // Windows takes a system colour index plus one in place of a background brush. The first
    // registration that fails stops the chain, and ide_main then ends with 1.
    return register_class(L"VelkMain", main_window_proc, (HBRUSH)(COLOR_BTNFACE + 1), icon) &&
           doc_register_classes() && panels_register_class();
}

// Needs g_main_window to exist. For a child window the menu parameter carries the control's
// identifier, which comes back in WM_COMMAND and WM_DRAWITEM. The size stays zero until
// layout_main places the window.
static HWND child(const wchar_t* cls, DWORD style, DWORD ex_style, int id, const wchar_t* text = L"")
{
    return CreateWindowExW(ex_style, cls, text, WS_CHILD | style, 0, 0, 0, 0, g_main_window,
                           (HMENU)(INT_PTR)id, g_instance, nullptr);
}

static HICON shell_icon(const wchar_t* name, DWORD attributes)
{
    SHFILEINFOW info = {};
    // With SHGFI_USEFILEATTRIBUTES the name need not exist on disk: the icon follows from the
    // extension and the attributes. The zeroed structure yields a null icon on failure.
    SHGetFileInfoW(name, attributes, &info, sizeof info,
                   SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
    return info.hIcon;
}

// The "up" arrow drawn on magenta, the image list's mask colour.
static HBITMAP arrow_bitmap(int n)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made compatible with the screen and not with dc, since a new memory DC holds a monochrome
    // bitmap and would give one without colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, n, n);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, n, n};
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &all, magenta);
    DeleteObject(magenta);
    Point p[7];
    arrow_points(n, p);
    POINT points[7];
    for (int i = 0; i < 7; i++)
        points[i] = {p[i].x, p[i].y};
    HBRUSH blue = CreateSolidBrush(RGB(50, 90, 200));
    HGDIOBJ old_brush = SelectObject(dc, blue);
    // Without a pen the polygon is filled but gets no outline in another colour.
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, points, 7);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(blue);
    // The bitmap must be out of the DC before the DC is deleted and before the image list can read
    // it. The caller then owns it and deletes it.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

static void file_tree_images()
{
    int n = S(16);
    HIMAGELIST list = ImageList_Create(n, n, ILC_COLOR32 | ILC_MASK, 8, 0);
    // The order of adding fixes the image numbers: 0 to 4 for these five, 5 for the arrow, 6 for
    // the drive and 7 for other files.
    HICON icons[5] = {shell_icon(L"folder", FILE_ATTRIBUTE_DIRECTORY),
                      LoadIconW(g_instance, MAKEINTRESOURCEW(1)),
                      shell_icon(L"x.txt", FILE_ATTRIBUTE_NORMAL),
                      shell_icon(L"x.csv", FILE_ATTRIBUTE_NORMAL),
                      shell_icon(L"x.png", FILE_ATTRIBUTE_NORMAL)};
    // A missing icon is replaced and not skipped, because a gap would shift the numbers of the
    // images after it.
    for (HICON icon : icons)
        ImageList_AddIcon(list, icon ? icon : LoadIconW(nullptr, IDI_APPLICATION));
    HBITMAP arrow = arrow_bitmap(n);
    ImageList_AddMasked(list, arrow, RGB(255, 0, 255));
    // The image list has made its own copy, so the bitmap can go.
    DeleteObject(arrow);
    HICON drive = shell_icon(L"C:\\", FILE_ATTRIBUTE_DIRECTORY);
    HICON other = shell_icon(L"x", FILE_ATTRIBUTE_NORMAL);
    ImageList_AddIcon(list, drive ? drive : LoadIconW(nullptr, IDI_APPLICATION));
    ImageList_AddIcon(list, other ? other : LoadIconW(nullptr, IDI_APPLICATION));
    TreeView_SetImageList(g_file_tree, list, TVSIL_NORMAL);
}

static void create_children()
{
    g_status = child(STATUSCLASSNAMEW, WS_VISIBLE | SBARS_SIZEGRIP, 0, ID_STATUS);
    SendMessageW(g_status, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), TRUE);
    g_path_label = child(L"STATIC", SS_PATHELLIPSIS | SS_CENTERIMAGE | SS_NOPREFIX, 0,
                         ID_PATH_LABEL);
    g_file_tree = child(WC_TREEVIEWW,
                        WS_TABSTOP | TVS_FULLROWSELECT | TVS_TRACKSELECT | TVS_SHOWSELALWAYS |
                            TVS_LINESATROOT | TVS_HASBUTTONS,
                        WS_EX_CLIENTEDGE, ID_FILE_TREE);
    TreeView_SetExtendedStyle(g_file_tree, TVS_EX_DOUBLEBUFFER, TVS_EX_DOUBLEBUFFER);
    TreeView_SetItemHeight(g_file_tree, S(20));
    file_tree_images();
    SetTimer(g_main_window, 10, 700, nullptr);
    g_procs_label = child(L"STATIC", SS_CENTERIMAGE | SS_NOPREFIX, 0, ID_PROCS_LABEL,
                          wtext(TX_PROCEDURES));
    g_procs_list = child(L"LISTBOX",
                         WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS |
                             LBS_OWNERDRAWFIXED | LBS_NOTIFY,
                         WS_EX_CLIENTEDGE, ID_PROCS_LIST);
    panels_create(g_main_window);
    g_tabs = child(L"VelkTabs", WS_VISIBLE, 0, ID_TABS);
    // The handles are copied into the array here, so all six windows must have been created by
    // this point.
    HWND fonted[] = {g_path_label, g_file_tree, g_procs_label, g_problems_list, g_log, g_variables};
    for (HWND w : fonted)
        SendMessageW(w, WM_SETFONT, (WPARAM)g_panel_font, TRUE);
}

static std::u16string full_path(const std::u16string& path)
{
    wchar_t buffer[MAX_PATH];
    DWORD n = GetFullPathNameW(wide(path).c_str(), MAX_PATH, buffer, nullptr);
    // A result of MAX_PATH or more is the size that would have been needed, with no usable path in
    // the buffer; that and a failure both give an empty string.
    return n == 0 || n >= MAX_PATH ? std::u16string() : u16(buffer);
}

static bool path_exists(const std::u16string& path)
{
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The file tree's root; the tree itself is filled by the file tree code.
static bool filetree_set_root(const std::u16string& folder)
{
    DWORD attributes = GetFileAttributesW(wide(folder).c_str());
    // Anything but an existing folder is refused before g_settings.dir changes, so the earlier
    // root stays in force.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    g_settings.dir = folder;
    SetWindowTextW(g_path_label, wide(folder).c_str());
    return true;
}

static void set_tree_root(const std::u16string& from_command_line)
{
    // A folder from the command line that is accepted replaces g_settings.dir, and the next test
    // then confirms it. If it is refused, the saved folder is tried, and the current directory
    // comes last.
    if (!from_command_line.empty())
        filetree_set_root(from_command_line);
    if (!g_settings.dir.empty() && filetree_set_root(g_settings.dir))
        return;
    wchar_t current[MAX_PATH];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, current);
    if (n > 0 && n < MAX_PATH)
        filetree_set_root(u16(current));
}

static bool open_command_line()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::u16string> args;
    for (int i = 1; argv && i < argc; i++)
        args.push_back(u16(argv[i]));
    LocalFree(argv);
    CommandLinePlan plan = session_plan_command_line(args, full_path, path_exists);
    // Runs even without arguments, because the tree needs a root in either case; the false
    // returned after it sends ide_main on to restore_session.
    set_tree_root(plan.root);
    if (args.empty())
        return false;
    // Names the empty tab that ide_main made beforehand. As the tab now has a path, doc_open no
    // longer takes it over for another file.
    if (!plan.untitled_path.empty())
        g_docs[g_cur_doc].path = plan.untitled_path;
    for (const std::u16string& path : plan.open)
        doc_open(path);
    // Each doc_open activates its own tab, so the first one is brought back to the front at the
    // end.
    if (g_docs.size() > 1)
        doc_activate(0);
    return true;
}

static void restore_session()
{
    int active = -1;
    for (const StartFile& f : session_plan_restore(settings_load_session(), path_exists)) {
        if (doc_open(f.path) < 0)
            continue;
        int index = doc_find(f.path);
        if (index < 0)
            continue;
        // doc_goto_line limits the line to the text, which may have become shorter since the
        // session was saved.
        doc_goto_line(index, f.line);
        if (f.activate)
            active = index;
    }
    // Only after the loop, since each further doc_open would have activated its own tab.
    if (active >= 0)
        doc_activate(active);
}

// A placement that lies on no monitor (one that was unplugged) comes onto the nearest.
static void keep_on_a_monitor(const Placement& p)
{
    // The default position is a marker that leaves the choice to Windows, not a coordinate to test
    // against the monitors.
    if (p.x == settings_default_position || p.y == settings_default_position)
        return;
    RECT r = {p.x, p.y, p.x + p.width, p.y + p.height};
    if (MonitorFromRect(&r, MONITOR_DEFAULTTONULL))
        return;
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &info))
        return;
    ScreenRect area = {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
    ScreenRect moved = placement_onto_area({r.left, r.top, r.right, r.bottom}, area);
    SetWindowPos(g_main_window, nullptr, moved.left, moved.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

static void load_theme_folders()
{
    theme_install_builtins(g_themes);
    // g_exe_folder already ends in a backslash, so the folder name is appended directly;
    // read_paths must have run before.
    theme_load_folder(g_exe_folder + L"motywy");
    theme_load_folder(g_exe_folder + L"themes");
    wchar_t appdata[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"APPDATA", appdata, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        theme_load_folder(std::wstring(appdata) + L"\\velkan\\motywy");
        theme_load_folder(std::wstring(appdata) + L"\\velkan\\themes");
    }
}

static void read_paths()
{
    HDC screen = GetDC(nullptr);
    g_dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    if (g_dpi < 96)
        g_dpi = 96;
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // A length of MAX_PATH means the path was cut off, so it is treated as empty.
    std::wstring path(exe, n < MAX_PATH ? n : 0);
    // Keeps the backslash: C:\\a\\b.exe gives C:\\a\\. Without any backslash rfind returns npos,
    // npos + 1 wraps to 0 and the folder is empty.
    g_exe_folder = path.substr(0, path.rfind(L'\\') + 1);
    settings_init_paths();
    wchar_t temp[MAX_PATH + 1];
    n = GetTempPathW(MAX_PATH + 1, temp);
    g_error_file = std::wstring(temp, n <= MAX_PATH ? n : 0) + L"velk-blad.txt";
}

// A missing or unreadable file leaves the table empty.
static void load_run_args()
{
    FILE* file = _wfopen(wide(g_settings_paths.args_file).c_str(), L"rb");
    g_args_table = run_args_read(file);
    if (file)
        fclose(file);
}

static int message_loop(HACCEL accelerators)
{
    MSG msg;
    // Stops on the quit message, which gives 0, and on an error, which gives -1.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // A key press used as an accelerator must not be dispatched too, or the editor would also
        // receive it.
        if (accelerators && TranslateAcceleratorW(g_main_window, accelerators, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

int ide_main(HINSTANCE instance, int show_command)
{
    g_instance = instance;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES |
                                                          ICC_TREEVIEW_CLASSES | ICC_COOL_CLASSES};
    InitCommonControlsEx(&controls);
    // From the system folder only: a DLL of the same name beside a program is not taken.
    if (!LoadLibraryExW(L"Msftedit.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        MessageBoxW(nullptr, wtext(TX_NO_RICHEDIT), L"velkan", MB_OK | MB_ICONERROR);
        return 1;
    }
    OleInitialize(nullptr);
    read_paths();
    g_find_message = RegisterWindowMessageW(FINDMSGSTRINGW);
    load_theme_folders();
    settings_load();
    load_run_args();
    // Needs the dpi from read_paths and the font from settings_load, and must come before
    // create_children, which sends g_panel_font to the controls.
    fonts_create();
    theme_apply_colours();
    if (!register_classes())
        return 1;
    HMENU menu = menu_build();
    Placement p = settings_load_placement();
    g_main_window = CreateWindowExW(WS_EX_ACCEPTFILES, L"VelkMain", L"velkan",
                                    WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, p.x, p.y, p.width,
                                    p.height, nullptr, menu, instance, nullptr);
    if (!g_main_window)
        return 1;
    // The window is still hidden here, so the move is not seen.
    keep_on_a_monitor(p);
    create_children();
    look_apply_all();
    // The first tab must exist before the command line is handled: an untitled path is given to
    // it, and the first doc_open can take it over.
    doc_new();
    if (!open_command_line())
        restore_session();
    ShowWindow(g_main_window, settings_load_maximized() ? SW_SHOWMAXIMIZED : show_command);
    SetTimer(g_main_window, 9, 3000, nullptr);
    layout_main();
    title_update();
    status_update();
    if (g_cur_doc >= 0)
        SetFocus(g_docs[g_cur_doc].editor);
    message_loop(nullptr);
    // From the last to the first, so that erasing an entry does not shift those still to be freed.
    for (int i = (int)g_docs.size() - 1; i >= 0; i--)
        doc_free(i);
    OleUninitialize();
    return 0;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command)
{
    return ide_main(instance, show_command);
}
