// Toolkit internals in real Win32 windows, run under Wine on the test display: start-up
// (classes, a second gui_init, the DPI floor and the DPI the prefix sets), the system's
// UTF-8 conversion beside the portable one, group windows made hidden and shown by the
// layout, the selected TABS page alone visible, FRAME boxes behind their controls, and
// the control helpers that keep asked heights, cut cells and number tree items.
// QOR_EXPECT_DPI names the DPI the prefix was given; QOR_GUI_HOLD_MS keeps the layout
// window on the screen that long, for a screenshot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "gui/gui_events.h"
#include "gui/gui_text.h"
#include "gui/gui_win32.h"
#include "gui/layout.h"

namespace {

// Checks the GUI toolkit on live windows, mostly by comparing its answers with what the system
// reports. The fixture calls gui_init before each test, and the tests then work on shared globals:
// the record table g_gui_objects, the layout nodes and the group stack. make_window has to run
// before make_control or a group opening, because it resets the group stack and sets the current
// window. build_window, place and gui_layout_show take one window from creation to display; other
// tests make system controls directly and hand them to the helpers in local records.
class Toolkit : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(gui_init(), 0) << gui_error_text(); }
};

// SetUp has already initialised the toolkit, so the call in the body is a repeat. Comparing the
// handles shows that it reuses the message window and font instead of creating new ones.
TEST_F(Toolkit, second_init_changes_nothing) {
    HWND msg = g_msg_window;
    HFONT font = g_gui_font;
    EXPECT_EQ(gui_init(), 0);
    EXPECT_EQ(g_msg_window, msg);
    EXPECT_EQ(g_gui_font, font);
    EXPECT_EQ(g_gui_ready, 1);
}

TEST_F(Toolkit, classes_registered_with_their_styles) {
    struct Want {
        const wchar_t* name;
        UINT style;
        // button_face asks for the button-face background, otherwise none at all; cursor says
        // whether the class brings its own cursor.
        bool button_face, cursor;
    } wants[] = {{L"QorWindow", 0, true, true},           {L"QorInput", 0, true, true},
                 {L"QorCanvas", CS_DBLCLKS, false, true}, {L"QorPicture", 0, false, true},
                 {L"QorProgress", 0, false, true},        {L"QorMsg", 0, false, true},
                 {L"QorScroll", 0, true, true},           {L"QorSplit", 0, true, false}};
    for (const Want& w : wants) {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        // The cast makes the failure message print the name's address, since a narrow gtest
        // message has no plain way to print a wide string.
        ASSERT_TRUE(GetClassInfoExW(g_gui_hinstance, w.name, &wc))
            << static_cast<const void*>(w.name);
        EXPECT_EQ(wc.style, w.style);
        // A class background may be a system colour index plus one instead of a real brush, hence
        // the + 1. With a null brush the system erases nothing, so painting the background is left
        // to the window.
        EXPECT_EQ(wc.hbrBackground,
                  w.button_face ? reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1) : nullptr);
        // Windows puts a class cursor back whenever the mouse moves over the window. QorSplit is
        // registered without one, so a cursor chosen by the window itself is not overridden.
        EXPECT_EQ(wc.hCursor != nullptr, w.cursor);
        // No extra bytes are reserved: a window is tied to its record or layout node by the index
        // kept in GWLP_USERDATA.
        EXPECT_EQ(wc.cbClsExtra, 0);
        EXPECT_EQ(wc.cbWndExtra, 0);
    }
    WNDCLASSEXW top = {};
    top.cbSize = sizeof top;
    ASSERT_TRUE(GetClassInfoExW(g_gui_hinstance, L"QorWindow", &top));
    EXPECT_NE(top.hIcon, nullptr);
}

TEST_F(Toolkit, message_window_is_message_only) {
    ASSERT_NE(g_msg_window, nullptr);
    // Message-only windows are children of HWND_MESSAGE and are missing from ordinary top-level
    // searches, so finding the window here proves its kind.
    EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, L"QorMsg", nullptr), g_msg_window);
    EXPECT_FALSE(IsWindowVisible(g_msg_window));
}

TEST_F(Toolkit, dpi_floor_fonts_and_line_height) {
    HDC screen = GetDC(nullptr);
    int system_dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // A system value of 72 must be raised to 96, while 144 is kept as it is.
    EXPECT_EQ(g_gui_dpi, system_dpi < 96 ? 96 : system_dpi);
    if (const char* expect = std::getenv("QOR_EXPECT_DPI")) {
        EXPECT_EQ(g_gui_dpi, std::atoi(expect));
    }
    // MulDiv rounds to the nearest integer. At 96 DPI 100 stays 100, and at 144 it becomes 150.
    EXPECT_EQ(gui_scale(100), MulDiv(100, g_gui_dpi, 96));
    ASSERT_NE(g_gui_font, nullptr);
    ASSERT_NE(g_gui_fixed_font, nullptr);
    LOGFONTW fixed = {};
    // GetObjectW returns the font description that was asked for, not the face the font mapper
    // picked, so the name check below holds even where that face is not installed.
    ASSERT_EQ(GetObjectW(g_gui_fixed_font, sizeof fixed, &fixed), int(sizeof fixed));
    EXPECT_STREQ(fixed.lfFaceName, L"Consolas");
    EXPECT_EQ(fixed.lfPitchAndFamily, 0x31);
    int w = 0, h = 0;
    gui_text_extent(g_gui_font, u"Xg", w, h, 0);
    EXPECT_EQ(g_gui_line_height, h);
    // The message font follows the DPI: about 16 pixels per line at 96, 24 at 144.
    EXPECT_GE(g_gui_line_height * 96, 11 * g_gui_dpi) << g_gui_line_height;
    // The start values are ones the checks below reject, so the call must really write both: a
    // width of 0 and, even for empty text, a height above 0.
    int empty_w = -1, empty_h = 0;
    gui_text_extent(g_gui_font, u"", empty_w, empty_h, 0);
    EXPECT_EQ(empty_w, 0);
    EXPECT_GT(empty_h, 0);
}

