// The layout tree on a fake windowing system: statement sequences with the message of
// their last statement and the tree they leave, nesting limits, the TABS page that alone
// shows, hidden controls keeping their place, stretching and releasing subtrees.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gui/layout.h"
#include "gui_fake_system.h"

namespace {

// The table is read in both directions: run_step looks up the kind for a word, and node_name looks
// up the word for a kind. A control kind without an entry here, such as GUI_RADIO, cannot be named
// in a step and prints as "?" in a tree.
struct KindWord {
    const char* word;
    int kind;
};
const KindWord k_controls[] = {{"LABEL", GUI_LABEL},     {"BUTTON", GUI_BUTTON},
                               {"LISTBOX", GUI_LISTBOX}, {"EDITBOX", GUI_EDITBOX},
                               {"TABLE", GUI_TABLE},     {"TEXTBOX", GUI_TEXTBOX}};

// One statement: "WINDOW", "BAR" (a bar window), a control word, "ROW", "FRAME:title",
// "GRID:n", "SCROLLBOX:h", "SPLITTER:v", "TOOLBAR", "TABS:titles", "PAGE", "END <group>".
int run_step(const std::string& step) {
    // Each branch folds its result to 0 for success and -1 for failure, because the window,
    // control and TABS calls give back a handle while the group calls already return 0 or -1. A
    // step such as "GRID:2" splits at its first colon into word "GRID" and arg "2"; without a
    // colon arg stays empty.
    std::string word = step, arg;
    size_t colon = step.find(':');
    if (colon != std::string::npos) {
        word = step.substr(0, colon);
        arg = step.substr(colon + 1);
    }
    if (word == "WINDOW") return gui_fake_window(0) > 0 ? 0 : -1;
    if (word == "BAR") return gui_fake_window(GUI_WINDOW_BAR) > 0 ? 0 : -1;
    for (const KindWord& c : k_controls)
        if (word == c.word) return gui_fake_control(c.kind) < 0 ? -1 : 0;
    if (word == "ROW") return gui_group_open(GROUP_ROW, nullptr, 0);
    if (word == "FRAME") return gui_group_open(GROUP_FRAME, arg.c_str(), 0);
    // GRID must carry its number, since std::stoi throws on an empty string; SCROLLBOX and
    // SPLITTER may leave theirs out and then pass 0.
    if (word == "GRID") return gui_group_open(GROUP_GRID, nullptr, std::stoi(arg));
    if (word == "SCROLLBOX")
        return gui_group_open(GROUP_SCROLLBOX, nullptr, arg.empty() ? 0 : std::stoi(arg));
    if (word == "SPLITTER")
        return gui_group_open(GROUP_SPLITTER, nullptr, arg.empty() ? 0 : std::stoi(arg));
    if (word == "TOOLBAR") return gui_group_open(GROUP_TOOLBAR, nullptr, 0);
    if (word == "TABS") return gui_tabs_open(arg.c_str()) < 0 ? -1 : 0;
    if (word == "PAGE") return gui_page_open();
    // "END " is four characters, so substr(4) leaves the bare group name. The name is matched
    // against gui_group_name for each value from GROUP_ROW to GROUP_TOOLBAR, so a new group
    // constant has to lie in that range to be closed from a step.
    if (word.rfind("END ", 0) == 0) {
        std::string name = word.substr(4);
        for (int k = GROUP_ROW; k <= GROUP_TOOLBAR; ++k)
            if (name == gui_group_name(k)) return gui_group_end(k);
    }
    // The failure is recorded as well as returned. With -1 alone, a misspelt last step could pass
    // for a refusal that the test expects.
    ADD_FAILURE() << "unknown step " << step;
    return -1;
}

std::string node_name(const LayoutNode& n) {
    switch (n.kind) {
        case LAYOUT_LEAF:
            // A leaf does not hold the control's kind itself; its handle leads to the object that
            // does.
            for (const KindWord& c : k_controls)
                if (g_gui_objects[n.handle].kind == c.kind) return c.word;
            return "?";
        case LAYOUT_WINDOW: return "WINDOW";
        // One node kind serves three roles, told apart by flags. The root test comes first, so the
        // root of a bar window prints as BAR and only rows below a root can print as TOOLBAR or
        // ROW.
        case LAYOUT_ROW: return n.is_root ? "BAR" : n.toolbar ? "TOOLBAR" : "ROW";
        case LAYOUT_FRAME: return "FRAME";
        // The column count is part of the name, so the expected trees also check it: GRID:0 has to
        // come out as GRID1.
        case LAYOUT_GRID: return "GRID" + std::to_string(n.param);
        case LAYOUT_TABS: return "TABS";
        case LAYOUT_PAGE: return "PAGE";
        case LAYOUT_SCROLLBOX: return "SCROLLBOX";
        case LAYOUT_SPLITTER: return "SPLITTER";
        default: return "FREE";
    }
}

// "WINDOW[ROW[LABEL,BUTTON],FRAME[EDITBOX]]", checking every link on the way.
std::string tree_text(int node) {
    // Index 0 stands for no node, which is why the child and sibling links can be followed until
    // they reach 0.
    const LayoutNode& n = g_layout_nodes[node];
    std::string out = node_name(n);
    // A node without children prints no brackets, so "WINDOW[TABS]" means a TABS that has no PAGE
    // yet.
    if (!n.first_child) return out;
    out += '[';
    int last = 0;
    for (int c = n.first_child; c; c = g_layout_nodes[c].next) {
        EXPECT_EQ(g_layout_nodes[c].parent, node);
        if (last) out += ',';
        out += tree_text(c);
        last = c;
    }
    EXPECT_EQ(n.last_child, last);
    return out + ']';
}

std::string current_tree() {
    // With no current window there is no root to start from, and the text is empty.
    return g_current_window ? tree_text(g_gui_objects[g_current_window].layout_node) : "";
}

// Only the last step of a case may fail; the steps before it are setup and must succeed. The list
// needs at least one step, because the test takes the last one with back().
struct SequenceCase {
    const char* name;
    std::vector<std::string> steps;
    const char* error;  // message of the last step, "" when every step succeeds
    const char* tree;   // tree of the current window afterwards, null to skip
};

// Some rules behind the expected messages: empty pieces between bars are not titles, so "One||Two"
// asks for two pages. A PAGE has no END of its own, so a wrong END inside a page names TABS as the
// group to close. A refused control or group leaves the tree as it was: the third LABEL in a
// SPLITTER still gives SPLITTER[LABEL,LABEL]. Opening a second WINDOW drops the open groups of the
// first, so END ROW then finds no ROW.
const SequenceCase k_sequences[] = {
    {"end_row_right_after_window", {"WINDOW", "END ROW"}, "END ROW without ROW", "WINDOW"},
    {"group_before_any_window", {"ROW"}, "No window - create one with WINDOW first", nullptr},
    {"control_before_any_window", {"LABEL"}, "No window - create one with WINDOW first", nullptr},
    {"end_before_any_window", {"END FRAME"}, "No window - create one with WINDOW first", nullptr},
    {"control_straight_after_tabs",
     {"WINDOW", "TABS:One|Two", "LABEL"},
     "After TABS start each page with PAGE",
     "WINDOW[TABS]"},
    {"group_straight_after_tabs",
     {"WINDOW", "TABS:One|Two", "ROW"},
     "After TABS start each page with PAGE",
     "WINDOW[TABS]"},
    {"too_few_pages",
     {"WINDOW", "TABS:One|Two", "PAGE", "END TABS"},
     "TABS has 2 page titles, but 1 PAGEs",
     nullptr},
    {"empty_piece_is_no_title",
     {"WINDOW", "TABS:One||Two", "PAGE", "END TABS"},
     "TABS has 2 page titles, but 1 PAGEs",
     nullptr},
    {"third_page_for_two_titles",
     {"WINDOW", "TABS:One|Two", "PAGE", "PAGE", "PAGE"},
     "TABS: more PAGEs than page titles",
     "WINDOW[TABS[PAGE,PAGE]]"},
    {"tabs_without_titles",
     {"WINDOW", "TABS:|"},
     "TABS needs page titles, e.g. TABS(\"One|Two\")",
     "WINDOW"},
    {"tabs_in_a_page", {"WINDOW", "TABS:A|B", "PAGE", "TABS:C"}, "TABS cannot be nested", nullptr},
    {"tabs_deeper_in_a_page",
     {"WINDOW", "TABS:A", "PAGE", "ROW", "TABS:C"},
     "TABS cannot be nested",
     nullptr},
    {"page_without_tabs", {"WINDOW", "PAGE"}, "PAGE without TABS", nullptr},
    {"page_inside_a_row_of_a_page",
     {"WINDOW", "TABS:A|B", "PAGE", "ROW", "PAGE"},
     "PAGE found, but the open group is ROW - expected END ROW",
     nullptr},
    {"end_tabs_without_tabs", {"WINDOW", "ROW", "END TABS"}, "END TABS without TABS", nullptr},
    {"end_tabs_inside_a_row",
     {"WINDOW", "TABS:A", "PAGE", "FRAME:x", "END TABS"},
     "END TABS found, but the open group is FRAME - expected END FRAME",
     nullptr},
    {"end_grid_in_a_frame",
     {"WINDOW", "FRAME:x", "END GRID"},
     "END GRID found, but the open group is FRAME - expected END FRAME",
     nullptr},
    {"end_row_in_a_page_names_tabs",
     {"WINDOW", "TABS:A", "PAGE", "END ROW"},
     "END ROW found, but the open group is TABS - expected END TABS",
     nullptr},
    {"end_row_on_a_toolbar",
     {"WINDOW", "TOOLBAR", "END ROW"},
     "END ROW found, but the open group is TOOLBAR - expected END TOOLBAR",
     nullptr},
    {"third_control_in_a_splitter",
     {"WINDOW", "SPLITTER", "LABEL", "LABEL", "LABEL"},
     "SPLITTER has two parts - put more controls into a ROW, FRAME, GRID or SCROLLBOX",
     "WINDOW[SPLITTER[LABEL,LABEL]]"},
    {"third_group_in_a_splitter",
     {"WINDOW", "SPLITTER", "ROW", "END ROW", "LABEL", "FRAME:x"},
     "SPLITTER has two parts - put more controls into a ROW, FRAME, GRID or SCROLLBOX",
     "WINDOW[SPLITTER[ROW,LABEL]]"},
    {"tabs_as_third_part",
     {"WINDOW", "SPLITTER", "LABEL", "LABEL", "TABS:A"},
     "SPLITTER has two parts - put more controls into a ROW, FRAME, GRID or SCROLLBOX",
     nullptr},
    {"end_splitter_after_one_part",
     {"WINDOW", "SPLITTER", "LABEL", "END SPLITTER"},
     "SPLITTER needs two parts (two controls, or groups such as ROW or FRAME) before END SPLITTER",
     "WINDOW[SPLITTER[LABEL]]"},
    {"new_window_drops_open_groups",
     {"WINDOW", "ROW", "WINDOW", "END ROW"},
     "END ROW without ROW",
     "WINDOW"},
    {"grid_columns_at_least_one", {"WINDOW", "GRID:0", "LABEL"}, "", "WINDOW[GRID1[LABEL]]"},
    {"bar_window_root_is_a_row", {"BAR", "LABEL", "BUTTON"}, "", "BAR[LABEL,BUTTON]"},
    {"a_whole_window",
     {"WINDOW",  "ROW",         "LABEL",        "BUTTON",   "END ROW",      "FRAME:Box",
      "EDITBOX", "END FRAME",   "TABS:A|B",     "PAGE",     "LISTBOX",      "PAGE",
      "GRID:2",  "LABEL",       "TEXTBOX",      "END GRID", "END TABS",     "TOOLBAR",
      "BUTTON",  "END TOOLBAR", "SCROLLBOX:50", "TABLE",    "END SCROLLBOX"},
     "",
     "WINDOW[ROW[LABEL,BUTTON],FRAME[EDITBOX],TABS[PAGE[LISTBOX],PAGE[GRID2[LABEL,TEXTBOX]]],"
     "TOOLBAR[BUTTON],SCROLLBOX[TABLE]]"},
};

class LayoutSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(LayoutSequence, last_statement_gives_its_message_and_leaves_the_tree) {
    const SequenceCase& c = GetParam();
    // The layout state is global and outlives a test, so it is reset first; the cases that expect
    // "No window" depend on it.
    gui_fake_reset();
    // The assertion ends the test at the first setup step that fails, so the last step is not
    // judged on a tree that was never built. Writing i + 1 < size keeps the unsigned arithmetic
    // from wrapping.
    for (size_t i = 0; i + 1 < c.steps.size(); ++i)
        ASSERT_EQ(run_step(c.steps[i]), 0) << c.steps[i] << ": " << gui_error_text();
    int r = run_step(c.steps.back());
    // The message is compared in full, not as a fragment, so a change of wording in the layout
    // code has to be repeated in the table.
    if (*c.error) {
        EXPECT_EQ(r, -1);
        EXPECT_STREQ(gui_error_text(), c.error);
    } else {
        EXPECT_EQ(r, 0) << gui_error_text();
    }
    if (c.tree) {
        EXPECT_EQ(current_tree(), c.tree);
    }
}

// The case name becomes part of the test name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Statements, LayoutSequence, ::testing::ValuesIn(k_sequences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutSplitter, refused_end_keeps_the_splitter_open) {
    gui_fake_reset();
    for (const char* step : {"WINDOW", "SPLITTER", "LABEL"}) ASSERT_EQ(run_step(step), 0);
    // After the refusal the SPLITTER still has one part and is still the open group. The BUTTON
    // therefore becomes its second part, the next END SPLITTER succeeds, and the last LABEL lands
    // beside the splitter in the window.
    EXPECT_EQ(run_step("END SPLITTER"), -1);
    for (const char* step : {"BUTTON", "END SPLITTER", "LABEL"})
        ASSERT_EQ(run_step(step), 0) << step;
    EXPECT_EQ(current_tree(), "WINDOW[SPLITTER[LABEL,BUTTON],LABEL]");
}

