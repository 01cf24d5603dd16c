// The layout tree of every WINDOW: a fixed table of nodes (the window's root, the groups
// ROW, FRAME, GRID, TABS with PAGEs, SCROLLBOX, SPLITTER, TOOLBAR, and one leaf per
// control) and the stack of groups open while a program builds its window. Portable:
// group windows are made and shown through g_gui_ops.
#pragma once
#include <cstdint>
#include <string>

#include "gui/gui_object.h"

enum LayoutKind : int32_t {
    LAYOUT_FREE = 0,
    LAYOUT_LEAF = 1,
    LAYOUT_WINDOW = 2,
    LAYOUT_ROW = 3,
    LAYOUT_FRAME = 4,
    LAYOUT_GRID = 5,
    LAYOUT_TABS = 6,
    LAYOUT_PAGE = 7,
    LAYOUT_SCROLLBOX = 8,
    LAYOUT_SPLITTER = 9,
};

enum GroupKind : int32_t {
    GROUP_ROW = 0,
    GROUP_FRAME = 1,
    GROUP_GRID = 2,
    GROUP_TABS = 3,
    GROUP_PAGE = 4,
    GROUP_SCROLLBOX = 5,
    GROUP_SPLITTER = 6,
    GROUP_TOOLBAR = 7,
};

enum {
    LAYOUT_NODE_TABLE = 2112,  // nodes 1..2111; record 0 is never used
    LAYOUT_GROUP_DEPTH = 32,
};

struct LayoutNode {
    int32_t kind = 0;
    int32_t handle = 0;
    int32_t window = 0;
    int32_t param = 0;
    int32_t parent = 0;
    int32_t first_child = 0;
    int32_t last_child = 0;
    int32_t next = 0;
    int32_t is_root = 0;
    HWND own_hwnd = nullptr;
    std::u16string title;
    int32_t min_width = 0, min_height = 0;
    GuiRect rect = {0, 0, 0, 0};
    int32_t content_width = 0, content_height = 0;
    int32_t position = 0;
    int32_t toolbar = 0;
};

struct GroupEntry {
    int32_t node;
    int32_t kind;
};

extern LayoutNode g_layout_nodes[LAYOUT_NODE_TABLE];
extern GroupEntry g_group_stack[LAYOUT_GROUP_DEPTH];
extern int g_group_stack_top;
extern int g_open_tabs;
extern int g_tabs_pages;

// Node table (failures: -1 with the GUI error text).
int gui_layout_node_alloc(int kind, int window);
void gui_layout_unlink(int node);
void gui_layout_free(int node);
int gui_splitter_check(int node);
// A new WINDOW's tree: the stack holds only its root.
void gui_group_stack_reset(int root_node);

// Group statements and functions.
int gui_group_open(int kind, const char* title, int param);
int gui_tabs_open(const char* titles);
int gui_page_open();
int gui_group_end(int kind);
const char* gui_group_name(int kind);

// The last step of every control constructor; hwnd may be null.
int gui_control_attach(int handle, int kind, HWND hwnd);

// Where new control windows go: the innermost open SCROLLBOX, else the current WINDOW.
HWND gui_current_parent_hwnd();
void gui_layout_to_bottom(int node);
void gui_layout_show(int node, int show);
int gui_layout_node_stretches(int node);
// A leaf or TABS node whose object is hidden takes no part in measuring and placing.
int gui_layout_node_present(int node);

// Spacing in pixels at the screen DPI.
void gui_frame_insets(int& left, int& top, int& right, int& bottom);
void gui_layout_spacing(int node, int& padding, int& gap);