// The reference for gui_utf8_to_wide. MB_ERR_INVALID_CHARS makes one bad sequence fail the whole
// text, which then falls back to one unit per byte: "caf\xE9" gives four units, the last 0x00E9.
// The explicit length keeps embedded NULs and adds no terminator.
std::u16string system_to_wide(const std::string& s) {
    if (s.empty()) return u"";
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), int(s.size()), nullptr, 0);
    if (n <= 0) {
        std::u16string bytes;
        // Reading the bytes as unsigned prevents sign extension; a signed 0xE9 would turn into
        // 0xFFE9.
        for (unsigned char c : s) bytes += char16_t(c);
        return bytes;
    }
    std::u16string out(size_t(n), u'\0');
    // The pointer cast relies on wchar_t being 16 bits wide, as it is on Windows.
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), int(s.size()),
                        reinterpret_cast<wchar_t*>(&out[0]), n);
    return out;
}

// The reference for gui_wide_to_utf8. With no flags set, a lone surrogate becomes U+FFFD instead
// of failing the call. For CP_UTF8 the last two arguments have to be null.
std::string system_to_utf8(const std::u16string& w) {
    if (w.empty()) return "";
    const wchar_t* p = reinterpret_cast<const wchar_t*>(w.data());
    int n = WideCharToMultiByte(CP_UTF8, 0, p, int(w.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return "";
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, p, int(w.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// Spells bytes out for failure messages, because many inputs are not valid UTF-8 and would not
// print. The byte 0xC5 gives 12 and 5, so "C5 ". The unsigned loop variable keeps the table index
// from going negative.
std::string hex(const std::string& s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

TEST_F(Toolkit, system_utf8_conversion_agrees_with_the_portable_one) {
    // Fixed cases around the edges of UTF-8. For example, F4 8F BF BF is U+10FFFF, the last code
    // point, and F4 90 80 80 lies just past it. The text with a NUL inside needs its explicit
    // length of 3, or the constructor would stop after the "a".
    std::vector<std::string> inputs = {
        "plain",
        "\xC5\xBC\xC3\xB3\xC5\x82w",
        "\xF0\x9F\x98\x80",
        "\xF4\x8F\xBF\xBF",
        "\xF4\x90\x80\x80",
        "\xC0\xAF",
        "\xC1\xBF",
        "\xE0\x80\xAF",
        "\xE0\x9F\xBF",
        "\xF0\x8F\xBF\xBF",
        "\xED\xA0\x80",
        "\xED\xBF\xBF",
        "\xED\x9F\xBF",
        "\xEE\x80\x80",
        "\xEF\xBF\xBE",
        "\xEF\xBF\xBF",
        "z\xC5",
        "\xE2\x82",
        "\x80",
        "\xBF\xBF",
        "\xF5\x80\x80\x80",
        "\xF8\x88\x80\x80\x80",
        "\xFE\xFF",
        "caf\xE9",
        std::string("a\0b", 3),
        "\xEF\xBB\xBFx",
        "\xE2\x82\xAC\xE2\x82",
    };
    // Random mixtures of lead bytes, continuation bytes and ASCII.
    std::mt19937 rng(2024);
    // Bytes next to the limits of the encoding make near misses frequent. 0x9F and 0xA0, for
    // instance, decide whether a second byte is allowed after 0xED or 0xE0.
    const unsigned char alphabet[] = {'a',  0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                      0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    // The generator has a fixed seed, so a failing text comes back on the next run. Adding or
    // removing an rng() call changes all the texts that follow it, including the wide ones below.
    for (int i = 0; i < 4000; ++i) {
        std::string s;
        int length = 1 + int(rng() % 6);
        for (int k = 0; k < length; ++k) s += char(alphabet[rng() % sizeof alphabet]);
        inputs.push_back(s);
    }
    // ASSERT ends the test at the first difference, so a broken converter does not report
    // thousands of lines.
    for (const std::string& s : inputs) {
        ASSERT_EQ(gui_utf8_to_wide(s), system_to_wide(s)) << hex(s);
    }
    std::vector<std::u16string> wides = {u"",
                                         u"a\U0001F600",
                                         std::u16string(1, char16_t(0xD800)),
                                         std::u16string(1, char16_t(0xDFFF)),
                                         std::u16string{char16_t(0xDC00), char16_t(0xD800)},
                                         std::u16string{u'x', char16_t(0xD83D), u'y'},
                                         u"\uFFFF\uFFFE"};
    for (int i = 0; i < 2000; ++i) {
        std::u16string w;
        int length = 1 + int(rng() % 5);
        const char16_t units[] = {u'a', 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0x7FF, 0x800, 0xFFFD};
        // The 8 is the number of entries in units and has to change together with that array.
        for (int k = 0; k < length; ++k) w += units[rng() % 8];
        wides.push_back(w);
    }
    for (const std::u16string& w : wides)
        ASSERT_EQ(gui_wide_to_utf8(w), system_to_utf8(w)) << w.size();
}

// A WINDOW record over a real top-level window, as the constructors will make it.
int make_window(const wchar_t* title) {
    // Handles are indexes into g_gui_objects, and the search starts at 1, so 0 is never given out
    // here.
    int h = 1;
    while (g_gui_objects[h].kind != GUI_FREE) ++h;
    GuiObject& w = g_gui_objects[h];
    // Clears what an earlier user of the slot left behind before the new fields are set.
    w = GuiObject{};
    w.kind = GUI_WINDOW;
    // A top-level window is its own owner.
    w.owner = h;
    w.hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, L"QorWindow", title, WS_OVERLAPPEDWINDOW, 40, 40,
                             640, 420, nullptr, nullptr, g_gui_hinstance, nullptr);
    // Leads from the system window back to its record. Messages sent during CreateWindowExW arrive
    // before this line and still find 0 here.
    SetWindowLongPtrW(w.hwnd, GWLP_USERDATA, h);
    int root = gui_layout_node_alloc(LAYOUT_WINDOW, h);
    g_layout_nodes[root].is_root = 1;
    w.layout_node = root;
    g_current_window = h;
    // Puts the window's root node at the bottom of the group stack. The first group opened
    // afterwards is therefore entry 1, which is where the tests look for its node.
    gui_group_stack_reset(root);
    return h;
}

// Makes a system control inside the innermost open group and returns its handle. It is created
// hidden at a token 10 by 10 size; placing and showing it are later steps.
int make_control(int kind, const wchar_t* cls, const wchar_t* text, DWORD style = 0) {
    int h = 1;
    while (g_gui_objects[h].kind != GUI_FREE) ++h;
    g_gui_objects[h] = GuiObject{};
    // For a child window the menu argument carries the control id. Base plus handle keeps the ids
    // distinct and lets the handle be computed back from an id.
    HWND hwnd = CreateWindowExW(
        0, cls, text, WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 10, 10, gui_current_parent_hwnd(),
        reinterpret_cast<HMENU>(INT_PTR(GUI_CONTROL_ID_BASE + h)), g_gui_hinstance, nullptr);
    return gui_control_attach(h, kind, hwnd);
}

// Dispatches messages for about ms milliseconds, and makes one pass even when ms is 0. The signed
// difference survives the wrap of the tick count: with end at 5 and the count at 0xFFFFFFFB, 10 ms
// remain.
void pump(int ms) {
    DWORD end = GetTickCount() + DWORD(ms);
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    } while (int(end - GetTickCount()) > 0);
}

// Position in the z-order among the children of the parent, 0 = top.
int z_index(HWND hwnd) {
    int i = 0;
    // GW_CHILD gives the topmost child and GW_HWNDNEXT the one below it, so a smaller index means
    // nearer to the user.
    for (HWND at = GetWindow(GetParent(hwnd), GW_CHILD); at; at = GetWindow(at, GW_HWNDNEXT), ++i)
        if (at == hwnd) return i;
    return -1;
}

// Two kinds of index are mixed here. The fields ending in _node index g_layout_nodes and the
// others are handles into g_gui_objects, so hwnd_of works only for the latter.
struct Shown {
    int window, frame_button, page0, page1, tabs, left, right, frame_node, splitter_node,
        scroll_node, scroll_label;
};

// FRAME with a button, TABS with a label per page, SPLITTER with two labels, SCROLLBOX.
Shown build_window() {
    Shown s{};
    s.window = make_window(L"Toolkit layout");
    EXPECT_EQ(gui_group_open(GROUP_FRAME, "Frame \xC5\xBC", 0), 0);
    // The node has to be read while the group is open, since its stack entry is gone once
    // gui_group_end has run.
    s.frame_node = g_group_stack[1].node;
    s.frame_button = make_control(GUI_BUTTON, L"BUTTON", L"Inside the frame");
    EXPECT_EQ(gui_group_end(GROUP_FRAME), 0);
    // The captions are separated by "|", so this makes two tabs. The result is a handle above 0,
    // whereas gui_group_open returns 0 for success.
    s.tabs = gui_tabs_open("_First|Second & more");
    EXPECT_GT(s.tabs, 0);
    // Controls made after this call belong to the first page, and those made after the next
    // gui_page_open to the second.
    EXPECT_EQ(gui_page_open(), 0);
    s.page0 = make_control(GUI_LABEL, L"STATIC", L"Page one");
    EXPECT_EQ(gui_page_open(), 0);
    s.page1 = make_control(GUI_LABEL, L"STATIC", L"Page two");
    EXPECT_EQ(gui_group_end(GROUP_TABS), 0);
    EXPECT_EQ(gui_group_open(GROUP_SPLITTER, nullptr, 0), 0);
    // Entry 1 again, because the earlier groups were closed and only the root lies below this one.
    s.splitter_node = g_group_stack[1].node;
    s.left = make_control(GUI_LABEL, L"STATIC", L"Left");
    s.right = make_control(GUI_LABEL, L"STATIC", L"Right");
    EXPECT_EQ(gui_group_end(GROUP_SPLITTER), 0);
    EXPECT_EQ(gui_group_open(GROUP_SCROLLBOX, nullptr, 0), 0);
    s.scroll_node = g_group_stack[1].node;
    s.scroll_label = make_control(GUI_LABEL, L"STATIC", L"Scrolled");
    EXPECT_EQ(gui_group_end(GROUP_SCROLLBOX), 0);
    return s;
}

HWND hwnd_of(int handle) { return g_gui_objects[handle].hwnd; }

// Rough places by hand: the passes that compute them come later.
void place(const Shown& s) {
    // Coordinates are relative to the parent window. Controls in the FRAME and on the TABS pages
    // are children of the top window and use its coordinates, while the scrolled label sits at 5,
    // 5 inside the scroll box. Both page labels share one place, since only one is shown at a
    // time.
    gui_move_control(g_layout_nodes[s.frame_node].own_hwnd, 10, 10, 300, 90);
    gui_move_control(hwnd_of(s.frame_button), 30, 40, 200, 30);
    gui_move_control(hwnd_of(s.tabs), 10, 110, 300, 120);
    gui_move_control(hwnd_of(s.page0), 30, 150, 200, 20);
    gui_move_control(hwnd_of(s.page1), 30, 150, 200, 20);
    gui_move_control(hwnd_of(s.left), 330, 10, 120, 20);
    gui_move_control(g_layout_nodes[s.splitter_node].own_hwnd, 450, 10, 6, 200);
    gui_move_control(hwnd_of(s.right), 460, 10, 120, 20);
    gui_move_control(g_layout_nodes[s.scroll_node].own_hwnd, 330, 240, 250, 100);
    gui_move_control(hwnd_of(s.scroll_label), 5, 5, 150, 20);
}

TEST_F(Toolkit, group_windows_hidden_until_layout_shows_the_selected_page) {
    Shown s = build_window();
    HWND top = hwnd_of(s.window);
    std::vector<HWND> groups = {g_layout_nodes[s.frame_node].own_hwnd, hwnd_of(s.tabs),
                                g_layout_nodes[s.splitter_node].own_hwnd,
                                g_layout_nodes[s.scroll_node].own_hwnd};
    // The style bit is tested because IsWindowVisible is also false for any child of a hidden
    // parent, and the top window has not been shown yet.
    for (HWND g : groups) {
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(GetWindowLongPtrW(g, GWL_STYLE) & WS_VISIBLE, 0);
    }
    wchar_t cls[64];
    GetClassNameW(groups[0], cls, 64);
    EXPECT_STREQ(cls, L"Button");
    EXPECT_EQ(GetWindowLongPtrW(groups[0], GWL_STYLE) & BS_TYPEMASK, BS_GROUPBOX);
    EXPECT_EQ(gui_window_text(groups[0]), "Frame \xC5\xBC");
    // The splitter window stores its layout node index here, not an object handle as a top-level
    // window does.
    EXPECT_EQ(GetWindowLongPtrW(groups[2], GWLP_USERDATA), s.splitter_node);
    EXPECT_EQ(GetWindowLongPtrW(groups[3], GWL_EXSTYLE) & WS_EX_CLIENTEDGE, WS_EX_CLIENTEDGE);
    // The scroll box is a real parent, so its contents are clipped to it and move with it.
    EXPECT_EQ(GetParent(hwnd_of(s.scroll_label)), groups[3]);
    EXPECT_EQ(g_gui_objects[s.scroll_label].container_hwnd, groups[3]);
    EXPECT_EQ(GetDlgCtrlID(hwnd_of(s.tabs)), GUI_CONTROL_ID_BASE + s.tabs);
    EXPECT_EQ(SendMessageW(hwnd_of(s.tabs), TCM_GETITEMCOUNT, 0, 0), 2);
    wchar_t caption[64] = {};
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = caption;
    item.cchTextMax = 64;
    SendMessageW(hwnd_of(s.tabs), TCM_GETITEMW, 1, LPARAM(&item));
    // A tab control takes a single "&" as a mnemonic mark, so the "&" in the given caption has to
    // be doubled to appear as text.
    EXPECT_STREQ(caption, L"Second && more");
    // make_control never sends a font, so this shows that attaching the control sets it.
    EXPECT_EQ(SendMessageW(hwnd_of(s.frame_button), WM_GETFONT, 0, 0), LRESULT(g_gui_font));

    // The top window is shown first: a child counts as visible only when all its ancestors are.
    ShowWindow(top, SW_SHOWNORMAL);
    place(s);
    gui_layout_to_bottom(g_gui_objects[s.window].layout_node);
    gui_layout_show(g_gui_objects[s.window].layout_node, 1);
    for (HWND g : groups) EXPECT_TRUE(IsWindowVisible(g));
    EXPECT_TRUE(IsWindowVisible(hwnd_of(s.page0)));
    EXPECT_FALSE(IsWindowVisible(hwnd_of(s.page1)));
    EXPECT_TRUE(IsWindowVisible(hwnd_of(s.scroll_label)));
    // TCM_SETCURSEL sends no selection notification to the parent, so the pages change only when
    // gui_layout_show runs again.
    SendMessageW(hwnd_of(s.tabs), TCM_SETCURSEL, 1, 0);
    gui_layout_show(g_gui_objects[s.window].layout_node, 1);
    EXPECT_FALSE(IsWindowVisible(hwnd_of(s.page0)));
    EXPECT_TRUE(IsWindowVisible(hwnd_of(s.page1)));
    // Back to the first page, which the z-order checks and the held screenshot expect.
    SendMessageW(hwnd_of(s.tabs), TCM_SETCURSEL, 0, 0);
    gui_layout_show(g_gui_objects[s.window].layout_node, 1);

    // The group box lies under its button, so a click on the button reaches the button.
    EXPECT_LT(z_index(hwnd_of(s.frame_button)), z_index(groups[0]));
    EXPECT_LT(z_index(hwnd_of(s.page0)), z_index(hwnd_of(s.tabs)));
    // This client point lies both in the group box, 10 to 310 by 10 to 100, and in the button, 30
    // to 230 by 40 to 70. Whichever is higher in the z-order is returned.
    POINT inside = {60, 55};
    EXPECT_EQ(ChildWindowFromPointEx(top, inside, CWP_SKIPINVISIBLE), hwnd_of(s.frame_button));

    if (const char* hold = std::getenv("QOR_GUI_HOLD_MS")) pump(std::atoi(hold));
    gui_layout_show(g_gui_objects[s.window].layout_node, 0);
    for (HWND g : groups) EXPECT_FALSE(IsWindowVisible(g));
    DestroyWindow(top);
}

// Unlike the test above, this one never calls gui_layout_to_bottom, so the right order must
// already come from opening the group and attaching the control.
TEST_F(Toolkit, control_added_to_a_shown_window_lands_above_its_frame) {
    int w = make_window(L"Shown before its controls");
    ShowWindow(hwnd_of(w), SW_SHOWNA);
    ASSERT_EQ(gui_group_open(GROUP_FRAME, "Late", 0), 0);
    HWND frame = g_layout_nodes[g_group_stack[1].node].own_hwnd;
    int late = make_control(GUI_BUTTON, L"BUTTON", L"Late button");
    ASSERT_GT(late, 0);
    EXPECT_LT(z_index(hwnd_of(late)), z_index(frame));
    DestroyWindow(hwnd_of(w));
}

TEST_F(Toolkit, move_control_remembers_the_asked_height_of_a_dropdown) {
    int w = make_window(L"Moves");
    HWND combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWNLIST | WS_VSCROLL, 0,
                                 0, 10, 10, hwnd_of(w), nullptr, g_gui_hinstance, nullptr);
    ASSERT_NE(combo, nullptr);
    // The counter is shared by the whole toolkit, so it is zeroed to count only the moves made
    // here.
    g_layout_moves = 0;
    gui_move_control(combo, 5, 6, 120, 220);
    EXPECT_EQ(g_layout_moves, 1);
    RECT r;
    GetWindowRect(combo, &r);
    // A closed dropdown may report only the height of its field, not the 220 asked for with the
    // list. The asked height is then kept as a window property, plus one: GetPropW returns null
    // for a missing property, so even a stored height of 0 stays distinguishable.
    if (r.bottom - r.top != 220) {
        EXPECT_EQ(INT_PTR(GetPropW(combo, L"qormvh")), 221);
    }
    // The same rectangle again must not count as a move; without the remembered height, the
    // differing real height would cause one on every layout pass.
    gui_move_control(combo, 5, 6, 120, 220);
    EXPECT_EQ(g_layout_moves, 1);
    gui_move_control(combo, 5, 7, 120, 220);
    EXPECT_EQ(g_layout_moves, 2);
    HWND plain = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, hwnd_of(w), nullptr,
                                 g_gui_hinstance, nullptr);
    // A plain control takes the height it is given, so it needs no property. The total ends at 3:
    // two moves of the dropdown and one here, with the repeat skipped.
    gui_move_control(plain, 1, 2, 30, 40);
    EXPECT_EQ(GetPropW(plain, L"qormvh"), nullptr);
    gui_move_control(plain, 1, 2, 30, 40);
    EXPECT_EQ(g_layout_moves, 3);
    DestroyWindow(hwnd_of(w));
}

TEST_F(Toolkit, icon_from_an_image_has_its_size) {
    Image img;
    ASSERT_EQ(img_create(img, 40, 24), 0);
    img_fill(img, 0xFF3366CC);
    // Size 0 keeps the image's own 40 by 24; any other size gives a square icon.
    for (int size : {0, 16, 32}) {
        HICON icon = gui_icon_from_image(img, size);
        ASSERT_NE(icon, nullptr);
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bm = {};
        GetObjectW(info.hbmColor, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, size ? size : 40);
        EXPECT_EQ(bm.bmHeight, size ? size : 24);
        // GetIconInfo hands out copies of both bitmaps, which DestroyIcon does not free.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
    Image empty;
    EXPECT_EQ(gui_icon_from_image(empty, 16), nullptr);
    img_free(img);
}

TEST_F(Toolkit, table_cells_keep_whole_characters_both_ways) {
    int w = make_window(L"Table");
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | LVS_REPORT, 0, 0, 300, 200,
                                hwnd_of(w), nullptr, g_gui_hinstance, nullptr);
    // This record is a local outside g_gui_objects; the table helpers work on the record they are
    // given and need no handle.
    GuiObject table;
    table.kind = GUI_TABLE;
    table.hwnd = list;
    table.columns = 3;
    for (int c = 0; c < 3; ++c) {
        LVCOLUMNW col = {};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.cx = 80;
        col.pszText = const_cast<wchar_t*>(L"Col");
        SendMessageW(list, LVM_INSERTCOLUMNW, c, LPARAM(&col));
    }
    std::string z;
    for (int i = 0; i < 600; ++i) z += "\xC5\xBC";
    std::string smile;
    for (int i = 0; i < 1100; ++i) smile += "\xF0\x9F\x98\x80";
    // There are four parts for three columns, so the last cell keeps the rest, "x|y". The long
    // cell is 1,200 bytes of two-byte characters and comes back as 1,022 bytes, which is 511 whole
    // characters.
    EXPECT_EQ(gui_table_set_row(table, 0, ("a|" + z + "|x|y").c_str(), 1), 3);
    EXPECT_EQ(gui_table_row_text(table, 0), "a|" + z.substr(0, 1022) + "|x|y");
    // Cells missing from the text become empty, yet the row still reads back with both separators.
    gui_table_set_row(table, 1, "only", 1);
    EXPECT_EQ(gui_table_row_text(table, 1), "only||");
    // A cell set from the system side longer than 2048 units: cut before a pair.
    std::u16string long_cell = u"a" + gui_utf8_to_wide(smile);
    LVITEMW item = {};
    item.iSubItem = 2;
    item.pszText = const_cast<wchar_t*>(gui_w(long_cell));
    SendMessageW(list, LVM_SETITEMTEXTW, 1, LPARAM(&item));
    // The leading "a" shifts the surrogate pairs so that a cut at 2,048 units would fall inside
    // one. The "a" and 1,023 pairs make 2,047 units, and each pair is four bytes in UTF-8.
    std::string row = gui_table_row_text(table, 1);
    std::string last = row.substr(row.rfind('|') + 1);
    EXPECT_EQ(last, "a" + smile.substr(0, 1023 * 4));
    gui_table_select_row(table, 1, 1);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 1, LVIS_SELECTED | LVIS_FOCUSED),
              LVIS_SELECTED | LVIS_FOCUSED);
    // Deselecting removes the selection but leaves the focus on the row.
    gui_table_select_row(table, 1, 0);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 1, LVIS_SELECTED | LVIS_FOCUSED), LVIS_FOCUSED);
    DestroyWindow(hwnd_of(w));
}