TEST(LayoutDepth, thirty_one_groups_inside_the_root_and_not_one_more) {
    gui_fake_reset();
    gui_fake_window();
    // The root occupies one stack entry, so 31 rows bring the stack to 32, which is full. The
    // refused FRAME must leave the top at 32.
    for (int i = 0; i < 31; ++i) ASSERT_EQ(gui_group_open(GROUP_ROW, nullptr, 0), 0) << i;
    EXPECT_EQ(gui_group_open(GROUP_FRAME, "x", 0), -1);
    EXPECT_STREQ(gui_error_text(), "ROW / FRAME / GRID nested too deeply");
    EXPECT_EQ(g_group_stack_top, 32);
}

TEST(LayoutDepth, tabs_needs_a_level_for_its_page) {
    // TABS takes one stack entry and its PAGE another. With 29 rows the stack holds 30 entries
    // with the root, and TABS and PAGE fill it to 32. With 30 rows TABS alone would still fit as
    // entry 32, but no PAGE could follow, so the refusal has to come when TABS is opened.
    for (int rows : {29, 30}) {
        gui_fake_reset();
        gui_fake_window();
        for (int i = 0; i < rows; ++i) ASSERT_EQ(gui_group_open(GROUP_ROW, nullptr, 0), 0);
        int h = gui_tabs_open("A");
        if (rows == 29) {
            ASSERT_GT(h, 0);
            EXPECT_EQ(gui_page_open(), 0);
            EXPECT_EQ(g_group_stack_top, 32);
        } else {
            EXPECT_EQ(h, -1);
            EXPECT_STREQ(gui_error_text(), "ROW / FRAME / GRID nested too deeply");
        }
    }
}

