// The document table as start-up needs it: a first empty tab, files opened from the
// command line and the session, activation, the caret on a line, the gutter's width and the
// tab strip's painting. Editing, saving and the tab commands are the document code's later
// work; this file keeps to what the main window must show.
#include "velkan_win32.h"
#include "status.h"
#include "text.h"
#include <richedit.h>
#include <cstdio>

// Holds each open document as a pair of child windows, an editor and a gutter, at one position of
// g_docs, while g_cur_doc is the position on show, or -1. doc_open reads a file, takes over an
// untouched tab or gets one from doc_new, fills it and calls doc_activate, which hides the old
// pair and leaves showing the new one to layout_main. The modified state lives in the editor
// control and is asked for when needed. The window classes must be registered before the first
// doc_new, which creates a gutter from one of them.
std::vector<Document> g_docs;
int g_cur_doc = -1;

static LRESULT CALLBACK gutter_proc(HWND window, UINT message, WPARAM wp, LPARAM lp)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        Theme& t = g_themes.themes[g_themes.current];
        int32_t back = t.colours[SLOT_GUTTER];
        HBRUSH brush = back == -1 ? GetSysColorBrush(COLOR_BTNFACE)
                                  : CreateSolidBrush(theme_to_windows(back));
        FillRect(dc, &ps.rcPaint, brush);
        // A brush from GetSysColorBrush belongs to the system and must not be deleted; one from
        // CreateSolidBrush would leak at each paint if it were kept.
        if (back != -1)
            DeleteObject(brush);
        EndPaint(window, &ps);
        return 0;
    }
    if (message == WM_ERASEBKGND)
        return 1;
    return DefWindowProcW(window, message, wp, lp);
}

// Cells of the document tabs: each caption and some room, from the left.
static LRESULT CALLBACK tabs_proc(HWND window, UINT message, WPARAM wp, LPARAM lp)
{
    // WM_PAINT fills the whole strip, so reporting the background as erased avoids a flash of
    // another colour.
    if (message == WM_ERASEBKGND)
        return 1;
    if (message != WM_PAINT)
        return DefWindowProcW(window, message, wp, lp);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, ui_brush(UI_BUTTON_FACE));
    HGDIOBJ old = SelectObject(dc, g_panel_font);
    SetBkMode(dc, TRANSPARENT);
    int x = S(4);
    for (size_t i = 0; i < g_docs.size(); i++) {
        bool modified = SendMessageW(g_docs[i].editor, EM_GETMODIFY, 0, 0) != 0;
        std::wstring caption = wide(doc_tab_caption_text(g_docs[i].path, modified, g_lang_polish));
        SIZE size;
        GetTextExtentPoint32W(dc, caption.c_str(), (int)caption.size(), &size);
        // At 96 dpi a caption 50 pixels wide in the first cell spans 4 to 74, and the next cell
        // starts at 76.
        RECT cell = {x, S(3), x + size.cx + S(20), client.bottom};
        if ((int)i == g_cur_doc)
            FillRect(dc, &cell, ui_brush(UI_SELECTED_TAB));
        SetTextColor(dc, g_ui.colours[UI_BUTTON_TEXT]);
        DrawTextW(dc, caption.c_str(), -1, &cell, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
        x = cell.right + S(2);
    }
    SelectObject(dc, old);
    EndPaint(window, &ps);
    return 0;
}

bool doc_register_classes()
{
    const struct { const wchar_t* name; WNDPROC proc; } classes[] = {
        {L"VelkGutter", gutter_proc}, {L"VelkTabs", tabs_proc}};
    for (const auto& c : classes) {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = c.proc;
        wc.hInstance = g_instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = c.name;
        if (!RegisterClassExW(&wc))
            return false;
    }
    return true;
}

int gutter_width(int index)
{
    if (!g_settings.linenumbers)
        return S(14);
    HWND editor = g_docs[index].editor;
    int lines = (int)SendMessageW(editor, EM_GETLINECOUNT, 0, 0);
    int digits = 1;
    for (int n = lines; n >= 10; n /= 10)
        digits++;
    // Room for at least three digits keeps the editor from shifting as a text grows past 9 or 99
    // lines. With 1200 lines and zeros 7 pixels wide at 96 dpi the width is 4 * 7 + 12 + 14 = 54.
    if (digits < 3)
        digits = 3;
    HDC dc = GetDC(editor);
    HGDIOBJ old = SelectObject(dc, g_editor_font);
    SIZE zero = {};
    GetTextExtentPoint32W(dc, L"0", 1, &zero);
    SelectObject(dc, old);
    ReleaseDC(editor, dc);
    return digits * zero.cx + S(12) + S(14);
}

void doc_apply_look(int index)
{
    Document& d = g_docs[index];
    // Formatting is no edit: the modified flag stays as it was.
    LRESULT modified = SendMessageW(d.editor, EM_GETMODIFY, 0, 0);
    SendMessageW(d.editor, WM_SETFONT, (WPARAM)g_editor_font, TRUE);
    Theme& t = g_themes.themes[g_themes.current];
    int32_t back = t.colours[SLOT_BACKGROUND];
    // A nonzero first parameter makes the control use the system window colour and ignore the
    // second.
    SendMessageW(d.editor, EM_SETBKGNDCOLOR, back == -1, back == -1 ? 0 : theme_to_windows(back));
    CHARFORMAT2W format = {};
    format.cbSize = sizeof format;
    format.dwMask = CFM_COLOR;
    int32_t text = t.colours[SLOT_TEXT];
    if (text == -1)
        format.dwEffects = CFE_AUTOCOLOR;
    else
        format.crTextColor = theme_to_windows(text);
    SendMessageW(d.editor, EM_SETCHARFORMAT, SCF_ALL, (LPARAM)&format);
    SendMessageW(d.editor, EM_SETMODIFY, modified, 0);
    InvalidateRect(d.gutter, nullptr, TRUE);
}

