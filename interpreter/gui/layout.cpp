// The layout tree: node table, group stack, the group statements with their checks in
// the order the messages depend on, attaching controls, showing a subtree (only the
// selected page of a TABS), presence and stretching. Measuring and placing live with the
// layout passes; nothing here moves a window.
#include "gui/layout.h"

#include "gui/gui_text.h"

// Builds the layout tree of the current window while a program issues group and control
// statements, and later answers questions about it. Nodes live in a fixed table and link by index,
// with 0 meaning none; the group stack names the node that takes the next child. Opening a group
// or attaching a control checks the stack, takes a node and appends it to the innermost group; a
// group is then pushed, and its END pops it. The stack must be reset to a window's root before
// anything is added. Showing, stretching and spacing only read the finished links.
LayoutNode g_layout_nodes[LAYOUT_NODE_TABLE];
GroupEntry g_group_stack[LAYOUT_GROUP_DEPTH];
// One past the innermost entry. Entry 0 is the window's root, so a value of 1 means that no group
// is open.
int g_group_stack_top = 0;
// Handle of the TABS being built, or 0. It stays set while groups inside its pages are open, which
// is how nested TABS are refused at any depth.
int g_open_tabs = 0;
int g_tabs_pages = 0;

// Indexed by GroupKind, so the order must follow that enum.
static const char* const k_group_names[] = {"ROW",  "FRAME",     "GRID",     "TABS",
                                            "PAGE", "SCROLLBOX", "SPLITTER", "TOOLBAR"};

static const char k_no_window[] = "No window - create one with WINDOW first";
static const char k_after_tabs[] = "After TABS start each page with PAGE";
static const char k_too_deep[] = "ROW / FRAME / GRID nested too deeply";

const char* gui_group_name(int kind) {
    return kind >= GROUP_ROW && kind <= GROUP_TOOLBAR ? k_group_names[kind] : "TABS";
}

static bool have_window() { return gui_kind_of(g_current_window) == GUI_WINDOW; }
// Needs a stack that is not empty; the two helpers below test for that first.
static const GroupEntry& innermost() { return g_group_stack[g_group_stack_top - 1]; }
static bool innermost_is(int kind) { return g_group_stack_top > 0 && innermost().kind == kind; }
static int innermost_node() { return g_group_stack_top > 0 ? innermost().node : 0; }

// Takes the lowest free record, starting at 1 because index 0 means "no node" in every link. The
// record is marked used but not linked, so a caller that fails later must free it.
int gui_layout_node_alloc(int kind, int window) {
    for (int n = 1; n < LAYOUT_NODE_TABLE; ++n) {
        if (g_layout_nodes[n].kind != LAYOUT_FREE) continue;
        g_layout_nodes[n] = LayoutNode{};
        g_layout_nodes[n].kind = kind;
        g_layout_nodes[n].window = window;
        g_layout_nodes[n].param = 1;
        return n;
    }
    return gui_fail("Too many GUI objects");
}

// Adds the node as the last child. last_child spares a walk along the siblings, so it must be kept
// in step with first_child and next.
static void append_child(int parent, int node) {
    LayoutNode& p = g_layout_nodes[parent];
    g_layout_nodes[node].parent = parent;
    g_layout_nodes[node].next = 0;
    if (p.last_child)
        g_layout_nodes[p.last_child].next = node;
    else
        p.first_child = node;
    p.last_child = node;
}

// Takes a node out of its parent's child list while its own subtree stays attached and its record
// stays in use. With children 3, 5, 8, unlinking 8 finds 5 as previous, sets its next to 0 and
// makes 5 the last child.
void gui_layout_unlink(int node) {
    LayoutNode& n = g_layout_nodes[node];
    // A root or a node not yet appended has parent 0, so there is nothing to undo.
    if (!n.parent) return;
    LayoutNode& p = g_layout_nodes[n.parent];
    int previous = 0;
    // Siblings link forward only, so the predecessor has to be found by walking from the first
    // child.
    for (int c = p.first_child; c && c != node; c = g_layout_nodes[c].next) previous = c;
    if (previous)
        g_layout_nodes[previous].next = n.next;
    else if (p.first_child == node)
        p.first_child = n.next;
    if (p.last_child == node) p.last_child = previous;
    n.parent = 0;
    n.next = 0;
}