TEST(LayoutAttach, refused_control_loses_its_window_and_stays_free) {
    gui_fake_reset();
    gui_fake_window();
    ASSERT_GT(gui_tabs_open("One|Two"), 0);
    // A control right after TABS is refused, but its window exists by then, and made receives it
    // even though the call fails. The window must be destroyed exactly once.
    HWND made = nullptr;
    EXPECT_EQ(gui_fake_control(GUI_LABEL, &made), -1);
    EXPECT_EQ(gui_fake()[made].destroyed, 1);
    // The window has handle 1 and TABS has 2, so the refused label would have been 3.
    EXPECT_EQ(g_gui_objects[3].kind, GUI_FREE);
}

TEST(LayoutAttach, fields_font_and_container_of_a_control) {
    FakeSystem& fake = gui_fake_reset();
    int w = gui_fake_window();
    HWND label_window = nullptr, edit_window = nullptr, inner = nullptr;
    int label = gui_fake_control(GUI_LABEL, &label_window);
    int edit = gui_fake_control(GUI_EDITBOX, &edit_window);
    ASSERT_EQ(gui_group_open(GROUP_SCROLLBOX, nullptr, 0), 0);
    // Entry 0 of the group stack is the window's root, so entry 1 is the first group opened in it.
    // The tests below read node numbers the same way, while the group is still open.
    HWND scroll = g_layout_nodes[g_group_stack[1].node].own_hwnd;
    ASSERT_EQ(gui_group_open(GROUP_ROW, nullptr, 0), 0);
    // The BUTTON sits in a ROW inside the SCROLLBOX. The lookup has to go past the ROW and find
    // the scroll window further out.
    int nested = gui_fake_control(GUI_BUTTON, &inner);
    const GuiObject& l = g_gui_objects[label];
    EXPECT_EQ(l.kind, GUI_LABEL);
    EXPECT_EQ(l.owner, w);
    EXPECT_EQ(l.enabled, 1);
    EXPECT_EQ(l.hwnd, label_window);
    // The link between object and node runs both ways: layout_node leads to the leaf, and the
    // leaf's handle leads back.
    EXPECT_EQ(g_layout_nodes[l.layout_node].handle, label);
    EXPECT_EQ(l.container_hwnd, g_gui_objects[w].hwnd);
    EXPECT_EQ(fake[label_window].font, g_gui_font);
    // The default font depends on the kind: an EDITBOX gets the fixed-width one, a LABEL the
    // general one.
    EXPECT_EQ(fake[edit_window].font, g_gui_fixed_font);
    // Inside a SCROLLBOX, however deep, controls live in the scroll window.
    EXPECT_EQ(g_gui_objects[nested].container_hwnd, scroll);
    EXPECT_EQ(fake[inner].parent, scroll);
    EXPECT_EQ(fake[scroll].parent, g_gui_objects[w].hwnd);
    (void)edit;
}

