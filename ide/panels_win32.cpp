// The bottom panel on Windows: the hand-drawn strip (VelkBTabs) over the Problems list, the
// Log and the Variables tree, the Log writer, the Problems rows and their jumps, and the
// context menus of the side and bottom panels.
#include "velkan_win32.h"
#include "layout.h"
#include "string_table.h"
#include "text.h"
#include <commctrl.h>
#include <cstdarg>

// Runs the bottom panel: a painted strip picks the pane, and the Problems list, Log and Variables
// tree fill it. g_problems and the Problems list box hold the same rows in the same order, because
// a selected list index is used directly as a table index. g_bottom_pane holds the current pane,
// and code that changes it then calls layout_main and invalidates the strip. The window class must
// be registered before panels_create runs.
ProblemTable g_problems;

static void strip_paint(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, ui_brush(UI_BUTTON_FACE));
    HGDIOBJ old = SelectObject(dc, g_panel_font);
    SetBkMode(dc, TRANSPARENT);
    // Indexed by cell number, so this order must match the BottomCell values from CELL_PROBLEMS to
    // CELL_CLEAR. The problem count is read at paint time, so changes to the table show only after
    // the strip is invalidated.
    std::wstring captions[4] = {wide(problems_caption((int)g_problems.rows.size(), g_lang_polish)),
                                wtext(TX_LOG), wtext(TX_VARIABLES), wtext(TX_CLEAR)};
    int32_t theme_text = g_themes.themes[g_themes.current].colours[SLOT_TEXT];
    for (int cell = CELL_PROBLEMS; cell <= CELL_CLEAR; cell++) {
        CellRange range = bottom_cell_range((BottomCell)cell, client.right, g_dpi);
        RECT r = {range.left, 0, range.right, client.bottom};
        COLORREF colour = g_ui.colours[UI_BUTTON_TEXT];
        if (cell == g_bottom_pane) {
            FillRect(dc, &r, ui_brush(UI_SELECTED_TAB));
            // A theme text colour of -1 leaves the ordinary button text colour in place.
            if (g_ui.themed && theme_text != -1)
                colour = theme_to_windows(theme_text);
        }
        // Tested last so that Clear is grey whatever was chosen above; it is an action, not a
        // pane.
        if (cell == CELL_CLEAR)
            colour = g_ui.colours[UI_GREY_TEXT];
        SetTextColor(dc, colour);
        DrawTextW(dc, captions[cell].c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
    }
    RECT line = {0, client.bottom - 1, client.right, client.bottom};
    FillRect(dc, &line, ui_brush(UI_SHADOW));
    SelectObject(dc, old);
    EndPaint(window, &ps);
}

static LRESULT CALLBACK strip_proc(HWND window, UINT message, WPARAM wp, LPARAM lp)
{
    switch (message) {
    case WM_PAINT:
        strip_paint(window);
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased, since strip_paint fills the whole client area itself;
        // erasing first would cause flicker.
        return 1;
    case WM_LBUTTONDOWN: {
        RECT client;
        GetClientRect(window, &client);
        BottomCell cell = bottom_cell_at((short)LOWORD(lp), client.right, g_dpi);
        // Clear leaves g_bottom_pane alone, so panel_clear empties the pane that is currently
        // selected.
        if (cell == CELL_CLEAR)
            PostMessageW(g_main_window, WM_COMMAND, CMD_CLEAR, 0);
        else if (cell != CELL_NONE)
            g_bottom_pane = cell;
        layout_main();
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    }
    case WM_RBUTTONUP:
        panel_menu(2);
        return 0;
    }
    return DefWindowProcW(window, message, wp, lp);
}

bool panels_register_class()
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = strip_proc;
    wc.hInstance = g_instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"VelkBTabs";
    return RegisterClassExW(&wc) != 0;
}

// Children start hidden and with zero size, so they need a later layout to appear. For a child
// window the menu argument carries the control id.
static HWND panel_child(const wchar_t* cls, DWORD style, DWORD ex_style, int id)
{
    return CreateWindowExW(ex_style, cls, L"", WS_CHILD | style, 0, 0, 0, 0, g_main_window,
                           (HMENU)(INT_PTR)id, g_instance, nullptr);
}

void panels_create(HWND)
{
    g_bottom_tabs = panel_child(L"VelkBTabs", 0, 0, ID_BOTTOM_TABS);
    g_problems_list = panel_child(L"LISTBOX",
                                  WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY,
                                  WS_EX_CLIENTEDGE, ID_PROBLEMS);
    g_log = panel_child(L"EDIT", WS_VSCROLL | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE,
                        WS_EX_CLIENTEDGE, ID_LOG);
    g_variables = panel_child(WC_TREEVIEWW,
                              TVS_SHOWSELALWAYS | TVS_LINESATROOT | TVS_HASLINES | TVS_HASBUTTONS,
                              WS_EX_CLIENTEDGE, ID_VARIABLES);
}