// Releases the records of a whole subtree, children first. It does not touch the parent's links,
// so a linked node must be unlinked before this call; windows and GUI objects are left alone as
// well.
void gui_layout_free(int node) {
    if (node < 1 || node >= LAYOUT_NODE_TABLE) return;
    for (int c = g_layout_nodes[node].first_child; c;) {
        // Read before the recursive call, which clears the child's next.
        int next = g_layout_nodes[c].next;
        gui_layout_free(c);
        c = next;
    }
    g_layout_nodes[node] = LayoutNode{};
}

static int child_count(int node) {
    int count = 0;
    for (int c = g_layout_nodes[node].first_child; c; c = g_layout_nodes[c].next) ++count;
    return count;
}

// Asked before a child is added: fails when the node is a SPLITTER that already has two children.
// Node 0 and other kinds pass.
int gui_splitter_check(int node) {
    if (node > 0 && g_layout_nodes[node].kind == LAYOUT_SPLITTER && child_count(node) >= 2)
        return gui_fail(
            "SPLITTER has two parts - put more controls into a ROW, FRAME, GRID or SCROLLBOX");
    return 0;
}

void gui_group_stack_reset(int root_node) {
    // The root is entered as a ROW so that innermost() has a kind to report. END ROW cannot pop
    // it, because gui_group_end refuses a stack of fewer than two entries.
    g_group_stack[0] = {root_node, GROUP_ROW};
    g_group_stack_top = 1;
}

HWND gui_current_parent_hwnd() {
    // Only a SCROLLBOX becomes a parent for new windows; other groups are passed over. With root,
    // SCROLLBOX, FRAME on the stack, the FRAME is skipped and the SCROLLBOX's window is the
    // answer.
    for (int i = g_group_stack_top - 1; i >= 1; --i) {
        const LayoutNode& n = g_layout_nodes[g_group_stack[i].node];
        if (n.kind == LAYOUT_SCROLLBOX) return n.own_hwnd;
    }
    return have_window() ? g_gui_objects[g_current_window].hwnd : nullptr;
}

void gui_layout_to_bottom(int node) {
    if (node < 1 || node >= LAYOUT_NODE_TABLE) return;
    const LayoutNode& n = g_layout_nodes[node];
    // Children go down before their group's own window, so a FRAME ends up beneath what it holds,
    // and earlier siblings end up above later ones.
    for (int c = n.first_child; c; c = g_layout_nodes[c].next) gui_layout_to_bottom(c);
    // A leaf's window is kept in its GUI object, a group's in the node itself.
    HWND own = n.kind == LAYOUT_LEAF ? g_gui_objects[n.handle].hwnd : n.own_hwnd;
    if (own && g_gui_ops.window_to_bottom) g_gui_ops.window_to_bottom(own);
}

// A group or control added to a window already on the screen shows at once.
static void relayout_if_visible() {
    const GuiObject& w = g_gui_objects[g_current_window];
    if (!w.hwnd || !gui_window_is_visible(w.hwnd)) return;
    gui_layout_to_bottom(w.layout_node);
    if (g_gui_ops.layout_window) g_gui_ops.layout_window(g_current_window);
}

static void set_font(HWND hwnd, HFONT font) {
    if (hwnd && g_gui_ops.window_set_font) g_gui_ops.window_set_font(hwnd, font);
}

static HWND new_group_window(int layout_kind, HWND parent, const std::u16string& title, int node) {
    return g_gui_ops.group_window_new ? g_gui_ops.group_window_new(layout_kind, parent, title, node)
                                      : nullptr;
}

// A TOOLBAR is laid out as a ROW and differs only by the toolbar flag. TABS, PAGE and unknown
// kinds give LAYOUT_FREE, which gui_group_open turns into an error.
static int layout_kind_of_group(int kind) {
    switch (kind) {
        case GROUP_ROW:
        case GROUP_TOOLBAR: return LAYOUT_ROW;
        case GROUP_FRAME: return LAYOUT_FRAME;
        case GROUP_GRID: return LAYOUT_GRID;
        case GROUP_SCROLLBOX: return LAYOUT_SCROLLBOX;
        case GROUP_SPLITTER: return LAYOUT_SPLITTER;
        default: return LAYOUT_FREE;
    }
}