TEST(LayoutAttach, own_font_wins_over_the_shared_ones) {
    FakeSystem& fake = gui_fake_reset();
    gui_fake_window();
    // The test only compares this value, so it does not have to name a real font.
    HFONT own = reinterpret_cast<HFONT>(uintptr_t(0xF7));
    // Handle 2 is the first one free after the window. The object is filled in by hand before the
    // attach, which must keep the font already set there instead of choosing one by kind.
    g_gui_objects[2] = GuiObject{};
    g_gui_objects[2].font = own;
    HWND hwnd = fake.make();
    ASSERT_EQ(gui_control_attach(2, GUI_EDITBOX, hwnd), 2);
    EXPECT_EQ(fake[hwnd].font, own);
}

TEST(LayoutGroups, windows_made_hidden_with_their_titles) {
    FakeSystem& fake = gui_fake_reset();
    int w = gui_fake_window();
    ASSERT_EQ(gui_group_open(GROUP_FRAME, "Zażółć", 0), 0);
    // The node number has to be read before the END, because closing the group takes its entry off
    // the stack. Entry 1 is then used again by the next group.
    int frame = g_group_stack[1].node;
    ASSERT_EQ(gui_group_end(GROUP_FRAME), 0);
    ASSERT_EQ(gui_group_open(GROUP_FRAME, nullptr, 0), 0);
    int untitled = g_group_stack[1].node;
    ASSERT_EQ(gui_group_end(GROUP_FRAME), 0);
    // The arguments are normalised when stored: the splitter's 7 becomes 1 and the scroll height
    // -5 becomes 0. The splitter's position starts at -1.
    ASSERT_EQ(gui_group_open(GROUP_SPLITTER, nullptr, 7), 0);
    int splitter = g_group_stack[1].node;
    // END SPLITTER refuses fewer than two parts, so the two labels are there only to let the group
    // close.
    ASSERT_EQ(gui_fake_control(GUI_LABEL) > 0 && gui_fake_control(GUI_LABEL) > 0, true);
    ASSERT_EQ(gui_group_end(GROUP_SPLITTER), 0);
    ASSERT_EQ(gui_group_open(GROUP_SCROLLBOX, nullptr, -5), 0);
    int scroll = g_group_stack[1].node;
    for (int node : {frame, untitled, splitter, scroll}) {
        const LayoutNode& n = g_layout_nodes[node];
        ASSERT_NE(n.own_hwnd, nullptr);
        // Creating a group does not show it while its window is hidden; that is left to
        // gui_layout_show.
        EXPECT_EQ(fake[n.own_hwnd].visible, 0);
        EXPECT_EQ(fake[n.own_hwnd].group_kind, n.kind);
        EXPECT_EQ(fake[n.own_hwnd].parent, g_gui_objects[w].hwnd);
    }
    // The title arrives as UTF-8 and is kept as UTF-16. A null title is stored as an empty one, as
    // the untitled FRAME shows.
    EXPECT_EQ(g_layout_nodes[frame].title, u"Zażółć");
    EXPECT_EQ(fake[g_layout_nodes[frame].own_hwnd].font, g_gui_font);
    EXPECT_TRUE(g_layout_nodes[untitled].title.empty());
    EXPECT_EQ(g_layout_nodes[splitter].param, 1);
    EXPECT_EQ(g_layout_nodes[splitter].position, -1);
    EXPECT_EQ(g_layout_nodes[scroll].param, 0);
}

