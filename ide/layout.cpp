// Geometry of the main window (see layout.h). Every size here is a 96-dpi value run through
// ide_scale, and the order of the clamps is the behaviour: the lower bound wins.
#include "layout.h"

// Divides the client area among the child windows by arithmetic alone. layout_compute cuts off the
// bottom panel first, splits the side panel within the height that is left, and gives the tabs,
// gutter and editor what remains to the right, so each step needs the result of the one before.
// Sizes pass through ide_muldiv, which adds half the divisor before dividing: 5 at 120 dpi is 600
// / 96 = 6.25, giving 6. A part that is switched off stays in the result with its shown flag
// false.
int ide_muldiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    int64_t product = (int64_t)a * b;
    bool negative = (product < 0) != (c < 0);
    // Working on magnitudes lets one addition round both signs away from zero: 3 / -2 becomes (3 +
    // 1) / 2 = 2, then -2.
    uint64_t num = product < 0 ? (uint64_t)(-product) : (uint64_t)product;
    uint64_t den = c < 0 ? (uint64_t)(-(int64_t)c) : (uint64_t)c;
    uint64_t q = (num + den / 2) / den;
    if (q > 0x7fffffffu)
        return -1;
    return negative ? -(int)q : (int)q;
}

int ide_scale(int value, int dpi)
{
    return ide_muldiv(value, dpi, 96);
}

static Rect make_rect(int x, int y, int w, int h, bool shown)
{
    Rect r;
    r.x = x;
    r.y = y;
    r.w = w;
    r.h = h;
    r.shown = shown;
    return r;
}

// Bottom panel; returns A, the height left above it.
static int layout_bottom(const LayoutInput& in, int W, int H, int T, LayoutResult& out)
{
    int dpi = in.dpi;
    if (!in.panel)
        return H;
    int R = ide_scale(24, dpi);
    int P = in.panel_height ? in.panel_height : ide_scale(170, dpi);
    // At least 120 scaled pixels stay free above the panel, unless the minimum of 60 below
    // overrides that. With H = 700, T = 30 and the default height at 96 dpi, P is 170, the strip
    // starts at 530 and 525 is returned.
    if (P > H - T - ide_scale(120, dpi))
        P = H - T - ide_scale(120, dpi);
    if (P < ide_scale(60, dpi))
        P = ide_scale(60, dpi);
    out.bottom_tabs = make_rect(0, H - P, W, R, true);
    Rect pane = make_rect(0, H - P + R, W, P - R, false);
    // The three panes share one rectangle, and in.pane decides which of them is shown.
    out.problems = out.log = out.variables = pane;
    out.problems.shown = in.pane == 0;
    out.log.shown = in.pane == 1;
    out.variables.shown = in.pane == 2;
    out.panel_top = H - P - ide_scale(5, dpi);
    return H - P - ide_scale(5, dpi);
}

// Side panel; returns X, the left edge of the tab strip and editor.
static int layout_side(const LayoutInput& in, int A, int T, LayoutResult& out)
{
    int dpi = in.dpi;
    if (!in.sidebar && !in.procedures)
        return 0;
    int L = ide_scale(22, dpi);
    int D = A - T;
    int tree_h = 0, C = 0;
    if (in.sidebar && in.procedures) {
        // E is what the tree and the list share after two labels and the splitter. With D = 495 at
        // 96 dpi, E = 495 - 44 - 5 = 446, so C = 178 and the tree gets 268.
        int E = D - 2 * L - ide_scale(5, dpi);
        C = in.procs_height ? in.procs_height : (2 * E) / 5;
        if (C > E - ide_scale(40, dpi))
            C = E - ide_scale(40, dpi);
        if (C < ide_scale(40, dpi))
            C = ide_scale(40, dpi);
        tree_h = E - C;
    } else if (in.sidebar) {
        tree_h = D - L;
    } else {
        C = D - L;
    }
    int sw = in.sidebar_width;
    out.path_label = make_rect(ide_scale(2, dpi), T + ide_scale(2, dpi), sw - ide_scale(4, dpi),
                               L - ide_scale(4, dpi), in.sidebar);
    out.file_tree = make_rect(0, T + L, sw, tree_h, in.sidebar);
    out.procs_label = make_rect(ide_scale(2, dpi), A + ide_scale(2, dpi) - C - L,
                                sw - ide_scale(4, dpi), L - ide_scale(4, dpi), in.procedures);
    out.procs_list = make_rect(0, A - C, sw, C, in.procedures);
    return sw + ide_scale(5, dpi);
}

LayoutResult layout_compute(const LayoutInput& in)
{
    LayoutResult out;
    int W = in.client_w;
    int H = in.client_h - in.status_h;
    int T = in.toolbar_h;
    int A = layout_bottom(in, W, H, T, out);
    int X = layout_side(in, A, T, out);
    int D = A - T;
    int tab_h = ide_scale(28, in.dpi);
    out.tabs = make_rect(X, T, W - X, tab_h, true);
    if (in.has_doc) {
        int G = in.gutter_w;
        // A zero gutter width hides the gutter and lets the editor start at X.
        out.gutter = make_rect(X, T + tab_h, G, D - tab_h, G > 0);
        out.editor = make_rect(X + G, T + tab_h, W - X - G, D - tab_h, true);
    }
    return out;
}

bool layout_procs_splitter_hit(int y, int tree_bottom, int label_top, int dpi)
{
    // One scaled pixel of tolerance on both sides: a tree bottom of 320 and a label top of 327
    // accept 319 to 328 at 96 dpi.
    return tree_bottom - ide_scale(1, dpi) <= y && y <= label_top + ide_scale(1, dpi);
}

CellRange bottom_cell_range(BottomCell cell, int strip_width, int dpi)
{
    switch (cell) {
    case CELL_PROBLEMS: return {ide_scale(4, dpi), ide_scale(124, dpi)};
    case CELL_LOG: return {ide_scale(124, dpi), ide_scale(224, dpi)};
    case CELL_VARIABLES: return {ide_scale(224, dpi), ide_scale(324, dpi)};
    case CELL_CLEAR: return {strip_width - ide_scale(90, dpi), strip_width - ide_scale(4, dpi)};
    default: return {0, 0};
    }
}

BottomCell bottom_cell_at(int x, int strip_width, int dpi)
{
    // The Clear cell is tested first: on a narrow strip it lies over the others.
    static const BottomCell order[] = {CELL_CLEAR, CELL_PROBLEMS, CELL_LOG, CELL_VARIABLES};
    for (BottomCell cell : order) {
        CellRange r = bottom_cell_range(cell, strip_width, dpi);
        // The right edge is excluded, so at 96 dpi x = 124 belongs to the Log cell and not to
        // Problems as well.
        if (x >= r.left && x < r.right)
            return cell;
    }
    return CELL_NONE;
}

void arrow_points(int n, Point out[7])
{
    // Clockwise from the tip; for n = 16 the tip is (8, 2), the head reaches from x = 2 to 14 at y
    // = 8, and the shaft runs from x = 6 to 10 down to y = 14.
    out[0] = {n / 2, n / 8};
    out[1] = {n - n / 8, n / 2};
    out[2] = {5 * n / 8, n / 2};
    out[3] = {5 * n / 8, n - n / 8};
    out[4] = {3 * n / 8, n - n / 8};
    out[5] = {3 * n / 8, n / 2};
    out[6] = {n / 8, n / 2};
}
