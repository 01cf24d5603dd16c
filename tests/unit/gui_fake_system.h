// A windowing system in memory for the toolkit's portable half: numbered fake windows
// that remember whether they are visible, destroyed, their font, class of group and
// parent, plus a log of z-order moves and layout requests. Installed into g_gui_ops.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "gui/gui_object.h"

struct FakeWindow {
    int visible = 0;
    int destroyed = 0;
    int group_kind = 0;  // layout kind of a group window, 0 for a control
    int tabs_handle = 0;
    HWND parent = nullptr;
    HFONT font = nullptr;
    std::u16string title;
    std::vector<std::string> tabs;
};

struct FakeSystem {
    std::map<HWND, FakeWindow> windows;
    std::vector<HWND> to_bottom;  // in the order of the calls
    std::vector<int> layouts;     // handles laid out
    int selected_tab = 0;
    bool fail_group_windows = false;
    int next_id = 1;

    HWND make(HWND parent = nullptr);
    FakeWindow& operator[](HWND hwnd) { return windows[hwnd]; }
};

// Empties every toolkit table and installs fresh fakes; the fakes live until the next call.
FakeSystem& gui_fake_reset();
FakeSystem& gui_fake();

// What the constructors do, as far as building trees needs.
int gui_fake_window(int style = 0);                    // returns the handle, current window
int gui_fake_control(int kind, HWND* made = nullptr);  // handle, or -1 from attach