TEST(LayoutGroups, failed_group_window_leaves_no_node) {
    for (int kind : {GROUP_SPLITTER, GROUP_SCROLLBOX}) {
        FakeSystem& fake = gui_fake_reset();
        gui_fake_window();
        // The failure comes while the group is being opened, so everything begun must be undone:
        // the root is node 1, the group's node would have been 2 and has to be free again, and the
        // stack must hold the root alone.
        fake.fail_group_windows = true;
        EXPECT_EQ(gui_group_open(kind, nullptr, 0), -1);
        EXPECT_STREQ(gui_error_text(),
                     kind == GROUP_SPLITTER ? "Cannot create SPLITTER" : "Cannot create SCROLLBOX");
        EXPECT_EQ(current_tree(), "WINDOW");
        EXPECT_EQ(g_group_stack_top, 1);
        EXPECT_EQ(g_layout_nodes[2].kind, LAYOUT_FREE);
    }
}

TEST(LayoutGroups, tabs_object_and_its_tab_control) {
    FakeSystem& fake = gui_fake_reset();
    int w = gui_fake_window();
    // The empty pieces between the two bars and after the last one are dropped, leaving two
    // titles. The underscore stays in the stored text.
    int tabs = gui_tabs_open("One||_Two|");
    ASSERT_GT(tabs, 0);
    const GuiObject& t = g_gui_objects[tabs];
    EXPECT_EQ(t.kind, GUI_TABS);
    EXPECT_EQ(t.owner, w);
    EXPECT_EQ(t.enabled, 1);
    EXPECT_EQ(t.items, (std::vector<std::string>{"One", "_Two"}));
    EXPECT_EQ(fake[t.hwnd].tabs, t.items);
    EXPECT_EQ(fake[t.hwnd].visible, 0);
    EXPECT_EQ(g_layout_nodes[t.layout_node].own_hwnd, t.hwnd);
    // g_open_tabs holds the handle of the TABS being built and returns to 0 at END TABS.
    // tabs_event stays 0 during that time and becomes 1 only when the group is closed.
    EXPECT_EQ(g_open_tabs, tabs);
    EXPECT_EQ(t.tabs_event, 0);
    ASSERT_EQ(gui_page_open(), 0);
    ASSERT_EQ(gui_page_open(), 0);
    ASSERT_EQ(gui_group_end(GROUP_TABS), 0);
    EXPECT_EQ(t.tabs_event, 1);
    EXPECT_EQ(g_open_tabs, 0);
    // END TABS removes two entries, the last PAGE and the TABS itself, so only the root remains.
    EXPECT_EQ(g_group_stack_top, 1);
}

TEST(LayoutGroups, tabs_without_titles_leaves_its_handle_free) {
    gui_fake_reset();
    gui_fake_window();
    // An empty title list is refused, and handle 2, the next one free, must be left without a kind
    // or items.
    EXPECT_EQ(gui_tabs_open(""), -1);
    EXPECT_EQ(g_gui_objects[2].kind, GUI_FREE);
    EXPECT_TRUE(g_gui_objects[2].items.empty());
    EXPECT_EQ(g_open_tabs, 0);
}