// The kind-specific part of a new group node: 0, or -1 with the node released.
static int build_group_node(int node, int kind, const char* title, int param, HWND parent) {
    LayoutNode& n = g_layout_nodes[node];
    switch (kind) {
        case GROUP_TOOLBAR: n.toolbar = 1; break;
        case GROUP_SPLITTER:
            n.position = -1;
            // Reduced to 0 or 1, whatever nonzero value was given.
            n.param = param != 0 ? 1 : 0;
            n.own_hwnd = new_group_window(LAYOUT_SPLITTER, parent, u"", node);
            if (!n.own_hwnd) {
                // The node is not in the tree yet, so freeing it is enough and no unlinking is
                // needed.
                gui_layout_free(node);
                return gui_fail("Cannot create SPLITTER");
            }
            break;
        case GROUP_FRAME:
            n.title = gui_utf8_to_wide(title);
            // Unlike SPLITTER and SCROLLBOX, a FRAME is kept when no window could be made;
            // set_font ignores a null one.
            n.own_hwnd = new_group_window(LAYOUT_FRAME, parent, n.title, node);
            set_font(n.own_hwnd, g_gui_font);
            break;
        case GROUP_SCROLLBOX:
            // Zero or less becomes 0, which gui_layout_node_stretches reads as a SCROLLBOX that
            // stretches.
            n.param = param > 0 ? param : 0;
            n.own_hwnd = new_group_window(LAYOUT_SCROLLBOX, parent, u"", node);
            if (!n.own_hwnd) {
                gui_layout_free(node);
                return gui_fail("Cannot create SCROLLBOX");
            }
            break;
        case GROUP_GRID: n.param = param > 1 ? param : 1; break;
    }
    return 0;
}

// Makes every check on the stack and the kind before taking a node, so a refused group leaves the
// tree and the stack as they were.
int gui_group_open(int kind, const char* title, int param) {
    if (!have_window()) return gui_fail(k_no_window);
    if (g_group_stack_top > LAYOUT_GROUP_DEPTH - 1) return gui_fail(k_too_deep);
    if (innermost_is(GROUP_TABS)) return gui_fail(k_after_tabs);
    if (gui_splitter_check(innermost_node()) < 0) return -1;
    int layout_kind = layout_kind_of_group(kind);
    if (layout_kind == LAYOUT_FREE)
        return gui_fail("%s cannot be opened here", gui_group_name(kind));
    // Found before the push; afterwards a new SCROLLBOX would be found as its own parent.
    HWND parent = gui_current_parent_hwnd();
    int node = gui_layout_node_alloc(layout_kind, g_current_window);
    if (node < 0) return -1;
    if (build_group_node(node, kind, title, param, parent) < 0) return -1;
    append_child(innermost_node(), node);
    // Pushed only after append_child, which needs innermost_node() to be still the enclosing
    // group.
    g_group_stack[g_group_stack_top++] = {node, kind};
    relayout_if_visible();
    return 0;
}

static int lowest_free_handle() {
    for (int h = 1; h <= GUI_MAX_HANDLES; ++h)
        if (g_gui_objects[h].kind == GUI_FREE) return h;
    return 0;
}

// Returns the handle of a new TABS object, unlike the other group openers, which return 0. The
// object's kind is set only once its node exists, so the failure paths just clear the record and
// the handle can be taken again.
int gui_tabs_open(const char* titles) {
    if (!have_window()) return gui_fail(k_no_window);
    if (g_open_tabs) return gui_fail("TABS cannot be nested");
    if (innermost_is(GROUP_TABS)) return gui_fail(k_after_tabs);
    // TABS and its PAGE take two levels.
    if (g_group_stack_top >= LAYOUT_GROUP_DEPTH - 1) return gui_fail(k_too_deep);
    if (gui_splitter_check(innermost_node()) < 0) return -1;
    int handle = lowest_free_handle();
    if (!handle) return gui_fail("Too many GUI objects");
    GuiObject& o = g_gui_objects[handle];
    o = GuiObject{};
    gui_items_from_text(o, titles);
    if (o.items.empty()) {
        o = GuiObject{};
        return gui_fail("TABS needs page titles, e.g. TABS(\"One|Two\")");
    }
    HWND parent = gui_current_parent_hwnd();
    HWND tabs = g_gui_ops.tabs_window_new ? g_gui_ops.tabs_window_new(parent, handle, o) : nullptr;
    set_font(tabs, g_gui_font);
    int node = gui_layout_node_alloc(LAYOUT_TABS, g_current_window);
    if (node < 0) {
        // The window was made before the node, so it has to be destroyed here.
        gui_window_destroy(tabs);
        o = GuiObject{};
        return -1;
    }
    g_layout_nodes[node].handle = handle;
    g_layout_nodes[node].own_hwnd = tabs;
    append_child(innermost_node(), node);
    g_open_tabs = handle;
    g_tabs_pages = 0;
    o.kind = GUI_TABS;
    o.owner = g_current_window;
    o.hwnd = tabs;
    o.container_hwnd = parent;
    o.layout_node = node;
    o.enabled = 1;
    g_group_stack[g_group_stack_top++] = {node, GROUP_TABS};
    return handle;
}