TEST_F(Toolkit, table_columns_fit_their_contents_and_never_shrink_once_sized) {
    int w = make_window(L"Widths");
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | LVS_REPORT, 0, 0, 400, 200,
                                hwnd_of(w), nullptr, g_gui_hinstance, nullptr);
    GuiObject table;
    table.kind = GUI_TABLE;
    table.hwnd = list;
    table.columns = 2;
    for (int c = 0; c < 2; ++c) {
        LVCOLUMNW col = {};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        // Far wider than the contents need, so the first sizing has to narrow the columns.
        col.cx = 500;
        col.pszText = const_cast<wchar_t*>(c ? L"Second title" : L"N");
        SendMessageW(list, LVM_INSERTCOLUMNW, c, LPARAM(&col));
    }
    gui_table_set_row(table, 0, "a rather long first cell of text|x", 1);
    gui_table_autosize_columns(table);
    EXPECT_EQ(table.widths_done, 1);
    int title_w = 0, title_h = 0, cell_w = 0, cell_h = 0;
    gui_text_extent(g_gui_font, u"Second title", title_w, title_h, 0);
    gui_text_extent(g_gui_font, u"a rather long first cell of text", cell_w, cell_h, 0);
    int first = int(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
    int second = int(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0));
    EXPECT_GE(first, cell_w);
    EXPECT_LT(first, 500);
    // A title wider than the contents: title width + 16 points.
    EXPECT_EQ(second, title_w + gui_scale(16));
    EXPECT_FALSE(IsWindowVisible(list));  // redraw switched on again must not show it
    // The last argument is 0 for a row that already exists and 1 for a new one. The shorter text
    // must not narrow the column, because widths_done is already set.
    gui_table_set_row(table, 0, "short|x", 0);
    gui_table_autosize_columns(table);
    EXPECT_EQ(int(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0)), first);
    DestroyWindow(hwnd_of(w));
}