TEST(LayoutGroups, wrong_page_count_pops_both_entries_and_closes_tabs) {
    gui_fake_reset();
    gui_fake_window();
    ASSERT_GT(gui_tabs_open("A|B"), 0);
    ASSERT_EQ(gui_page_open(), 0);
    // Unlike a refused END SPLITTER, this failing END still closes its group. Both the PAGE and
    // the TABS entry go, so the label that follows is accepted by the window instead of being
    // refused as a control outside a page.
    EXPECT_EQ(gui_group_end(GROUP_TABS), -1);
    EXPECT_EQ(g_group_stack_top, 1);
    EXPECT_EQ(g_open_tabs, 0);
    EXPECT_EQ(gui_fake_control(GUI_LABEL) > 0, true);
}

// The tree of one window with a TABS, a FRAME and a hidden control, for the show tests.
struct ShownWindow {
    // The frame is a layout node number, while the other members are object handles; a handle has
    // to go through g_gui_objects before it can index the node table.
    int window, frame, page0_label, page1_label, hidden_label, tabs;
};

ShownWindow build_shown_window() {
    ShownWindow s{};
    // The checks here are EXPECT because the ASSERT macros return without a value and so cannot be
    // used in a function that returns one.
    s.window = gui_fake_window();
    EXPECT_EQ(gui_group_open(GROUP_FRAME, "F", 0), 0);
    s.frame = g_group_stack[1].node;
    // The label is created visible like any other; the test sets its hidden flag later.
    s.hidden_label = gui_fake_control(GUI_LABEL);
    EXPECT_EQ(gui_group_end(GROUP_FRAME), 0);
    s.tabs = gui_tabs_open("A|B");
    EXPECT_EQ(gui_page_open(), 0);
    s.page0_label = gui_fake_control(GUI_LABEL);
    EXPECT_EQ(gui_page_open(), 0);
    s.page1_label = gui_fake_control(GUI_LABEL);
    EXPECT_EQ(gui_group_end(GROUP_TABS), 0);
    return s;
}

TEST(LayoutShow, selected_page_alone_and_hidden_controls_stay_hidden) {
    FakeSystem& fake = gui_fake_reset();
    ShownWindow s = build_shown_window();
    g_gui_objects[s.hidden_label].hidden = 1;
    int root = g_gui_objects[s.window].layout_node;
    // Page 0 is selected twice, so the test covers both hiding a page that was shown and bringing
    // it back. gui_layout_show is called after each change, since it applies the selection and the
    // hidden flags to the windows.
    for (int selected : {0, 1, 0}) {
        fake.selected_tab = selected;
        gui_layout_show(root, 1);
        EXPECT_EQ(fake[g_layout_nodes[s.frame].own_hwnd].visible, 1);
        EXPECT_EQ(fake[g_gui_objects[s.tabs].hwnd].visible, 1);
        EXPECT_EQ(fake[g_gui_objects[s.page0_label].hwnd].visible, selected == 0);
        EXPECT_EQ(fake[g_gui_objects[s.page1_label].hwnd].visible, selected == 1);
        EXPECT_EQ(fake[g_gui_objects[s.hidden_label].hwnd].visible, 0);
    }
    // Shown again, the control comes back where its leaf always was.
    g_gui_objects[s.hidden_label].hidden = 0;
    gui_layout_show(root, 1);
    EXPECT_EQ(fake[g_gui_objects[s.hidden_label].hwnd].visible, 1);
    EXPECT_EQ(g_layout_nodes[s.frame].first_child, g_gui_objects[s.hidden_label].layout_node);
    // A hidden TABS hides its pages with it.
    g_gui_objects[s.tabs].hidden = 1;
    gui_layout_show(root, 1);
    EXPECT_EQ(fake[g_gui_objects[s.tabs].hwnd].visible, 0);
    EXPECT_EQ(fake[g_gui_objects[s.page0_label].hwnd].visible, 0);
    gui_layout_show(root, 0);
    EXPECT_EQ(fake[g_layout_nodes[s.frame].own_hwnd].visible, 0);
}

TEST(LayoutShow, radio_spinner_and_batched_table) {
    FakeSystem& fake = gui_fake_reset();
    int w = gui_fake_window();
    int radio = gui_fake_control(GUI_RADIO);
    GuiObject& r = g_gui_objects[radio];
    // A radio group and a spinner own further windows besides their hwnd, and showing the object
    // has to reach those too.
    r.radio_buttons = {fake.make(), fake.make()};
    int spin = gui_fake_control(GUI_SPINNER);
    g_gui_objects[spin].spin_buddy = fake.make();
    int table = gui_fake_control(GUI_TABLE);
    // While a table is batching, a show request must not make its window visible. The request is
    // remembered in was_visible instead.
    g_gui_objects[table].batching = 1;
    gui_layout_show(g_gui_objects[w].layout_node, 1);
    for (HWND b : r.radio_buttons) EXPECT_EQ(fake[b].visible, 1);
    EXPECT_EQ(fake[g_gui_objects[spin].spin_buddy].visible, 1);
    EXPECT_EQ(fake[g_gui_objects[table].hwnd].visible, 0);
    EXPECT_EQ(g_gui_objects[table].was_visible, 1);
}