int gui_page_open() {
    if (!g_open_tabs) return gui_fail("PAGE without TABS");
    // A PAGE ends where the next one starts.
    if (innermost_is(GROUP_PAGE)) --g_group_stack_top;
    // Checked after the previous PAGE is popped: whatever is on top now must be the TABS itself. A
    // ROW left open inside the page is reported by name.
    if (!innermost_is(GROUP_TABS)) {
        const char* open = gui_group_name(innermost().kind);
        return gui_fail("PAGE found, but the open group is %s - expected END %s", open, open);
    }
    if (g_tabs_pages >= int(g_gui_objects[g_open_tabs].items.size()))
        return gui_fail("TABS: more PAGEs than page titles");
    int node = gui_layout_node_alloc(LAYOUT_PAGE, g_current_window);
    if (node < 0) return -1;
    append_child(innermost().node, node);
    ++g_tabs_pages;
    // Needs no depth check: gui_tabs_open left room for this level. At the deepest, TABS sits at
    // index 30 and its PAGE at 31, the last entry.
    g_group_stack[g_group_stack_top++] = {node, GROUP_PAGE};
    return 0;
}

static int end_tabs() {
    if (!g_open_tabs) return gui_fail("END TABS without TABS");
    if (!innermost_is(GROUP_TABS) && !innermost_is(GROUP_PAGE)) {
        const char* open = gui_group_name(innermost().kind);
        return gui_fail("END TABS found, but the open group is %s - expected END %s", open, open);
    }
    if (innermost_is(GROUP_PAGE)) --g_group_stack_top;
    // Pops the TABS after any open PAGE. From here on the group is closed, even if the page count
    // below turns out wrong.
    --g_group_stack_top;
    GuiObject& tabs = g_gui_objects[g_open_tabs];
    int titles = int(tabs.items.size());
    if (g_tabs_pages != titles) {
        // Cleared on this path too, or the next TABS would be refused as nested.
        g_open_tabs = 0;
        return gui_fail("TABS has %d page titles, but %d PAGEs", titles, g_tabs_pages);
    }
    tabs.tabs_event = 1;
    g_open_tabs = 0;
    relayout_if_visible();
    return 0;
}

int gui_group_end(int kind) {
    if (!have_window()) return gui_fail(k_no_window);
    if (kind == GROUP_TABS) return end_tabs();
    const char* name = gui_group_name(kind);
    // Only the root is left, so there is nothing to end.
    if (g_group_stack_top < 2) return gui_fail("END %s without %s", name, name);
    int open_kind = innermost().kind;
    if (open_kind != kind) {
        // A PAGE is closed by END TABS, so that is what it is called here.
        const char* open = open_kind == GROUP_PAGE ? "TABS" : gui_group_name(open_kind);
        return gui_fail("END %s found, but the open group is %s - expected END %s", name, open,
                        open);
    }
    // A third part was refused when it was added, so this catches a SPLITTER with none or one. The
    // group stays open on failure, and the missing part can still be added.
    if (kind == GROUP_SPLITTER && child_count(innermost().node) != 2)
        return gui_fail(
            "SPLITTER needs two parts (two controls, or groups such as ROW or FRAME) before END "
            "SPLITTER");
    --g_group_stack_top;
    return 0;
}

// Takes over hwnd: on every failure path the window is destroyed here, so the caller must not use
// it afterwards. The object record is filled only after the leaf is in the tree.
int gui_control_attach(int handle, int kind, HWND hwnd) {
    if (!have_window()) {
        gui_window_destroy(hwnd);
        return gui_fail(k_no_window);
    }
    if (innermost_is(GROUP_TABS)) {
        gui_window_destroy(hwnd);
        return gui_fail(k_after_tabs);
    }
    int leaf = gui_splitter_check(innermost_node()) < 0
                   ? -1
                   : gui_layout_node_alloc(LAYOUT_LEAF, g_current_window);
    if (leaf < 0) {
        gui_window_destroy(hwnd);
        return -1;
    }
    g_layout_nodes[leaf].handle = handle;
    append_child(innermost_node(), leaf);
    GuiObject& o = g_gui_objects[handle];
    o.hwnd = hwnd;
    o.kind = kind;
    o.owner = g_current_window;
    o.layout_node = leaf;
    o.enabled = 1;
    o.container_hwnd = gui_current_parent_hwnd();
    // The object's own font comes first, then the fixed font for an EDITBOX, then the general one.
    if (hwnd) set_font(hwnd, o.font ? o.font : kind == GUI_EDITBOX ? g_gui_fixed_font : g_gui_font);
    relayout_if_visible();
    return handle;
}