TEST_F(Toolkit, flatten_on_the_system_colour) {
    for (int window_colour : {0, 1}) {
        Image img;
        ASSERT_EQ(img_create(img, 2, 1), 0);
        // Fully transparent white beside an opaque colour: the first must take on the system
        // colour and become opaque, the second must stay as it is.
        img.pixels[0] = 0x00FFFFFF;
        img.pixels[1] = 0xFF102030;
        img_flatten_on_syscolor(img, window_colour);
        COLORREF c = GetSysColor(window_colour ? COLOR_WINDOW : COLOR_BTNFACE);
        // A COLORREF holds red in its lowest byte while the image holds blue there, so the value
        // is rebuilt channel by channel.
        EXPECT_EQ(img.pixels[0],
                  0xFF000000u | GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
        EXPECT_EQ(img.pixels[1], 0xFF102030u);
        img_free(img);
    }
}

TEST_F(Toolkit, window_sizes_brushes_menus_and_caption_sizes) {
    int w = make_window(L"Sizes");
    GuiObject& win = g_gui_objects[w];
    int outer_w = 0, outer_h = 0;
    gui_window_frame_size(win, 300, 200, outer_w, outer_h);
    RECT want = {0, 0, 300, 200};
    // The styles must match those in make_window, or the expected frame would belong to another
    // kind of window. The rectangle grows to negative left and top values, hence the subtractions
    // below.
    AdjustWindowRectEx(&want, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CONTROLPARENT);
    EXPECT_EQ(outer_w, want.right - want.left);
    EXPECT_EQ(outer_h, want.bottom - want.top);
    EXPECT_EQ(gui_statusbar_height(win), 0);
    // A status bar adds its height, unless its object is hidden.
    int bar = 1;
    while (g_gui_objects[bar].kind != GUI_FREE) ++bar;
    g_gui_objects[bar] = GuiObject{};
    g_gui_objects[bar].kind = GUI_STATUSBAR;
    // Created with no size, yet a status bar sets its own height, which the next checks measure.
    win.statusbar_hwnd = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD, 0, 0, 0, 0, win.hwnd,
                                         nullptr, g_gui_hinstance, nullptr);
    SetWindowLongPtrW(win.statusbar_hwnd, GWLP_USERDATA, bar);
    RECT sb;
    GetWindowRect(win.statusbar_hwnd, &sb);
    EXPECT_GT(sb.bottom - sb.top, 0);
    EXPECT_EQ(gui_statusbar_height(win), sb.bottom - sb.top);
    gui_window_frame_size(win, 300, 200, outer_w, outer_h);
    EXPECT_EQ(outer_h, want.bottom - want.top + (sb.bottom - sb.top));
    // Being hidden is read from the record, not from the window, whose rectangle keeps its height.
    g_gui_objects[bar].hidden = 1;
    EXPECT_EQ(gui_statusbar_height(win), 0);
    g_gui_objects[bar] = GuiObject{};
    // The brush of the WINDOW that owns the top-level ancestor.
    HWND label = CreateWindowExW(0, L"STATIC", L"&Label", WS_CHILD, 0, 0, 10, 10, win.hwnd, nullptr,
                                 g_gui_hinstance, nullptr);
    win.back_brush = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_EQ(gui_root_background_brush(label), win.back_brush);
    EXPECT_EQ(gui_root_background_brush(win.hwnd), win.back_brush);
    // Menu items found by their command id, submenus by their menu.
    GuiObject item, sub;
    item.kind = sub.kind = GUI_MENUITEM;
    item.menu_in = sub.menu_in = CreateMenu();
    sub.own_menu = CreatePopupMenu();
    AppendMenuW(item.menu_in, MF_STRING, 1, L"Other");
    AppendMenuW(item.menu_in, MF_POPUP, UINT_PTR(sub.own_menu), L"Sub");
    // The item is looked up by a command id made from its slot number, so its record has to live
    // in the table; the highest slot is used here. The submenu is found through own_menu and can
    // stay a local.
    GuiObject& record = g_gui_objects[GUI_MAX_HANDLES];
    record = item;
    // Third after "Other" and "Sub", so its position is 2.
    AppendMenuW(item.menu_in, MF_STRING, GUI_CONTROL_ID_BASE + GUI_MAX_HANDLES, L"Mine");
    EXPECT_EQ(gui_menu_item_position(record), 2);
    EXPECT_EQ(gui_menu_item_position(sub), 1);
    record.menu_in = nullptr;
    record = GuiObject{};
    // Captions measured without their mnemonic marks, a LABEL with them.
    GuiObject as_label, as_button;
    as_label.kind = GUI_LABEL;
    as_button.kind = GUI_BUTTON;
    int lw = 0, lh = 0, bw = 0, bh = 0, pw = 0, ph = 0;
    gui_control_text_size(as_label, label, lw, lh, 1);
    gui_control_text_size(as_button, label, bw, bh, 0);
    gui_text_extent(g_gui_font, u"Label", pw, ph, 0);
    // The control's text is "&Label". The button is measured as "Label", while the label also
    // counts the "&" and comes out wider.
    EXPECT_EQ(bw, pw);
    EXPECT_GT(lw, bw);
    DestroyWindow(win.hwnd);
    // The brush is deleted only after the window that uses it is gone, and the field is cleared
    // because the record outlives this test in the shared table.
    DeleteObject(win.back_brush);
    win.back_brush = nullptr;
}