TEST(LayoutShow, group_added_to_a_shown_window_is_laid_out_behind_its_controls) {
    FakeSystem& fake = gui_fake_reset();
    int w = gui_fake_window();
    int label = gui_fake_control(GUI_LABEL);
    EXPECT_TRUE(fake.layouts.empty());
    // Until here the window is hidden, so adding the label caused no layout. Marked as shown, it
    // has to be laid out again after each group or control added to it.
    fake[g_gui_objects[w].hwnd].visible = 1;
    ASSERT_EQ(gui_group_open(GROUP_FRAME, "F", 0), 0);
    HWND frame = g_layout_nodes[g_group_stack[1].node].own_hwnd;
    EXPECT_EQ(fake.layouts, std::vector<int>{w});
    // Children go to the bottom before their group, so the group ends up below them.
    EXPECT_EQ(fake.to_bottom, (std::vector<HWND>{g_gui_objects[label].hwnd, frame}));
    fake.to_bottom.clear();
    // The BUTTON goes into the open FRAME, yet the whole window is restacked: the label first,
    // then the frame's child, then the frame. It also causes the second layout.
    int inner = gui_fake_control(GUI_BUTTON);
    EXPECT_EQ(fake.to_bottom,
              (std::vector<HWND>{g_gui_objects[label].hwnd, g_gui_objects[inner].hwnd, frame}));
    EXPECT_EQ(fake.layouts.size(), 2u);
}

TEST(LayoutTree, stretching_by_kind_and_through_groups) {
    gui_fake_reset();
    int w = gui_fake_window();
    int row = 0;
    ASSERT_EQ(gui_group_open(GROUP_ROW, nullptr, 0), 0);
    row = g_group_stack[1].node;
    int label = gui_fake_control(GUI_LABEL);
    // A LABEL alone does not stretch its row. One stretching child, the LISTBOX below, is enough
    // for the row and also for the root above it.
    EXPECT_EQ(gui_layout_node_stretches(row), 0);
    int list = gui_fake_control(GUI_LISTBOX);
    EXPECT_EQ(gui_layout_node_stretches(row), 1);
    EXPECT_EQ(gui_layout_node_stretches(g_gui_objects[w].layout_node), 1);
    // A hidden control counts neither as present nor as stretching, but the row stays present
    // because it still has the visible LABEL.
    g_gui_objects[list].hidden = 1;
    EXPECT_EQ(gui_layout_node_stretches(row), 0);
    EXPECT_EQ(gui_layout_node_present(g_gui_objects[list].layout_node), 0);
    EXPECT_EQ(gui_layout_node_present(row), 1);
    // A CANVAS is the one kind here whose stretching depends on a flag of the object: it starts
    // fixed and stretches once canvas_grows is set.
    int canvas = gui_fake_control(GUI_CANVAS);
    EXPECT_EQ(gui_layout_node_stretches(g_gui_objects[canvas].layout_node), 0);
    g_gui_objects[canvas].canvas_grows = 1;
    EXPECT_EQ(gui_layout_node_stretches(row), 1);
    ASSERT_EQ(gui_group_end(GROUP_ROW), 0);
    // A SCROLLBOX with a height of 40 is fixed, and with 0 it stretches. Neither it nor the
    // SPLITTER below has children, so the answer comes from the group itself.
    ASSERT_EQ(gui_group_open(GROUP_SCROLLBOX, nullptr, 40), 0);
    EXPECT_EQ(gui_layout_node_stretches(g_group_stack[1].node), 0);
    g_layout_nodes[g_group_stack[1].node].param = 0;
    EXPECT_EQ(gui_layout_node_stretches(g_group_stack[1].node), 1);
    ASSERT_EQ(gui_group_end(GROUP_SCROLLBOX), 0);
    ASSERT_EQ(gui_group_open(GROUP_SPLITTER, nullptr, 0), 0);
    EXPECT_EQ(gui_layout_node_stretches(g_group_stack[1].node), 1);
    (void)label;
}

