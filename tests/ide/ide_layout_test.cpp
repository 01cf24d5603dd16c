// Main window geometry: MulDiv rounding, panel and side sizes clamped, lists off, dpi.
#include "layout.h"
#include <gtest/gtest.h>

TEST(IdeLayout, muldiv_rounds_half_away_from_zero_like_windows)
{
    struct Case { int a, b, c, want; } cases[] = {
        {5, 144, 96, 8},      // 7.5 rounds up
        {1, 144, 96, 2},      // 1.5
        {-5, 144, 96, -8},    // and down for negatives
        {170, 144, 96, 255},
        {330, 96, 144, 220},
        {7, 1, 0, -1},        // division by zero
        {0x7fffffff, 2, 1, -1},  // overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(ide_muldiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

// Only sidebar_width goes through ide_scale. The client, status bar, toolbar and gutter sizes are
// plain pixels at every dpi, which is why the 144 dpi tests still expect a toolbar of 30. Heights
// and the pane stay at their LayoutInput defaults unless a test sets them.
static LayoutInput base_input(int dpi)
{
    LayoutInput in;
    in.client_w = 1000;
    in.client_h = 700;
    in.status_h = 20;
    in.toolbar_h = 30;
    in.panel = true;
    in.sidebar = in.procedures = true;
    in.sidebar_width = ide_scale(220, dpi);
    in.has_doc = true;
    in.gutter_w = 40;
    in.dpi = dpi;
    return in;
}

TEST(IdeLayout, bottom_panel_height_is_clamped_and_the_minimum_wins)
{
    // A height of 0 asks for the default, 170 scaled to the dpi. The upper limit applies first and
    // the lower one last: with client_h 200, H is 180 and the upper limit is 180 - 30 - 120 = 30,
    // below the minimum, so 60 is the result.
    struct Case { int client_h, panel_height, dpi, want_p; } cases[] = {
        {700, 0, 96, 170},      // default
        {700, 0, 144, 255},     // default scaled
        {700, 900, 96, 680 - 30 - 120},  // cut to H - T - S(120)
        {700, 10, 96, 60},      // raised to S(60)
        {200, 0, 96, 60},       // no room at all: the minimum still wins
        {700, 10, 144, 90},
    };
    for (const Case& c : cases) {
        LayoutInput in = base_input(c.dpi);
        in.client_h = c.client_h;
        in.panel_height = c.panel_height;
        LayoutResult r = layout_compute(in);
        int H = c.client_h - in.status_h;
        // The tab row sits at the top of the panel, the page below it takes the rest, and the
        // splitter lies just above. For the default at 96 dpi: tabs at 680 - 170 = 510, page at
        // 534 with height 146, panel_top at 505.
        EXPECT_EQ(r.bottom_tabs.y, H - c.want_p) << c.client_h << " " << c.panel_height;
        EXPECT_EQ(r.bottom_tabs.h, ide_scale(24, c.dpi));
        EXPECT_EQ(r.problems.y, H - c.want_p + ide_scale(24, c.dpi));
        EXPECT_EQ(r.problems.h, c.want_p - ide_scale(24, c.dpi));
        EXPECT_EQ(r.panel_top, H - c.want_p - ide_scale(5, c.dpi));
    }
}

TEST(IdeLayout, only_the_selected_pane_is_shown)
{
    // The pane index picks one page, 0 for problems, 1 for log and 2 for variables. The other two
    // must be hidden, since they share the same area.
    for (int pane = 0; pane < 3; pane++) {
        LayoutInput in = base_input(96);
        in.pane = pane;
        LayoutResult r = layout_compute(in);
        EXPECT_EQ(r.problems.shown, pane == 0);
        EXPECT_EQ(r.log.shown, pane == 1);
        EXPECT_EQ(r.variables.shown, pane == 2);
    }
    // Switching the panel off overrides the pane choice: the tab row goes too, and the editor
    // takes over the freed height.
    LayoutInput in = base_input(96);
    in.panel = false;
    LayoutResult r = layout_compute(in);
    EXPECT_FALSE(r.bottom_tabs.shown || r.problems.shown || r.log.shown || r.variables.shown);
    EXPECT_EQ(r.editor.y + r.editor.h, 680);  // the editor reaches the status bar
}

TEST(IdeLayout, procedure_list_height_is_kept_between_limits)
{
    // Panel off: A = 680, T = 30, D = 650, L = 22, E = 650 - 44 - 5 = 601.
    struct Case { int procs_height, want_c; } cases[] = {
        {0, 2 * 601 / 5},
        {10, 40},
        {1000, 601 - 40},
        {300, 300},
    };
    for (const Case& c : cases) {
        LayoutInput in = base_input(96);
        in.panel = false;
        in.procs_height = c.procs_height;
        LayoutResult r = layout_compute(in);
        EXPECT_EQ(r.procs_list.h, c.want_c) << c.procs_height;
        EXPECT_EQ(r.procs_list.y, 680 - c.want_c);
        EXPECT_EQ(r.file_tree.y, 30 + 22);
        EXPECT_EQ(r.file_tree.h, 601 - c.want_c);
        // The label is drawn two pixels below the top of its 22-pixel band. With the default 240
        // the band starts at 680 - 240 - 22 = 418 and the label at 420. The tree ends at 52 + 361
        // = 413, which leaves 5 for the splitter.
        EXPECT_EQ(r.procs_label.y, 680 + 2 - c.want_c - 22);
        // The splitter between tree and label is five pixels.
        EXPECT_EQ(r.procs_label.y - 2 - (r.file_tree.y + r.file_tree.h), 5);
    }
}

TEST(IdeLayout, side_lists_one_or_none)
{
    LayoutInput in = base_input(96);
    in.panel = false;
    in.procedures = false;
    LayoutResult r = layout_compute(in);
    EXPECT_TRUE(r.file_tree.shown && r.path_label.shown);
    EXPECT_FALSE(r.procs_list.shown || r.procs_label.shown);
    // A list on its own gets the whole side column less one label row, with no splitter taken off.
    EXPECT_EQ(r.file_tree.h, 650 - 22);
    EXPECT_EQ(r.tabs.x, 225);

    // The same input is reused with the two lists swapped. The lone procedure list starts at 52,
    // just where the file tree did.
    in.procedures = true;
    in.sidebar = false;
    r = layout_compute(in);
    EXPECT_FALSE(r.file_tree.shown || r.path_label.shown);
    EXPECT_EQ(r.procs_list.h, 650 - 22);
    EXPECT_EQ(r.procs_list.y, 680 - (650 - 22));

    // With both lists off the side column takes no width, although sidebar_width still holds 220,
    // so the gutter starts at 0 and the editor gets 1000 - 40.
    in.procedures = false;
    r = layout_compute(in);
    EXPECT_FALSE(r.file_tree.shown || r.procs_list.shown);
    EXPECT_EQ(r.tabs.x, 0);
    EXPECT_EQ(r.gutter.x, 0);
    EXPECT_EQ(r.editor.x, 40);
    EXPECT_EQ(r.editor.w, 960);
}

TEST(IdeLayout, tab_strip_gutter_and_editor_at_144_dpi)
{
    LayoutInput in = base_input(144);
    in.panel = false;
    LayoutResult r = layout_compute(in);
    // The 330 comes in already scaled from base_input, while the splitter is scaled during layout.
    // Rounding 7.5 down would put everything right of it one pixel off.
    int X = 330 + 8;  // S(220) + S(5), the 7.5 rounded up
    EXPECT_EQ(r.tabs.x, X);
    EXPECT_EQ(r.tabs.y, 30);
    EXPECT_EQ(r.tabs.h, 42);
    EXPECT_EQ(r.gutter.x, X);
    EXPECT_EQ(r.gutter.y, 30 + 42);
    EXPECT_EQ(r.gutter.h, 650 - 42);
    EXPECT_EQ(r.editor.x, X + 40);
    EXPECT_EQ(r.editor.w, 1000 - X - 40);

    // A gutter of width zero is hidden, and the editor moves left to fill its place.
    in.gutter_w = 0;
    r = layout_compute(in);
    EXPECT_FALSE(r.gutter.shown);
    EXPECT_EQ(r.editor.x, X);
}

TEST(IdeLayout, splitter_and_strip_hit_tests)
{
    // The hit zone reaches past the two edges passed in: for 100 and 105 it runs from 99 to 106,
    // both included.
    EXPECT_TRUE(layout_procs_splitter_hit(99, 100, 105, 96));
    EXPECT_TRUE(layout_procs_splitter_hit(106, 100, 105, 96));
    EXPECT_FALSE(layout_procs_splitter_hit(98, 100, 105, 96));
    EXPECT_FALSE(layout_procs_splitter_hit(107, 100, 105, 96));

    // Pairs of neighbouring x values pin the borders: 123 is still Problems and 124 is already
    // Log. Both outer margins belong to no cell, as 3 and 796 show. At 144 dpi the border at 124
    // moves to 186, between the 185 and 190 tried here.
    struct Case { int x, width, dpi; BottomCell want; } cases[] = {
        {3, 800, 96, CELL_NONE},       {4, 800, 96, CELL_PROBLEMS},
        {123, 800, 96, CELL_PROBLEMS}, {124, 800, 96, CELL_LOG},
        {224, 800, 96, CELL_VARIABLES}, {323, 800, 96, CELL_VARIABLES},
        {400, 800, 96, CELL_NONE},     {710, 800, 96, CELL_CLEAR},
        {796, 800, 96, CELL_NONE},     {185, 800, 144, CELL_PROBLEMS}, {190, 800, 144, CELL_LOG},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bottom_cell_at(c.x, c.width, c.dpi), c.want) << c.x << " at " << c.dpi;
}

TEST(IdeLayout, arrow_icon_points)
{
    Point p[7];
    arrow_points(24, p);
    // The outline starts at the tip and runs clockwise round an upward arrow, mirrored about x =
    // 12. Points are compared by index because a polygon drawn from them depends on their order.
    Point want[7] = {{12, 3}, {21, 12}, {15, 12}, {15, 21}, {9, 21}, {9, 12}, {3, 12}};
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(p[i].x, want[i].x) << i;
        EXPECT_EQ(p[i].y, want[i].y) << i;
    }
}
