// Geometry of the main window: the 96-dpi scale with MulDiv's rounding, the rectangles of
// every child from the settings, the splitter hit tests, the bottom strip's cells and the
// file tree's arrow icon. Pure arithmetic; the Win32 layer moves the windows.
#pragma once
#include <cstdint>

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool shown = false;
};

struct LayoutInput {
    int client_w = 0, client_h = 0;
    int status_h = 0;
    int toolbar_h = 0;  // 0 when the toolbar is off or the band does not exist
    bool panel = false, sidebar = true, procedures = true;
    int panel_height = 0;  // pixels, 0 = the default
    int procs_height = 0;  // pixels, 0 = two fifths
    int sidebar_width = 0; // pixels
    int pane = 0;          // 0 Problems, 1 Log, 2 Variables
    bool has_doc = false;
    int gutter_w = 0;
    int dpi = 96;
};

struct LayoutResult {
    Rect bottom_tabs, problems, log, variables;
    Rect path_label, file_tree, procs_label, procs_list;
    Rect tabs, gutter, editor;
    int panel_top = 0;
};

// Windows' MulDiv: a * b / c rounded half away from zero, -1 for c == 0 or overflow.
int ide_muldiv(int a, int b, int c);
// A 96-dpi size at the screen's dpi.
int ide_scale(int value, int dpi);

LayoutResult layout_compute(const LayoutInput& in);
// True when y lies on the splitter between the file tree and the procedures label.
bool layout_procs_splitter_hit(int y, int tree_bottom, int label_top, int dpi);

// The bottom strip's cells, x ranges in pixels for a strip of the given width.
enum BottomCell { CELL_PROBLEMS, CELL_LOG, CELL_VARIABLES, CELL_CLEAR, CELL_NONE };
struct CellRange { int left, right; };
CellRange bottom_cell_range(BottomCell cell, int strip_width, int dpi);
BottomCell bottom_cell_at(int x, int strip_width, int dpi);

// The "up" arrow of the file tree's image list: seven points on an n-pixel square.
struct Point { int x, y; };
void arrow_points(int n, Point out[7]);
