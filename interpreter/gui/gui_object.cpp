// The GUI object table and the state the toolkit shares: handles, kinds, the error
// text, DPI scaling and the visibility questions the loops ask. Portable: whatever
// touches a real window goes through g_gui_ops.
#include "gui/gui_object.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Handles are indexes into g_gui_objects from 1 to GUI_MAX_HANDLES, and the lookups here use 0 for
// "none". gui_kind_of checks the range, so it can be asked about a number before the table is
// indexed with it. The window helpers test both the window and the g_gui_ops entry, which keeps
// them harmless before start-up has filled the entries. Visibility is asked of the real window,
// while the hidden flag is set alongside when child windows are hidden.
GuiSystemOps g_gui_ops = {};
GuiObject g_gui_objects[GUI_MAX_HANDLES + 1];
int g_gui_ready = 0;
int g_gui_dpi = 96;
int g_gui_line_height = 16;
HFONT g_gui_font = nullptr;
HFONT g_gui_fixed_font = nullptr;
HWND g_msg_window = nullptr;
int g_current_window = 0;
int g_gui_quit = 0;
int g_frame_mode = 0;
uint8_t g_key_down[128];
uint8_t g_key_pressed[128];

// There is one buffer, so each failure replaces the text of the one before.
static char g_gui_error[GUI_ERROR_SIZE];

void gui_snprintf(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, size, format, args);
    va_end(args);
}

// The fixed result lets a caller report and leave in one statement, as in return gui_fail(...).
// Text too long for the buffer is cut.
int gui_fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_gui_error, sizeof g_gui_error, format, args);
    va_end(args);
    return -1;
}

const char* gui_error_text() { return g_gui_error; }

int32_t gui_mul_div(int32_t value, int32_t numerator, int32_t denominator) {
    // A zero denominator and a result outside 32 bits both give -1, as MulDiv of Windows does, so
    // a true result of -1 looks the same.
    if (denominator == 0) return -1;
    int64_t product = int64_t(value) * numerator;
    // The sign moves to the product, so the half added below is positive and rounding depends on
    // one sign only.
    if (denominator < 0) {
        product = -product;
        denominator = -denominator;
    }
    int64_t half = denominator / 2;
    // Halves round away from zero. 5 * 144 / 96 is 7.5: (720 + 48) / 96 gives 8, and -5 gives -8
    // in the same way.
    int64_t result = product >= 0 ? (product + half) / denominator : (product - half) / denominator;
    if (result > INT32_MAX || result < INT32_MIN) return -1;
    return int32_t(result);
}

// Rounding happens in each direction: at 120 DPI 10 points become 13 pixels (12.5 rounded up), and
// 13 pixels go back to 10 points.
int32_t gui_scale(int32_t points) { return gui_mul_div(points, g_gui_dpi, 96); }
int32_t gui_unscale(int32_t pixels) { return gui_mul_div(pixels, 96, g_gui_dpi); }

GuiKind gui_kind_of(int handle) {
    if (handle < 1 || handle > GUI_MAX_HANDLES) return GUI_FREE;
    return GuiKind(g_gui_objects[handle].kind);
}

int gui_handle_of_control_id(int id) {
    int handle = id - GUI_CONTROL_ID_BASE;
    return handle >= 1 && handle <= GUI_MAX_HANDLES ? handle : 0;
}

void gui_object_free(GuiObject& record) {
    // The system handles are released while the record still holds them; blanking it first would
    // lose them.
    if (g_gui_ops.object_release) g_gui_ops.object_release(record);
    img_free(record.image);
    record = GuiObject{};
}

void gui_items_from_text(GuiObject& record, const char* text) {
    record.items.clear();
    if (!text) return;
    const char* start = text;
    for (const char* p = text;; ++p) {
        if (*p == '|' || *p == '\0') {
            // Empty pieces are dropped, so "A||B|" gives the two items A and B, and an item's
            // number counts only the pieces kept.
            if (p > start) record.items.emplace_back(start, size_t(p - start));
            if (*p == '\0') break;
            start = p + 1;
        }
    }
}

GuiObject* gui_item_list_object(int handle, const char* name) {
    switch (gui_kind_of(handle)) {
        case GUI_LISTBOX:
        case GUI_RADIO:
        case GUI_DROPDOWN:
        case GUI_TABLE:
        case GUI_TREEVIEW: return &g_gui_objects[handle];
        default:
            gui_fail("%s needs a LISTBOX, TABLE, RADIO, DROPDOWN or TREEVIEW", name);
            return nullptr;
    }
}

int gui_window_is_visible(HWND hwnd) {
    return hwnd && g_gui_ops.window_visible ? g_gui_ops.window_visible(hwnd) : 0;
}

void gui_window_set_visible(HWND hwnd, int show) {
    if (!hwnd || !g_gui_ops.window_show) return;
    // Both sides are reduced to yes or no first, so the system is called only when the visibility
    // really changes.
    if ((gui_window_is_visible(hwnd) != 0) != (show != 0)) g_gui_ops.window_show(hwnd, show);
}

void gui_window_destroy(HWND hwnd) {
    if (hwnd && g_gui_ops.window_destroy) g_gui_ops.window_destroy(hwnd);
}

// A tray icon that is not hidden counts like a window, so a program with nothing else on screen
// keeps its event loop running.
int gui_count_visible() {
    int count = 0;
    for (int h = 1; h <= GUI_MAX_HANDLES; ++h) {
        const GuiObject& o = g_gui_objects[h];
        if (o.kind == GUI_WINDOW && o.hwnd && gui_window_is_visible(o.hwnd)) ++count;
        if (o.kind == GUI_TRAYICON && !o.hidden) ++count;
    }
    return count;
}

// The main window is the lowest handle that is neither a child nor a bar. It is searched for on
// each call, so it can change when windows are freed.
int gui_main_window() {
    for (int h = 1; h <= GUI_MAX_HANDLES; ++h) {
        const GuiObject& o = g_gui_objects[h];
        if (o.kind == GUI_WINDOW && o.hwnd && !o.child && o.style != GUI_WINDOW_BAR) return h;
    }
    return 0;
}

void gui_hide_child_windows(int handle) {
    // For a window other than the main one nothing happens, so closing a child leaves the others
    // open.
    if (handle == 0 || handle != gui_main_window()) return;
    for (int h = 1; h <= GUI_MAX_HANDLES; ++h) {
        GuiObject& o = g_gui_objects[h];
        if (h == handle || o.kind != GUI_WINDOW || !o.child || !o.hwnd) continue;
        o.hidden = 1;
        gui_window_set_visible(o.hwnd, 0);
    }
}

void gui_clear_input_state() {
    std::memset(g_key_down, 0, sizeof g_key_down);
    std::memset(g_key_pressed, 0, sizeof g_key_pressed);
    for (int h = 1; h <= GUI_MAX_HANDLES; ++h)
        if (g_gui_objects[h].kind == GUI_CANVAS) g_gui_objects[h].buttons = 0;
}

// The order is the given title, then the text of the current window, then the fixed name; an empty
// title counts as none.
std::string gui_default_title(const char* title) {
    if (title && *title) return title;
    if (gui_kind_of(g_current_window) == GUI_WINDOW) return g_gui_objects[g_current_window].text;
    return "quorlin";
}