TEST_F(Toolkit, tree_items_numbered_in_pre_order) {
    int w = make_window(L"Tree");
    HWND tree = CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD, 0, 0, 200, 200, hwnd_of(w), nullptr,
                                g_gui_hinstance, nullptr);
    auto add = [&](HTREEITEM parent, const wchar_t* text) {
        TVINSERTSTRUCTW ins = {};
        ins.hParent = parent;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT;
        ins.item.pszText = const_cast<wchar_t*>(text);
        return HTREEITEM(SendMessageW(tree, TVM_INSERTITEMW, 0, LPARAM(&ins)));
    };
    HTREEITEM a = add(TVI_ROOT, L"a"), b = add(TVI_ROOT, L"b");
    HTREEITEM a1 = add(a, L"a1"), a1x = add(a1, L"a1x"), a2 = add(a, L"a2");
    // Pre-order puts a parent before its children and a whole branch before the next sibling. b is
    // inserted second but gets number 4, so numbers follow the tree and not the order of
    // insertion. Nothing is expanded, so closed branches count too.
    std::vector<HTREEITEM> order = {a, a1, a1x, a2, b};
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(gui_tree_item_index(tree, order[i]), int(i));
        EXPECT_EQ(gui_tree_item_at(tree, int(i)), order[i]);
    }
    // Five items have the numbers 0 to 4; a number past either end gives null.
    EXPECT_EQ(gui_tree_item_at(tree, 5), nullptr);
    EXPECT_EQ(gui_tree_item_at(tree, -1), nullptr);
    DestroyWindow(hwnd_of(w));
}

