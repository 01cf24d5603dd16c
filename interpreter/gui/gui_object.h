// The GUI object table: every window, control, timer, menu and tray icon of a program is
// one GuiObject behind a handle 1..1024, plus the state the whole toolkit shares. Windows
// handles are held as opaque pointers, so this header (and the portable half) never needs
// <windows.h>; the Win32 half reaches the system through the GuiSystemOps table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/image.h"

// The same declarations <windows.h> makes with STRICT, so the two agree when both are seen.
struct HWND__;
struct HMENU__;
struct HFONT__;
struct HBRUSH__;
struct HICON__;
typedef HWND__* HWND;
typedef HMENU__* HMENU;
typedef HFONT__* HFONT;
typedef HBRUSH__* HBRUSH;
typedef HICON__* HICON;

// Laid out as POINT and RECT (32-bit fields).
struct GuiPoint {
    int32_t x, y;
};
struct GuiRect {
    int32_t left, top, right, bottom;
};

enum GuiKind : int32_t {
    GUI_FREE = 0,
    GUI_WINDOW = 1,
    GUI_LABEL = 2,
    GUI_BUTTON = 3,
    GUI_TEXTBOX = 4,
    GUI_CHECKBOX = 5,
    GUI_SLIDER = 6,
    GUI_LISTBOX = 7,
    GUI_TIMER = 8,
    GUI_RADIO = 9,
    GUI_DROPDOWN = 10,
    GUI_EDITBOX = 11,
    GUI_MENU = 12,
    GUI_MENUITEM = 13,
    GUI_PROGRESS = 14,
    GUI_TABS = 15,
    GUI_PICTURE = 16,
    GUI_CANVAS = 17,
    GUI_TABLE = 18,
    GUI_SPINNER = 19,
    GUI_STATUSBAR = 20,
    GUI_TREEVIEW = 21,
    GUI_TRAYICON = 22,
};

enum {
    GUI_MAX_HANDLES = 1024,
    GUI_CONTROL_ID_BASE = 1000,  // control id and menu command id = base + handle
    GUI_ERROR_SIZE = 256,
    GUI_KEY_COUNT = 67,
    GUI_WINDOW_BAR = 3,  // the "bar" window style
};

// One record; every field is zero (empty) in a new one. Item counts are the sizes of
// the vectors. The accept set is empty when any character is accepted.
struct GuiObject {
    int32_t kind = 0;
    int32_t owner = 0;
    int32_t hidden = 0;
    int32_t parent = 0;
    int32_t layout_node = 0;
    HWND hwnd = nullptr;
    // The window that holds the control's window: the innermost SCROLLBOX at creation,
    // else the WINDOW's own window.
    HWND container_hwnd = nullptr;
    std::vector<HWND> radio_buttons;
    std::string text;
    std::vector<std::string> items;
    int32_t radio_horizontal = 0;
    int32_t progress_max = 0;
    int32_t value = 0;
    int32_t custom_text = 0;
    int32_t checkable = 0;
    int32_t tabs_event = 0;
    int32_t modified = 0;
    int32_t interval_ms = 0;
    int32_t enabled = 0;
    uint8_t shortcut = 0;
    HMENU menu_in = nullptr;
    HMENU own_menu = nullptr;
    std::string accept;
    int32_t edit_rows = 0;
    int32_t read_only = 0;
    int32_t slider_value = 0;
    int32_t compact = 0;
    int32_t columns = 0;
    int32_t multi_select = 0;
    int32_t change_events = 0;
    int32_t sort_column = 0;
    int32_t sort_descending = 0;
    int32_t spin_min = 0, spin_max = 0, spin_step = 0;
    HWND spin_buddy = nullptr;
    HWND statusbar_hwnd = nullptr;
    int32_t resize_events = 0;
    int32_t last_width = 0, last_height = 0;
    int32_t canvas_grows = 0;
    int32_t canvas_width = 0, canvas_height = 0;
    int32_t win_width = 0, win_height = 0, win_x = 0, win_y = 0;
    int32_t style = 0;
    int32_t laid_out = 0;
    int32_t placed = 0;
    int32_t first_layout_done = 0;
    int32_t child = 0;
    HMENU menubar = nullptr;
    int32_t menubar_detached = 0;
    HWND tooltip_hwnd = nullptr;
    Image image;
    int32_t zoom = 0;
    int32_t dirty = 0;
    int32_t mouse_x = 0, mouse_y = 0;
    int32_t buttons = 0;
    int32_t mouse_in = 0;
    int32_t clicks = 0;
    int32_t st_bold = 0, st_italic = 0, st_underline = 0;
    int32_t st_align = 0;
    int32_t st_color = 0, st_back = 0;
    int32_t st_size = 0, st_fixed = 0;
    char st_font[64] = {};
    int32_t styled = 0;
    HFONT font = nullptr;
    HBRUSH back_brush = nullptr;
    int32_t transparent = 0;
    int32_t draggable = 0;
    int32_t dragging = 0, drag_moving = 0;
    GuiPoint drag_start = {0, 0};
    GuiRect drag_rect = {0, 0, 0, 0};
    int32_t key_events = 0;
    int32_t drop_events = 0;
    int32_t popup = 0;
    int32_t context_menu = 0;
    int32_t focus_events = 0;
    int32_t focused = 0;
    HICON icon = nullptr;
    int32_t picture_width = 0, picture_height = 0;
    uint64_t edit_columns = 0;
    int32_t pending_state = 0;
    int32_t full_screen = 0;
    int32_t topmost = 0;
    int64_t saved_style = 0;
    GuiRect saved_rect = {0, 0, 0, 0};
    int32_t set_width = 0, set_height = 0;
    int32_t widths_done = 0;
    uint64_t fixed_columns = 0;
    int32_t columns_pending = 0;
    int32_t batching = 0;
    int32_t was_visible = 0;
};

