// Win32 helpers over single kinds of control: TABLE rows, selection and column widths,
// LISTBOX items, the chosen DROPDOWN or RADIO item, TREEVIEW pre-order numbers, the
// SPINNER value, menu item positions, the tray icon. Texts are cut on character
// boundaries, so no cut turns into mojibake on the way back.
#ifdef _WIN32

#include <cstdio>
#include <vector>

#include "gui/gui_events.h"
#include "gui/gui_text.h"
#include "gui/gui_win32.h"

#include <shellapi.h>

// The functions here turn one request into the standard messages of a control, taking its window,
// column count, limits and flags from the object record. A table row travels as one text, split
// into cells on writing and joined again on reading. Table painting is steered by record flags:
// gui_table_flush_redraw picks up pending column sizing and batches, sizing first and switching
// redraw on last. Tree items carry no number, so index and item are matched by walking the tree.
// Lookups that find nothing give -1, or null for a tree item.
HWND g_tray_owner = nullptr;

// The record must be an element of g_gui_objects itself, since its handle is its distance from the
// start of the table; a copy would give a meaningless number.
static int handle_of(const GuiObject& record) { return int(&record - g_gui_objects); }

void gui_table_select_row(GuiObject& record, int row, int on) {
    LVITEMW item = {};
    // The mask names the bits that change, so deselecting a row leaves the keyboard focus where it
    // is.
    item.stateMask = on ? LVIS_SELECTED | LVIS_FOCUSED : LVIS_SELECTED;
    item.state = on ? LVIS_SELECTED | LVIS_FOCUSED : 0;
    SendMessageW(record.hwnd, LVM_SETITEMSTATE, WPARAM(row), LPARAM(&item));
    // For the state message row -1 means every row, which is no place to scroll to.
    if (on && row >= 0) SendMessageW(record.hwnd, LVM_ENSUREVISIBLE, WPARAM(row), FALSE);
}

std::string gui_table_row_text(const GuiObject& record, int row) {
    std::vector<std::string> cells;
    // One unit more than a cell keeps, so a pair cut by the limit can be told.
    std::vector<wchar_t> buffer(GUI_CELL_MAX_UNITS + 2);
    for (int c = 0; c < record.columns; ++c) {
        LVITEMW item = {};
        item.iSubItem = c;
        item.pszText = buffer.data();
        item.cchTextMax = int(buffer.size());
        buffer[0] = 0;
        int got = int(SendMessageW(record.hwnd, LVM_GETITEMTEXTW, WPARAM(row), LPARAM(&item)));
        const char16_t* units = reinterpret_cast<const char16_t*>(buffer.data());
        // A read that gives nothing becomes an empty cell, so the joined row keeps its number of
        // columns.
        size_t length = gui_utf16_cut_length(units, size_t(got > 0 ? got : 0), GUI_CELL_MAX_UNITS);
        cells.push_back(gui_wide_to_utf8(units, length));
    }
    return gui_row_join(cells);
}

int gui_table_set_row(GuiObject& record, int row, const char* text, int insert) {
    // The loop below reads one piece per column, so it relies on the split giving at least
    // record.columns pieces.
    std::vector<std::string> pieces = gui_row_split(text, record.columns);
    for (int c = 0; c < record.columns; ++c) {
        std::u16string cell = gui_utf8_to_wide(pieces[size_t(c)]);
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.iSubItem = c;
        item.pszText = const_cast<wchar_t*>(gui_w(cell));
        // Only column 0 can create a row; the other cells are set on the row it made. The control
        // may put the row elsewhere than asked, so the index it returns is used from there on: row
        // 99 in a table of 3 rows lands at 3.
        if (insert && c == 0) {
            int at = int(SendMessageW(record.hwnd, LVM_INSERTITEMW, 0, LPARAM(&item)));
            if (at >= 0) row = at;
        } else {
            SendMessageW(record.hwnd, LVM_SETITEMTEXTW, WPARAM(row), LPARAM(&item));
        }
    }
    return record.columns;
}

