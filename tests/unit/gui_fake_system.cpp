// The in-memory windowing system behind the portable toolkit tests.
#include "gui_fake_system.h"

#include <cstdint>
#include <cstring>

#include "gui/gui_events.h"
#include "gui/layout.h"

// Imitates the windowing system with records kept in this one object. gui_fake_reset clears the
// toolkit's tables and installs the fake functions in g_gui_ops; what the toolkit then does
// through them changes the records, which tests read and set through gui_fake. A window is made
// before its controls, since it becomes current and resets the group stack from which controls get
// their parent.
static FakeSystem g_fake;

HWND FakeSystem::make(HWND parent) {
    // The first window gets 0x1010 and the next 0x1020, so a handle is never null.
    HWND hwnd = reinterpret_cast<HWND>(uintptr_t(0x1000 + 16 * next_id++));
    windows[hwnd].parent = parent;
    return hwnd;
}

static int fake_visible(HWND hwnd) { return g_fake[hwnd].visible; }
static void fake_show(HWND hwnd, int show) { g_fake[hwnd].visible = show ? 1 : 0; }
// Only marks the record, so a test can still inspect a destroyed window.
static void fake_destroy(HWND hwnd) { g_fake[hwnd].destroyed = 1; }
static void fake_set_font(HWND hwnd, HFONT font) { g_fake[hwnd].font = font; }
static void fake_to_bottom(HWND hwnd) { g_fake.to_bottom.push_back(hwnd); }
static int fake_selected(HWND) { return g_fake.selected_tab; }
static void fake_layout(int handle) { g_fake.layouts.push_back(handle); }

static HWND fake_group(int kind, HWND parent, const std::u16string& title, int) {
    // Returns before a record is made, so a simulated failure leaves no trace in the map.
    if (g_fake.fail_group_windows) return nullptr;
    HWND hwnd = g_fake.make(parent);
    g_fake[hwnd].group_kind = kind;
    g_fake[hwnd].title = title;
    return hwnd;
}

static HWND fake_tabs(HWND parent, int handle, const GuiObject& tabs) {
    HWND hwnd = g_fake.make(parent);
    g_fake[hwnd].tabs_handle = handle;
    g_fake[hwnd].tabs = tabs.items;
    return hwnd;
}

FakeSystem& gui_fake() { return g_fake; }

FakeSystem& gui_fake_reset() {
    for (GuiObject& o : g_gui_objects) o = GuiObject{};
    for (LayoutNode& n : g_layout_nodes) n = LayoutNode{};
    g_group_stack_top = 0;
    g_open_tabs = 0;
    g_tabs_pages = 0;
    g_current_window = 0;
    g_event_count = 0;
    g_event_suppress = 0;
    g_gui_quit = 0;
    g_frame_mode = 0;
    g_gui_dpi = 96;
    g_gui_line_height = 16;
    g_gui_font = reinterpret_cast<HFONT>(uintptr_t(0xF0));
    g_gui_fixed_font = reinterpret_cast<HFONT>(uintptr_t(0xF1));
    // Assigned in place, so references from gui_fake stay valid, but numbering restarts and old
    // HWND values come up again.
    g_fake = FakeSystem{};
    // Filled by position, so the order must match the fields of GuiSystemOps.
    g_gui_ops = GuiSystemOps{fake_visible, fake_show, fake_destroy,  fake_set_font, fake_to_bottom,
                             fake_group,   fake_tabs, fake_selected, nullptr,       fake_layout};
    return g_fake;
}

static int lowest_free() {
    for (int h = 1; h <= GUI_MAX_HANDLES; ++h)
        if (g_gui_objects[h].kind == GUI_FREE) return h;
    return -1;
}

int gui_fake_window(int style) {
    int h = lowest_free();
    GuiObject& o = g_gui_objects[h];
    o = GuiObject{};
    o.kind = GUI_WINDOW;
    o.owner = h;
    o.style = style;
    o.hwnd = g_fake.make();
    int root = gui_layout_node_alloc(style == GUI_WINDOW_BAR ? LAYOUT_ROW : LAYOUT_WINDOW, h);
    g_layout_nodes[root].is_root = 1;
    o.layout_node = root;
    g_current_window = h;
    gui_group_stack_reset(root);
    return h;
}

int gui_fake_control(int kind, HWND* made) {
    int h = lowest_free();
    g_gui_objects[h] = GuiObject{};
    HWND hwnd = g_fake.make(gui_current_parent_hwnd());
    // Set before the attach, so the caller has the window even if attaching gives -1.
    if (made) *made = hwnd;
    return gui_control_attach(h, kind, hwnd);
}