// What the portable half asks of the windowing system. The Win32 half fills it in
// gui_init; natively it stays empty (no windows) unless a test puts fakes in. Every
// entry may be null, and callers treat a null entry as "nothing to do".
struct GuiSystemOps {
    int (*window_visible)(HWND hwnd);
    void (*window_show)(HWND hwnd, int show);  // show without activating, or hide
    void (*window_destroy)(HWND hwnd);
    void (*window_set_font)(HWND hwnd, HFONT font);
    void (*window_to_bottom)(HWND hwnd);  // z-order only: no move, size or activation
    // FRAME group box, SPLITTER bar or SCROLLBOX window of a new group node, hidden.
    HWND (*group_window_new)(int layout_kind, HWND parent, const std::u16string& title, int node);
    // The tab control of a TABS object, hidden, one tab per item of the record.
    HWND (*tabs_window_new)(HWND parent, int handle, const GuiObject& tabs);
    int (*tabs_selected)(HWND tabs);
    void (*object_release)(GuiObject& record);  // timer, font, brush, icon of a record
    void (*layout_window)(int handle);          // the layout passes of one WINDOW
};

extern GuiSystemOps g_gui_ops;

extern GuiObject g_gui_objects[GUI_MAX_HANDLES + 1];
extern int g_gui_ready;
extern int g_gui_dpi;
extern int g_gui_line_height;
extern HFONT g_gui_font;
extern HFONT g_gui_fixed_font;
extern HWND g_msg_window;
extern int g_current_window;
extern int g_gui_quit;
extern int g_frame_mode;
extern uint8_t g_key_down[128];
extern uint8_t g_key_pressed[128];

// Error text of the last failed toolkit operation.
void gui_snprintf(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Writes the error text and returns -1, the usual failure result.
int gui_fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* gui_error_text();

// Points at 96 DPI to pixels at the screen DPI and back, rounded as MulDiv rounds.
int32_t gui_mul_div(int32_t value, int32_t numerator, int32_t denominator);
int32_t gui_scale(int32_t points);
int32_t gui_unscale(int32_t pixels);

GuiKind gui_kind_of(int handle);
int gui_handle_of_control_id(int id);  // 1..1024, or 0 for an id outside 1001..2024
void gui_object_free(GuiObject& record);
void gui_items_from_text(GuiObject& record, const char* text);
GuiObject* gui_item_list_object(int handle, const char* name);
int gui_count_visible();
int gui_main_window();
void gui_hide_child_windows(int handle);
void gui_clear_input_state();
std::string gui_default_title(const char* title);

// Key index 0..66 of a KEYDOWN/KEYPRESSED name, or -1.
int gui_key_index(const char* name);

// Wrappers over g_gui_ops that do nothing for a null window or a missing entry.
int gui_window_is_visible(HWND hwnd);
void gui_window_set_visible(HWND hwnd, int show);  // changes only what differs
void gui_window_destroy(HWND hwnd);