// Width of one column from its header and contents; never narrower once sized.
static bool autosize_column(GuiObject& record, int column) {
    wchar_t title[257] = {};
    LVCOLUMNW col = {};
    col.mask = LVCF_TEXT;
    col.pszText = title;
    col.cchTextMax = 257;
    SendMessageW(record.hwnd, LVM_GETCOLUMNW, WPARAM(column), LPARAM(&col));
    std::u16string header(reinterpret_cast<const char16_t*>(title));
    int header_width = 0, header_height = 0;
    gui_text_extent(record.font ? record.font : g_gui_font, header, header_width, header_height, 0);
    int old = int(SendMessageW(record.hwnd, LVM_GETCOLUMNWIDTH, WPARAM(column), 0));
    // This automatic width measures the cells but not the header, which is why the header text is
    // measured separately above. The result has to be read back from the control.
    SendMessageW(record.hwnd, LVM_SETCOLUMNWIDTH, WPARAM(column), LVSCW_AUTOSIZE);
    int contents = int(SendMessageW(record.hwnd, LVM_GETCOLUMNWIDTH, WPARAM(column), 0));
    // At 96 DPI a header 50 pixels wide asks for at least 66. Contents of 60 then give 66, and
    // contents of 70 give 78. If the column was sized before and stood at 90, it stays at 90.
    int least = header_width + gui_scale(16);
    int width = contents < least ? least : contents + gui_scale(8);
    if (record.widths_done && width < old) width = old;
    SendMessageW(record.hwnd, LVM_SETCOLUMNWIDTH, WPARAM(column), LPARAM(width));
    return width != old;
}

void gui_table_autosize_columns(GuiObject& record) {
    // Asked before redraw goes off, because a window with redraw switched off counts as hidden.
    bool was_visible = IsWindowVisible(record.hwnd) != 0;
    SendMessageW(record.hwnd, WM_SETREDRAW, FALSE, 0);
    bool changed = false;
    // Each bit of fixed_columns stands for one column, so the value 8 keeps column 3 as it is.
    // Columns from 64 on have no bit and are sized here; testing for them first also keeps the
    // shift below 64.
    for (int c = 0; c < record.columns; ++c)
        if (c >= 64 || !(record.fixed_columns >> c & 1)) changed |= autosize_column(record, c);
    record.widths_done = 1;
    // During a batch redraw stays off, and gui_table_flush_redraw switches it on once for all
    // changes.
    if (record.batching) return;
    // Switching redraw on shows a hidden window again.
    SendMessageW(record.hwnd, WM_SETREDRAW, TRUE, 0);
    if (!was_visible)
        ShowWindow(record.hwnd, SW_HIDE);
    else if (!IsWindowVisible(record.hwnd))
        ShowWindow(record.hwnd, SW_SHOWNA);
    RedrawWindow(record.hwnd, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_FRAME | (changed ? RDW_ERASE : 0));
}