// Only leaves and TABS have an object that can be hidden; other nodes count as present.
int gui_layout_node_present(int node) {
    const LayoutNode& n = g_layout_nodes[node];
    if (n.kind != LAYOUT_LEAF && n.kind != LAYOUT_TABS) return 1;
    return g_gui_objects[n.handle].hidden ? 0 : 1;
}

static void show_control(GuiObject& o, int show) {
    if (o.kind == GUI_TABLE && o.batching) {
        // A TABLE in a batch only records the wish; its window is not touched here.
        o.was_visible = show;
    } else if (o.kind == GUI_RADIO) {
        for (HWND button : o.radio_buttons) gui_window_set_visible(button, show);
    } else {
        gui_window_set_visible(o.hwnd, show);
        gui_window_set_visible(o.spin_buddy, show);
    }
}

void gui_layout_show(int node, int show) {
    if (node < 1 || node >= LAYOUT_NODE_TABLE) return;
    const LayoutNode& n = g_layout_nodes[node];
    // A hidden object stays hidden even when its surroundings are shown, and the result is passed
    // down, so a hidden parent hides its whole subtree.
    int want = show && gui_layout_node_present(node);
    if (n.kind == LAYOUT_LEAF) {
        if (gui_kind_of(n.handle) != GUI_FREE) show_control(g_gui_objects[n.handle], want);
        return;
    }
    gui_window_set_visible(n.own_hwnd, want);
    if (n.kind == LAYOUT_TABS) {
        int selected =
            n.own_hwnd && g_gui_ops.tabs_selected ? g_gui_ops.tabs_selected(n.own_hwnd) : 0;
        // Pages are matched by their position among the children. With three pages and selected 1,
        // the first and third are hidden and the second gets want.
        int page = 0;
        for (int c = n.first_child; c; c = g_layout_nodes[c].next, ++page)
            gui_layout_show(c, want && page == selected);
        return;
    }
    for (int c = n.first_child; c; c = g_layout_nodes[c].next) gui_layout_show(c, want);
}

static int leaf_stretches(const GuiObject& o) {
    if (o.hidden) return 0;
    switch (o.kind) {
        case GUI_LISTBOX:
        case GUI_EDITBOX:
        case GUI_TABLE:
        case GUI_TREEVIEW: return 1;
        case GUI_CANVAS: return o.canvas_grows ? 1 : 0;
        default: return 0;
    }
}

// Tells whether a node can use spare room. ROW, FRAME, GRID, PAGE and the root stretch as soon as
// one child does, so a single LISTBOX deep inside is enough.
int gui_layout_node_stretches(int node) {
    const LayoutNode& n = g_layout_nodes[node];
    switch (n.kind) {
        case LAYOUT_LEAF: return leaf_stretches(g_gui_objects[n.handle]);
        case LAYOUT_TABS: return g_gui_objects[n.handle].hidden ? 0 : 1;
        // A SCROLLBOX opened with a positive param keeps to it and does not stretch.
        case LAYOUT_SCROLLBOX: return n.param == 0 ? 1 : 0;
        case LAYOUT_SPLITTER: return 1;
        case LAYOUT_FREE: return 0;
        default:
            for (int c = n.first_child; c; c = g_layout_nodes[c].next)
                if (gui_layout_node_stretches(c)) return 1;
            return 0;
    }
}

void gui_frame_insets(int& left, int& top, int& right, int& bottom) {
    left = gui_scale(8);
    // The extra text line leaves room for the title. If gui_scale left numbers unchanged, a line
    // height of 16 would give a top inset of 20.
    top = gui_scale(4) + g_gui_line_height;
    right = gui_scale(8);
    bottom = gui_scale(8);
}

void gui_layout_spacing(int node, int& padding, int& gap) {
    const LayoutNode& n = g_layout_nodes[node];
    // Default for groups not named below: no padding, so nested groups do not indent their
    // contents, and a gap of 4 before scaling.
    int p = 0, g = 4;
    if (n.is_root) {
        bool bar = g_gui_objects[n.window].style == GUI_WINDOW_BAR;
        p = bar ? 2 : 6;
        g = bar ? 3 : 4;
    } else if (n.toolbar) {
        g = 2;
    } else if (n.kind == LAYOUT_PAGE) {
        p = 6;
    }
    padding = gui_scale(p);
    gap = gui_scale(g);
}