TEST_F(Toolkit, spinner_and_choices) {
    int w = make_window(L"Choices");
    GuiObject spin;
    spin.kind = GUI_SPINNER;
    spin.hwnd = CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 0, 50, 20, hwnd_of(w), nullptr,
                                g_gui_hinstance, nullptr);
    spin.spin_min = -5;
    spin.spin_max = 50;
    // Values are clamped to the range before they are stored and shown: 99 becomes 50, and -7
    // below becomes -5.
    gui_spinner_set(spin, 99);
    EXPECT_EQ(spin.value, 50);
    EXPECT_EQ(gui_window_text(spin.hwnd), "50");
    gui_spinner_set(spin, -7);
    EXPECT_EQ(gui_window_text(spin.hwnd), "-5");
    // Changing an edit field's text notifies its parent. The suppress counter must be back at 0
    // afterwards, or later events would still be held back.
    EXPECT_EQ(g_event_suppress, 0);
    GuiObject list;
    list.kind = GUI_LISTBOX;
    list.hwnd = CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | LBS_NOTIFY, 0, 0, 50, 50, hwnd_of(w),
                                nullptr, g_gui_hinstance, nullptr);
    gui_listbox_put_item(list, 0, "one", 0);
    gui_listbox_put_item(list, 1, "two", 0);
    EXPECT_EQ(gui_listbox_selected(list.hwnd, 0), -1);
    SendMessageW(list.hwnd, LB_SETCURSEL, 1, 0);
    // Here 1 means replace, the opposite of the flag of gui_table_set_row. A list box has no
    // message to change an item's text, so the item must be removed and inserted again, which
    // loses the selection unless it is restored.
    gui_listbox_put_item(list, 1, "TWO", 1);
    EXPECT_EQ(gui_listbox_selected(list.hwnd, 0), 1);
    wchar_t text[16] = {};
    // LB_GETTEXT takes no buffer size, so the array must be large enough for the text and its
    // terminator.
    SendMessageW(list.hwnd, LB_GETTEXT, 1, LPARAM(text));
    EXPECT_STREQ(text, L"TWO");
    DestroyWindow(hwnd_of(w));
}

}  // namespace