void gui_table_flush_redraw() {
    for (int h = 1; h <= GUI_MAX_HANDLES; ++h) {
        GuiObject& o = g_gui_objects[h];
        if (o.kind != GUI_TABLE || (!o.columns_pending && !o.batching)) continue;
        // Sizing runs while batching is still set, so it returns before painting and the table is
        // drawn once, below. A table outside a batch has been fully redrawn by the sizing and
        // needs nothing more.
        if (o.columns_pending) {
            o.columns_pending = 0;
            gui_table_autosize_columns(o);
        }
        if (!o.batching) continue;
        o.batching = 0;
        SendMessageW(o.hwnd, WM_SETREDRAW, TRUE, 0);
        // The stored flag decides, since the window itself looks hidden while its redraw is off.
        if (o.was_visible) {
            ShowWindow(o.hwnd, SW_SHOWNA);
            RedrawWindow(o.hwnd, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        } else {
            ShowWindow(o.hwnd, SW_HIDE);
        }
    }
}

void gui_listbox_put_item(GuiObject& record, int index, const char* text, int replace) {
    std::u16string wide = gui_utf8_to_wide(text);
    if (!replace) {
        SendMessageW(record.hwnd, LB_INSERTSTRING, WPARAM(index), LPARAM(gui_w(wide)));
        return;
    }
    // A list box has no message to change the text of an item, so it is deleted and inserted
    // again. That drops its selection, which is therefore read first and put back afterwards.
    bool selected = record.multi_select ? SendMessageW(record.hwnd, LB_GETSEL, WPARAM(index), 0) > 0
                                        : SendMessageW(record.hwnd, LB_GETCURSEL, 0, 0) == index;
    SendMessageW(record.hwnd, LB_DELETESTRING, WPARAM(index), 0);
    SendMessageW(record.hwnd, LB_INSERTSTRING, WPARAM(index), LPARAM(gui_w(wide)));
    if (!selected) return;
    if (record.multi_select)
        SendMessageW(record.hwnd, LB_SETSEL, TRUE, LPARAM(index));
    else
        SendMessageW(record.hwnd, LB_SETCURSEL, WPARAM(index), 0);
}

int gui_listbox_selected(HWND hwnd, int multi) {
    if (!multi) {
        LRESULT current = SendMessageW(hwnd, LB_GETCURSEL, 0, 0);
        return current == LB_ERR ? -1 : int(current);
    }
    int first = -1;
    // Room for one index is enough, as only the first selected item is wanted. An error comes back
    // negative and ends as -1, like an empty selection.
    LRESULT count = SendMessageW(hwnd, LB_GETSELITEMS, 1, LPARAM(&first));
    return count > 0 ? first : -1;
}

int gui_choice_selected(const GuiObject& record) {
    if (record.kind == GUI_DROPDOWN) {
        LRESULT current = SendMessageW(record.hwnd, CB_GETCURSEL, 0, 0);
        return current == CB_ERR ? -1 : int(current);
    }
    for (size_t i = 0; i < record.radio_buttons.size(); ++i)
        if (SendMessageW(record.radio_buttons[i], BM_GETCHECK, 0, 0) == BST_CHECKED) return int(i);
    return -1;
}

// Pre-order successor: first child, else next sibling, else an ancestor's next sibling.
static HTREEITEM tree_next(HWND hwnd, HTREEITEM item) {
    HTREEITEM next = TreeView_GetChild(hwnd, item);
    if (next) return next;
    // The climb starts at the item itself, so its own sibling is tried before its parent's. At the
    // top level there is no parent, which ends the walk.
    for (HTREEITEM at = item; at; at = TreeView_GetParent(hwnd, at)) {
        next = TreeView_GetNextSibling(hwnd, at);
        if (next) return next;
    }
    return nullptr;
}

// Numbers follow the pre-order walk whether or not branches are open: a root A with children B and
// C, followed by a root D, gives A 0, B 1, C 2 and D 3.
int gui_tree_item_index(HWND hwnd, HTREEITEM item) {
    int index = 0;
    for (HTREEITEM at = TreeView_GetRoot(hwnd); at; at = tree_next(hwnd, at), ++index)
        if (at == item) return index;
    return -1;
}

HTREEITEM gui_tree_item_at(HWND hwnd, int index) {
    if (index < 0) return nullptr;
    HTREEITEM at = TreeView_GetRoot(hwnd);
    // An index past the last item runs the walk to null, which is then the answer.
    for (int i = 0; at && i < index; ++i) at = tree_next(hwnd, at);
    return at;
}

void gui_spinner_set(GuiObject& record, long value) {
    if (value < record.spin_min) value = record.spin_min;
    if (value > record.spin_max) value = record.spin_max;
    char text[32];
    std::snprintf(text, sizeof text, "%ld", value);
    // Setting the text makes the edit control report a change before the call returns. While the
    // counter is above zero gui_event_push_once drops such codes, so a value set by the program
    // queues no ONCHANGE through it.
    ++g_event_suppress;
    SetWindowTextW(record.hwnd, gui_w(gui_utf8_to_wide(text)));
    --g_event_suppress;
    record.value = int32_t(value);
}

int gui_menu_item_position(const GuiObject& record) {
    int count = GetMenuItemCount(record.menu_in);
    UINT id = UINT(GUI_CONTROL_ID_BASE + handle_of(record));
    for (int i = 0; i < count; ++i) {
        // An item that opens a submenu has no command id to compare, so it is recognised by its
        // menu handle instead.
        if (record.own_menu ? GetSubMenu(record.menu_in, i) == record.own_menu
                            : GetMenuItemID(record.menu_in, i) == id)
            return i;
    }
    return -1;
}

void gui_redraw_menubar(int handle) {
    if (gui_kind_of(handle) != GUI_WINDOW) return;
    const GuiObject& w = g_gui_objects[handle];
    if (w.hwnd && w.menubar && !w.menubar_detached) DrawMenuBar(w.hwnd);
}

int gui_tray_update(int handle, DWORD operation) {
    NOTIFYICONDATAW data = {};
    static_assert(sizeof data == 976, "the tray data of Vista and later");
    data.cbSize = sizeof data;
    data.hWnd = g_tray_owner;
    data.uID = UINT(handle);
    // Removing an icon needs only the owner window and the id, so the object record is not read
    // here.
    if (operation == NIM_DELETE) return Shell_NotifyIconW(NIM_DELETE, &data) ? 0 : -1;
    const GuiObject& o = g_gui_objects[handle];
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = 0x8007;
    data.hIcon = o.icon;
    std::u16string tip = gui_utf8_to_wide(o.text);
    // The tip field holds 128 units; stopping at 127 leaves the last one zero from the
    // initialisation as the terminator.
    size_t units = gui_utf16_cut_length(tip.data(), tip.size(), 127);
    for (size_t i = 0; i < units; ++i) data.szTip[i] = wchar_t(tip[i]);
    if (Shell_NotifyIconW(operation, &data)) return 0;
    // Adding fails when the owner already has an icon with this id; updating that icon then counts
    // as success.
    if (operation == NIM_ADD && Shell_NotifyIconW(NIM_MODIFY, &data)) return 0;
    return -1;
}

#endif
