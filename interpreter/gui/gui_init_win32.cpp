// Toolkit start-up on Windows: common controls, screen DPI, the message and fixed fonts,
// the toolkit's window classes and the message-only window; and the system operations
// the portable half reaches through g_gui_ops. The classes start with the default
// procedure; the window procedures replace the entries of k_classes.
#ifdef _WIN32

#include <cwchar>

#include "gui/gui_text.h"
#include "gui/gui_win32.h"
#include "gui/layout.h"

// gui_init runs the start-up once and leaves its results in the shared globals, with g_gui_ready
// set last. The instance handle comes first because class registration and window creation use it,
// and the classes must exist before the message-only window is made from one of them. Afterwards
// the portable code reaches the win_ functions through g_gui_ops. The child windows made here
// start hidden and at a nominal 10 by 10 size, so placing and showing them is left to later calls.
HINSTANCE g_gui_hinstance = nullptr;

struct ClassRow {
    const wchar_t* name;
    UINT style;
    bool button_face;  // COLOR_BTNFACE background, else none
    bool arrow_cursor;
};

// The first row must stay the top-level window class: register_classes gives that row the icon and
// treats only its failure as fatal. CS_DBLCLKS is what makes Windows send double-click messages to
// a canvas.
static const ClassRow k_classes[] = {
    {L"QorWindow", 0, true, true},           {L"QorInput", 0, true, true},
    {L"QorCanvas", CS_DBLCLKS, false, true}, {L"QorPicture", 0, false, true},
    {L"QorProgress", 0, false, true},        {L"QorMsg", 0, false, true},
    {L"QorScroll", 0, true, true},           {L"QorSplit", 0, true, false},
};

static int win_visible(HWND hwnd) { return IsWindowVisible(hwnd) ? 1 : 0; }
// SW_SHOWNA shows the window without activating it, so the window in use keeps the focus.
static void win_show(HWND hwnd, int show) { ShowWindow(hwnd, show ? SW_SHOWNA : SW_HIDE); }
static void win_destroy(HWND hwnd) { DestroyWindow(hwnd); }
static void win_set_font(HWND hwnd, HFONT font) {
    SendMessageW(hwnd, WM_SETFONT, WPARAM(font), TRUE);
}
static void win_to_bottom(HWND hwnd) {
    // With these flags only the stacking order changes; the zeros for position and size are
    // ignored.
    SetWindowPos(hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The title is used by a frame only, and a kind that is none of the three gives null.
static HWND win_group_new(int kind, HWND parent, const std::u16string& title, int node) {
    HWND hwnd = nullptr;
    const DWORD child = WS_CHILD | WS_CLIPSIBLINGS;
    if (kind == LAYOUT_SPLITTER) {
        hwnd = CreateWindowExW(0, L"QorSplit", L"", child, 0, 0, 10, 10, parent, nullptr,
                               g_gui_hinstance, nullptr);
    } else if (kind == LAYOUT_FRAME) {
        hwnd = CreateWindowExW(0, L"BUTTON", gui_w(title), child | BS_GROUPBOX, 0, 0, 10, 10,
                               parent, nullptr, g_gui_hinstance, nullptr);
    } else if (kind == LAYOUT_SCROLLBOX) {
        // WS_EX_CONTROLPARENT lets Tab navigation enter the controls inside the scroll window
        // instead of stopping at the window itself.
        hwnd = CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE, L"QorScroll", L"",
                               child | WS_CLIPCHILDREN | WS_VSCROLL, 0, 0, 10, 10, parent, nullptr,
                               g_gui_hinstance, nullptr);
    }
    // The splitter bar and the scroll window find their node through the user data.
    if (hwnd && kind != LAYOUT_FRAME) SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(node));
    return hwnd;
}

static HWND win_tabs_new(HWND parent, int handle, const GuiObject& tabs) {
    // For a child window the menu argument carries the control id. gui_handle_of_control_id
    // subtracts the same base to get back to the handle.
    HWND hwnd = CreateWindowExW(
        0, WC_TABCONTROLW, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0, 10, 10, parent,
        reinterpret_cast<HMENU>(INT_PTR(GUI_CONTROL_ID_BASE + handle)), g_gui_hinstance, nullptr);
    if (!hwnd) return nullptr;
    for (size_t i = 0; i < tabs.items.size(); ++i) {
        std::u16string caption = gui_menu_text(tabs.items[i].c_str());
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        // The control copies the caption while handling the message, so the local string may go at
        // the end of each round.
        item.pszText = const_cast<wchar_t*>(gui_w(caption));
        SendMessageW(hwnd, TCM_INSERTITEMW, WPARAM(i), LPARAM(&item));
    }
    return hwnd;
}