TEST(LayoutTree, unlink_first_middle_last_and_free_a_subtree) {
    gui_fake_reset();
    int w = gui_fake_window();
    int a = gui_fake_control(GUI_LABEL), b = gui_fake_control(GUI_BUTTON);
    ASSERT_EQ(gui_group_open(GROUP_FRAME, "T", 0), 0);
    int frame = g_group_stack[1].node;
    gui_fake_control(GUI_EDITBOX);
    gui_fake_control(GUI_LISTBOX);
    ASSERT_EQ(gui_group_end(GROUP_FRAME), 0);
    int c = gui_fake_control(GUI_TEXTBOX);
    // The nodes are removed from the middle, the end and the front in turn. Each case mends
    // different links, and current_tree checks the parent and last_child links after every step.
    gui_layout_unlink(g_gui_objects[b].layout_node);
    EXPECT_EQ(current_tree(), "WINDOW[LABEL,FRAME[EDITBOX,LISTBOX],TEXTBOX]");
    gui_layout_unlink(g_gui_objects[c].layout_node);
    EXPECT_EQ(current_tree(), "WINDOW[LABEL,FRAME[EDITBOX,LISTBOX]]");
    gui_layout_unlink(g_gui_objects[a].layout_node);
    EXPECT_EQ(current_tree(), "WINDOW[FRAME[EDITBOX,LISTBOX]]");
    int used = 0;
    for (const LayoutNode& n : g_layout_nodes) used += n.kind != LAYOUT_FREE;
    // Unlinking takes the frame out of its parent's chain, and freeing then releases it with its
    // two controls, three nodes in all. The leaves unlinked earlier stay in use: LABEL and BUTTON
    // have lower numbers than the frame, yet the next allocation gives the frame's number.
    gui_layout_unlink(frame);
    gui_layout_free(frame);
    EXPECT_EQ(current_tree(), "WINDOW");
    int left = 0;
    for (const LayoutNode& n : g_layout_nodes) left += n.kind != LAYOUT_FREE;
    EXPECT_EQ(used - left, 3);
    // The freed nodes are given out again, lowest first.
    EXPECT_EQ(gui_layout_node_alloc(LAYOUT_ROW, w), frame);
}

TEST(LayoutTree, node_table_holds_2111_nodes) {
    gui_fake_reset();
    // Numbering starts at 1 because 0 means no node. Allocation 2111 still succeeds and the next
    // one fails with a message.
    for (int i = 1; i <= 2111; ++i) ASSERT_EQ(gui_layout_node_alloc(LAYOUT_ROW, 1), i);
    EXPECT_EQ(gui_layout_node_alloc(LAYOUT_ROW, 1), -1);
    EXPECT_STREQ(gui_error_text(), "Too many GUI objects");
    // Node 77 is freed by hand with an old handle left in it. The allocation must find this single
    // gap and reset the fields: handle 0, param 1 and the new window.
    g_layout_nodes[77].kind = LAYOUT_FREE;
    g_layout_nodes[77].handle = 5;
    int again = gui_layout_node_alloc(LAYOUT_LEAF, 3);
    EXPECT_EQ(again, 77);
    EXPECT_EQ(g_layout_nodes[77].handle, 0);
    EXPECT_EQ(g_layout_nodes[77].param, 1);
    EXPECT_EQ(g_layout_nodes[77].window, 3);
}

TEST(LayoutSpacing, margins_and_gaps_by_node_and_dpi) {
    gui_fake_reset();
    gui_fake_window();
    int root = g_gui_objects[1].layout_node;
    ASSERT_EQ(gui_group_open(GROUP_TOOLBAR, nullptr, 0), 0);
    int toolbar = g_group_stack[1].node;
    // Each group is closed before the next opens, so they become siblings and entry 1 is free for
    // the next one. The page is read from entry 2, above its TABS.
    gui_group_end(GROUP_TOOLBAR);
    gui_group_open(GROUP_ROW, nullptr, 0);
    int row = g_group_stack[1].node;
    gui_group_end(GROUP_ROW);
    gui_tabs_open("A");
    gui_page_open();
    int page = g_group_stack[2].node;
    gui_group_end(GROUP_TABS);
    int bar = gui_fake_window(GUI_WINDOW_BAR);
    int bar_root = g_gui_objects[bar].layout_node;
    // Distances scale from 96 dpi and round to nearest with halves upward: the bar's gap of 3 at
    // 144 dpi is 4.5 and becomes 5, and the toolbar's gap of 2 at 120 dpi is 2.5 and becomes 3.
    struct Want {
        int node, dpi, padding, gap;
    } wants[] = {{root, 96, 6, 4},      {root, 144, 9, 6},   {bar_root, 96, 2, 3},
                 {bar_root, 144, 3, 5}, {toolbar, 96, 0, 2}, {toolbar, 120, 0, 3},
                 {page, 96, 6, 4},      {row, 144, 0, 6}};
    for (const Want& w : wants) {
        g_gui_dpi = w.dpi;
        // The start value -1 appears in no expected result, so an output that is never written
        // shows up.
        int padding = -1, gap = -1;
        gui_layout_spacing(w.node, padding, gap);
        EXPECT_EQ(padding, w.padding) << w.node << " at " << w.dpi;
        EXPECT_EQ(gap, w.gap) << w.node << " at " << w.dpi;
    }
    g_gui_dpi = 144;
    g_gui_line_height = 24;
    int l, t, r, b;
    gui_frame_insets(l, t, r, b);
    EXPECT_EQ(l, 12);
    // The top inset contains the line height: 6 plus 24 gives 30, while the other three sides are
    // 12.
    EXPECT_EQ(t, 6 + 24);
    EXPECT_EQ(r, 12);
    EXPECT_EQ(b, 12);
}

}  // namespace