int doc_new()
{
    if ((int)g_docs.size() >= doc_max)
        return -1;
    Document d;
    // Neither window gets a size or WS_VISIBLE: layout_main places and shows the pair once
    // doc_activate has made it current.
    d.editor = CreateWindowExW(0, MSFTEDIT_CLASS, L"",
                               WS_CHILD | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                                   ES_AUTOHSCROLL | ES_NOHIDESEL | ES_WANTRETURN,
                               0, 0, 0, 0, g_main_window, nullptr, g_instance, nullptr);
    d.gutter = CreateWindowExW(0, L"VelkGutter", L"", WS_CHILD, 0, 0, 0, 0, g_main_window,
                               nullptr, g_instance, nullptr);
    // The control's default limit would otherwise stop typing in a long text.
    SendMessageW(d.editor, EM_EXLIMITTEXT, 0, 0x7FFFFFFF);
    g_docs.push_back(d);
    int index = (int)g_docs.size() - 1;
    doc_apply_look(index);
    doc_activate(index);
    return index;
}

int doc_find(const std::u16string& path)
{
    for (size_t i = 0; i < g_docs.size(); i++)
        if (text_equal_nocase(g_docs[i].path, path))
            return (int)i;
    return -1;
}

static bool read_whole_file(const std::u16string& path, std::string* bytes)
{
    FILE* f = _wfopen(wide(path).c_str(), L"rb");
    if (!f)
        return false;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes->append(buffer, n);
    fclose(f);
    return true;
}

// Opens a file in a tab: the current tab when it is empty, untitled and unchanged.
int doc_open(const std::u16string& path)
{
    // A file that is already open is only brought to the front, not read again, so unsaved changes
    // in its tab survive.
    int found = doc_find(path);
    if (found >= 0) {
        doc_activate(found);
        return found;
    }
    std::string bytes;
    // Reading comes before any tab is made, so a file that cannot be opened leaves the tabs as
    // they were.
    if (!read_whole_file(path, &bytes))
        return -1;
    int index = g_cur_doc;
    bool reuse = index >= 0 && g_docs[index].path.empty() &&
                 GetWindowTextLengthW(g_docs[index].editor) == 0 &&
                 !SendMessageW(g_docs[index].editor, EM_GETMODIFY, 0, 0);
    if (!reuse)
        index = doc_new();
    if (index < 0)
        return -1;
    // Taken only after doc_new, whose push_back may move the elements and leave an earlier
    // reference dangling.
    Document& d = g_docs[index];
    d.path = path;
    SETTEXTEX set = {ST_DEFAULT, CP_UTF8};
    SendMessageW(d.editor, EM_SETTEXTEX, (WPARAM)&set, (LPARAM)bytes.c_str());
    // Cleared before doc_activate, because the title and the tab captions are built from this
    // flag.
    SendMessageW(d.editor, EM_SETMODIFY, FALSE, 0);
    doc_activate(index);
    return index;
}

void doc_activate(int index)
{
    if (index < 0 || index >= (int)g_docs.size())
        return;
    // layout_main touches only the current document's windows, so the previous pair would stay
    // visible if it were not hidden here.
    if (g_cur_doc >= 0 && g_cur_doc < (int)g_docs.size() && g_cur_doc != index) {
        ShowWindow(g_docs[g_cur_doc].editor, SW_HIDE);
        ShowWindow(g_docs[g_cur_doc].gutter, SW_HIDE);
    }
    // Must be set before the calls below, since they all work on g_cur_doc.
    g_cur_doc = index;
    layout_main();
    title_update();
    status_update();
    InvalidateRect(g_tabs, nullptr, FALSE);
}

void doc_goto_line(int index, int line)
{
    HWND editor = g_docs[index].editor;
    int lines = (int)SendMessageW(editor, EM_GETLINECOUNT, 0, 0);
    // Lines count from 0, and a remembered line may lie past the end: 25 in a text of 10 lines
    // becomes 9.
    if (line >= lines)
        line = lines - 1;
    if (line < 0)
        line = 0;
    LRESULT at = SendMessageW(editor, EM_LINEINDEX, line, 0);
    CHARRANGE range = {(LONG)at, (LONG)at};
    SendMessageW(editor, EM_EXSETSEL, 0, (LPARAM)&range);
}

// Later documents move down one position, so indices held elsewhere go stale. Nothing is laid out
// or activated here; removing the last remaining document leaves g_cur_doc at -1.
void doc_free(int index)
{
    DestroyWindow(g_docs[index].editor);
    DestroyWindow(g_docs[index].gutter);
    g_docs.erase(g_docs.begin() + index);
    if (g_cur_doc >= (int)g_docs.size())
        g_cur_doc = (int)g_docs.size() - 1;
}