void log_printf(const wchar_t* format, ...)
{
    // Messages logged before panels_create has made the Log are dropped.
    if (!g_log)
        return;
    wchar_t text[1200];
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(text, 1199, format, args);
    va_end(args);
    // _vsnwprintf returns a negative value when the text does not fit and writes no terminator at
    // exactly 1199 units. Both cases end the string at the last element, index 1199; a result of 5
    // ends it at index 5.
    text[n < 0 || n > 1199 ? 1199 : n] = 0;
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::wstring line = wide(log_line(now.wHour, now.wMinute, now.wSecond, u16(text)));
    // Checked before appending, so the Log can pass the limit by one line until the next call
    // empties it.
    if (log_needs_clearing((size_t)GetWindowTextLengthW(g_log)))
        SetWindowTextW(g_log, L"");
    // The length is read again because the Log may just have been emptied. An empty selection at
    // the end makes the replacement an append.
    int end = GetWindowTextLengthW(g_log);
    SendMessageW(g_log, EM_SETSEL, end, end);
    SendMessageW(g_log, EM_REPLACESEL, FALSE, (LPARAM)line.c_str());
    SendMessageW(g_log, EM_SCROLLCARET, 0, 0);
}

static void panel_checks()
{
    HMENU menu = GetMenu(g_main_window);
    // The item is found by command id even though it sits in the View submenu, so the mark changes
    // without rebuilding the bar.
    CheckMenuItem(menu, CMD_BOTTOM_PANEL, g_settings.panel ? MF_CHECKED : MF_UNCHECKED);
}

// Opens the panel on the given pane. Unlike panel_toggle, it does not save the settings itself.
void panel_show(int pane)
{
    g_settings.panel = true;
    g_bottom_pane = pane;
    panel_checks();
    layout_main();
    InvalidateRect(g_bottom_tabs, nullptr, FALSE);
}

void panel_toggle()
{
    g_settings.panel = !g_settings.panel;
    panel_checks();
    layout_main();
    settings_save();
}

void panel_clear()
{
    if (g_bottom_pane == 0) {
        // Table and list are emptied together; clearing just one would break the index match that
        // problems_selected relies on.
        problems_clear(g_problems);
        SendMessageW(g_problems_list, LB_RESETCONTENT, 0, 0);
    } else if (g_bottom_pane == 1) {
        SetWindowTextW(g_log, L"");
    } else {
        TreeView_DeleteAllItems(g_variables);
    }
    // Repaints the strip so the count disappears from the Problems caption.
    InvalidateRect(g_bottom_tabs, nullptr, FALSE);
}

void panel_menu(int which)
{
    HMENU menu = CreatePopupMenu();
    if (which == 0) {
        AppendMenuW(menu, MF_STRING, CMD_REFRESH, wtext(TX_MENU_REFRESH));
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, CMD_HIDE_FILES, wtext(TX_MENU_HIDE_FILES));
    } else if (which == 1) {
        AppendMenuW(menu, MF_STRING, CMD_HIDE_PROCS, wtext(TX_MENU_HIDE_PROCS));
    } else {
        AppendMenuW(menu, MF_STRING, CMD_CLEAR, wtext(TX_MENU_CLEAR));
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, CMD_BOTTOM_PANEL, wtext(TX_MENU_CLOSE_PANEL));
    }
    POINT at;
    GetCursorPos(&at);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a command, with 0 when
    // the menu is dismissed. The menu can therefore be destroyed before the choice is posted.
    int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0,
                                g_main_window, nullptr);
    DestroyMenu(menu);
    if (chosen)
        PostMessageW(g_main_window, WM_COMMAND, chosen, 0);
}

void problems_add_row(bool is_error, const std::u16string& path, long line,
                      const std::u16string& message)
{
    // The table decides first: when it is full, the list gets no row either. The list box is
    // unsorted, so LB_ADDSTRING puts the text at the same index as the new table row.
    if (!problems_append(g_problems, {path, line}))
        return;
    std::wstring text = wide(problems_row_text(is_error, path, line, message, g_lang_polish));
    SendMessageW(g_problems_list, LB_ADDSTRING, 0, (LPARAM)text.c_str());
}

void problems_fit_width(bool show)
{
    HDC dc = GetDC(g_problems_list);
    // Text is measured with the font selected into the DC, so this must match the font the list
    // draws with.
    HGDIOBJ old = SelectObject(dc, g_panel_font);
    int widest = 0;
    int count = (int)SendMessageW(g_problems_list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        int length = (int)SendMessageW(g_problems_list, LB_GETTEXTLEN, i, 0);
        // The buffer holds 799 units plus the terminator. Longer rows are skipped and do not widen
        // the scroll range.
        if (length < 0 || length >= 800)
            continue;
        wchar_t text[800];
        SendMessageW(g_problems_list, LB_GETTEXT, i, (LPARAM)text);
        SIZE size;
        GetTextExtentPoint32W(dc, text, length, &size);
        if (size.cx > widest)
            widest = size.cx;
    }
    SelectObject(dc, old);
    ReleaseDC(g_problems_list, dc);
    // A list box does not work out its own horizontal range, so this is needed after rows are
    // added or cleared.
    SendMessageW(g_problems_list, LB_SETHORIZONTALEXTENT, widest + S(8), 0);
    InvalidateRect(g_bottom_tabs, nullptr, FALSE);
    if (show)
        panel_show(0);
}

void problems_selected()
{
    int row = (int)SendMessageW(g_problems_list, LB_GETCURSEL, 0, 0);
    // With no selection LB_GETCURSEL returns -1, which stops here.
    if (row < 0 || row >= (int)g_problems.rows.size())
        return;
    const ProblemRow& p = g_problems.rows[row];
    int index = doc_find(p.path);
    // A document that is not yet open is opened, then looked up again to get its index. If either
    // step fails, no jump happens.
    if (index < 0 && doc_open(p.path) >= 0)
        index = doc_find(p.path);
    if (index < 0)
        return;
    if (index != g_cur_doc)
        doc_activate(index);
    doc_goto_line(index, (int)problems_target_line(p));
}