namespace {

// Input from the harness (tests/gui_harness_test.sh): runs only when QOR_GUI_INPUT names a
// file. The screen points of a check box and an edit field go into that file; the test
// then waits until a click has checked the box and the typed keys have filled the field.
// Standard controls need no procedure of ours for that.
TEST_F(Toolkit, harness_click_and_keys_reach_the_window) {
    const char* points = std::getenv("QOR_GUI_INPUT");
    if (!points) GTEST_SKIP() << "QOR_GUI_INPUT not set";
    int w = make_window(L"Toolkit input");
    HWND top = hwnd_of(w);
    HWND check = CreateWindowExW(0, L"BUTTON", L"Check me", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX,
                                 20, 20, 200, 24, top, nullptr, g_gui_hinstance, nullptr);
    HWND edit =
        CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 20,
                        60, 300, 26, top, nullptr, g_gui_hinstance, nullptr);
    SendMessageW(check, WM_SETFONT, WPARAM(g_gui_font), TRUE);
    SendMessageW(edit, WM_SETFONT, WPARAM(g_gui_font), TRUE);
    ShowWindow(top, SW_SHOWNORMAL);
    UpdateWindow(top);
    // Client points halfway down each control: the check box spans 20 to 44, giving 32, and the
    // edit field 60 to 86, giving 73.
    POINT c = {30, 32}, e = {40, 73};
    ClientToScreen(top, &c);
    ClientToScreen(top, &e);
    // Written only once the window is shown and painted, so whoever reads the points can click at
    // once. The order is x and y of the check box, then x and y of the edit field.
    FILE* out = std::fopen(points, "w");
    ASSERT_NE(out, nullptr);
    std::fprintf(out, "%ld %ld %ld %ld\n", long(c.x), long(c.y), long(e.x), long(e.y));
    std::fclose(out);
    const std::string want = "typed by xdotool";
    std::string typed;
    bool checked = false;
    // Each pass pumps messages for at least about 10 ms, so the wait lasts 30 seconds or more
    // before giving up, and ends as soon as both inputs have arrived.
    for (int i = 0; i < 3000 && !(checked && typed == want); ++i) {
        pump(10);
        checked = SendMessageW(check, BM_GETCHECK, 0, 0) == BST_CHECKED;
        typed = gui_window_text(edit);
    }
    if (const char* hold = std::getenv("QOR_GUI_HOLD_MS")) pump(std::atoi(hold));
    EXPECT_TRUE(checked);
    EXPECT_EQ(typed, want);
    EXPECT_EQ(GetForegroundWindow(), top);
    DestroyWindow(top);
}

}  // namespace