static int win_tabs_selected(HWND hwnd) { return int(SendMessageW(hwnd, TCM_GETCURSEL, 0, 0)); }

// Runs from gui_object_free before the record is blanked, as it needs the kind and the system
// handles still in it. The record must be the table element itself, because the timer id is its
// index.
static void win_object_release(GuiObject& record) {
    int handle = int(&record - g_gui_objects);
    if (record.kind == GUI_TIMER && g_msg_window) KillTimer(g_msg_window, UINT_PTR(handle));
    if (record.font) DeleteObject(record.font);
    if (record.back_brush) DeleteObject(record.back_brush);
    if (record.icon) DestroyIcon(record.icon);
}

// Until this has run the entries are null, and the window helpers of the portable half do nothing
// or answer 0.
static void install_system_ops() {
    g_gui_ops.window_visible = win_visible;
    g_gui_ops.window_show = win_show;
    g_gui_ops.window_destroy = win_destroy;
    g_gui_ops.window_set_font = win_set_font;
    g_gui_ops.window_to_bottom = win_to_bottom;
    g_gui_ops.group_window_new = win_group_new;
    g_gui_ops.tabs_window_new = win_tabs_new;
    g_gui_ops.tabs_selected = win_tabs_selected;
    g_gui_ops.object_release = win_object_release;
}

static void make_fonts() {
    NONCLIENTMETRICSW metrics = {};
    static_assert(sizeof metrics == 504, "the metrics of Vista and later");
    // Windows checks this size to know which layout the caller expects, and the call fails if it
    // does not match.
    metrics.cbSize = sizeof metrics;
    g_gui_font = nullptr;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        g_gui_font = CreateFontIndirectW(&metrics.lfMessageFont);
    if (!g_gui_font) g_gui_font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW fixed = {};
    // The fixed font starts as a copy of the interface font, so it keeps that height and weight;
    // just the face and the pitch are replaced.
    GetObjectW(g_gui_font, sizeof fixed, &fixed);
    wcscpy(fixed.lfFaceName, L"Consolas");
    fixed.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    g_gui_fixed_font = CreateFontIndirectW(&fixed);
    int width = 0, height = 0;
    // A capital and a letter with a descender are measured together, and the height becomes the
    // shared line height.
    gui_text_extent(g_gui_font, u"Xg", width, height, 0);
    g_gui_line_height = height;
}

static bool register_classes() {
    for (const ClassRow& row : k_classes) {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.style = row.style;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = g_gui_hinstance;
        wc.lpszClassName = row.name;
        // A class may name a system colour in place of a brush, given as its number plus one so
        // that it cannot be mistaken for null. There is no brush to free.
        if (row.button_face) wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        if (row.arrow_cursor) wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // Comparing the pointers is enough, since row refers to the array element and not to a
        // copy.
        if (row.name == k_classes[0].name) {
            wc.hIcon = LoadIconW(g_gui_hinstance, MAKEINTRESOURCEW(1));
            if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
        }
        // Only the top-level class is needed for anything to show at all.
        if (!RegisterClassExW(&wc) && row.name == k_classes[0].name) return false;
    }
    return true;
}

int gui_init() {
    // Later calls return at once. A failed registration leaves the flag at 0, so the next call
    // goes through the start-up again.
    if (g_gui_ready) return 0;
    g_gui_hinstance = GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX controls = {sizeof controls, 0x40FF};
    InitCommonControlsEx(&controls);
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // The scale does not go below 96 DPI, where one point is one pixel; at 144 DPI gui_scale(16)
    // gives 24.
    g_gui_dpi = dpi < 96 ? 96 : dpi;
    make_fonts();
    install_system_ops();
    if (!register_classes()) return gui_fail("Cannot open a window (RegisterClass failed)");
    // A child of HWND_MESSAGE is not shown and only receives messages; win_object_release stops
    // timers on this window.
    g_msg_window = CreateWindowExW(0, L"QorMsg", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   g_gui_hinstance, nullptr);
    g_gui_ready = 1;
    return 0;
}

#endif
