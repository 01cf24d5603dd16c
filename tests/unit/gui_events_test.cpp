// The event queue: limits of push and push-once, and the drain rules (freed handles,
// disabled timer ticks, a close no ONCLOSE SUB took, the quit flag, canvas clicks), with
// a callback that records what it was given.
#include <gtest/gtest.h>

#include <vector>

#include "gui/gui_events.h"
#include "gui/layout.h"
#include "gui_fake_system.h"

namespace {

// Queues event codes, drains them through a callback and checks what the callback saw, what is
// still queued and which fake windows are visible. The callbacks capture nothing, so they record
// into g_ran at file level; g_answer is what record_event returns, 1 for an event that was taken
// and 0 for one that was not. A drain returns 0 while the program should go on and 1 when its loop
// should end. The fixture resets the toolkit first, so handles are given out from 1. Tests outside
// the fixture that create objects call gui_fake_reset themselves.
std::vector<EventCode> g_ran;
int g_answer = 1;

int record_event(EventCode code) {
    g_ran.push_back(code);
    return g_answer;
}

class EventQueue : public ::testing::Test {
protected:
    void SetUp() override {
        gui_fake_reset();
        g_ran.clear();
        g_answer = 1;
    }
    // A visible WINDOW; its handle.
    int shown_window(int child = 0) {
        int w = gui_fake_window();
        g_gui_objects[w].child = child;
        // Fake windows start out invisible, and a drain ends once nothing is visible, so a test
        // that wants its whole queue run needs a window shown like this.
        gui_fake()[g_gui_objects[w].hwnd].visible = 1;
        return w;
    }
    // Copies just the first g_event_count entries; the slots behind them are not part of the
    // queue.
    std::vector<EventCode> queued() const {
        return std::vector<EventCode>(g_event_queue, g_event_queue + g_event_count);
    }
};

TEST_F(EventQueue, the_257th_push_is_dropped_and_suppression_is_the_callers_test) {
    // gui_event_push ignores this flag, so all 256 slots still fill up. A caller that wants
    // suppression has to test the flag itself or use gui_event_push_once. On overflow the newest
    // code is lost: slot 255 keeps 256, and 257 is dropped.
    g_event_suppress = 1;
    for (int i = 0; i < 257; ++i) gui_event_push(i + 1);
    EXPECT_EQ(g_event_count, 256);
    EXPECT_EQ(g_event_queue[255], 256);
}

TEST_F(EventQueue, push_once_skips_duplicates_suppressed_and_full) {
    gui_event_push_once(-5);
    gui_event_push_once(-5);
    gui_event_push_once(GUI_EVENT_RESIZE + 5);
    EXPECT_EQ(queued(), (std::vector<EventCode>{-5, GUI_EVENT_RESIZE + 5}));
    // Any value other than zero suppresses, not just 1.
    g_event_suppress = 2;
    gui_event_push_once(-6);
    EXPECT_EQ(g_event_count, 2);
    g_event_suppress = 0;
    while (g_event_count < 256) gui_event_push(7);
    gui_event_push_once(-8);
    EXPECT_EQ(g_event_count, 256);
    // The plain push accepts the same code repeatedly, which fills the queue with sevens. The last
    // slot still holds one, so -8 was dropped and replaced nothing.
    EXPECT_EQ(g_event_queue[255], 7);
}

TEST_F(EventQueue, codes_of_freed_handles_never_reach_the_callback) {
    // Keeps something visible, so that the drain does not end before the queue is empty.
    int w = shown_window();
    int label = gui_fake_control(GUI_LABEL);
    int gone = gui_fake_control(GUI_BUTTON);
    gui_object_free(g_gui_objects[gone]);
    // Three groups are mixed: codes for the freed handle, codes for the live label, and codes
    // whose handle is 0, free or outside 1 to 1024. Only the label's three may arrive, for a
    // handle is checked when its event is drained. The others are consumed without a call, which
    // leaves the count at 0.
    for (EventCode c :
         {EventCode(gone), EventCode(-gone), gui_event_code(GUI_EVENT_KEY, gone, 3),
          EventCode(label), EventCode(-label), gui_event_code(GUI_EVENT_FOCUS, label, 0),
          EventCode(-1025), EventCode(0), EventCode(1025), EventCode(-2000),
          gui_event_code(GUI_EVENT_RESIZE, 0, 0), gui_event_code(GUI_EVENT_DROP, 1500 - 1024, 9)})
        gui_event_push(c);
    EXPECT_EQ(gui_run_queued_events(record_event), 0);
    // 1500 - 1024 = 476 is free as well.
    EXPECT_EQ(g_ran,
              (std::vector<EventCode>{label, -label, gui_event_code(GUI_EVENT_FOCUS, label, 0)}));
    EXPECT_EQ(g_event_count, 0);
    (void)w;
}

// Whether a timer is enabled is checked when its tick is drained, not when it is pushed. Both
// ticks are queued while it is enabled, the first call disables it, and the second tick is
// skipped.
TEST_F(EventQueue, tick_queued_before_disable_is_skipped) {
    shown_window();
    int timer = 2;
    g_gui_objects[timer].kind = GUI_TIMER;
    g_gui_objects[timer].enabled = 1;
    gui_event_push(timer);
    gui_event_push(timer);
    gui_run_queued_events([](EventCode c) {
        g_ran.push_back(c);
        g_gui_objects[c].enabled = 0;  // the SUB disables its timer
        return 1;
    });
    EXPECT_EQ(g_ran, std::vector<EventCode>{timer});
}

TEST_F(EventQueue, close_without_onclose_hides_the_main_window_and_its_children) {
    int main = shown_window();
    int child = shown_window(1);
    int other = shown_window();
    // The answer 0 says that no SUB took the close, so the toolkit's own handling applies: the
    // main window and its child are hidden, while the other top-level window stays.
    g_answer = 0;
    gui_event_push(main);
    EXPECT_EQ(gui_run_queued_events(record_event), 0);  // "other" is still visible
    FakeSystem& fake = gui_fake();
    EXPECT_EQ(g_gui_objects[main].hidden, 1);
    EXPECT_EQ(fake[g_gui_objects[main].hwnd].visible, 0);
    EXPECT_EQ(g_gui_objects[child].hidden, 1);
    EXPECT_EQ(fake[g_gui_objects[child].hwnd].visible, 0);
    EXPECT_EQ(fake[g_gui_objects[other].hwnd].visible, 1);
    gui_event_push(other);
    gui_event_push(-other);
    // Closing "other" hides the last visible window, so the drain returns 1 before it reaches
    // -other.
    EXPECT_EQ(gui_run_queued_events(record_event), 1);
    // The loop ended as soon as nothing was visible; the rest stays queued.
    EXPECT_EQ(g_event_count, 1);
}

// An untaken close of a child window does not spread: its sibling and the main window stay
// visible, so the drain returns 0.
TEST_F(EventQueue, close_of_a_child_window_hides_only_itself) {
    int main = shown_window();
    int child = shown_window(1);
    int sibling = shown_window(1);
    g_answer = 0;
    gui_event_push(child);
    EXPECT_EQ(gui_run_queued_events(record_event), 0);
    EXPECT_EQ(gui_fake()[g_gui_objects[sibling].hwnd].visible, 1);
    EXPECT_EQ(gui_fake()[g_gui_objects[main].hwnd].visible, 1);
}

// g_answer is 1 here, so the close counts as taken and hiding the window is left to the program.
TEST_F(EventQueue, handled_close_keeps_the_window) {
    int w = shown_window();
    gui_event_push(w);
    EXPECT_EQ(gui_run_queued_events(record_event), 0);
    EXPECT_EQ(g_gui_objects[w].hidden, 0);
}

// The window is still visible, so the result 1 comes from g_gui_quit alone. The flag is looked at
// between events, which is why the close pushed second is still queued.
TEST_F(EventQueue, quit_flag_ends_the_drain_and_keeps_the_rest) {
    int w = shown_window();
    gui_event_push(-w);
    gui_event_push(w);
    EXPECT_EQ(gui_run_queued_events([](EventCode c) {
                  g_ran.push_back(c);
                  g_gui_quit = 1;
                  return 1;
              }),
              1);
    EXPECT_EQ(g_ran, std::vector<EventCode>{-w});
    EXPECT_EQ(queued(), std::vector<EventCode>{w});
}

TEST_F(EventQueue, empty_queue_ends_the_loop_only_when_nothing_shows) {
    EXPECT_EQ(gui_run_queued_events(record_event), 1);
    int w = shown_window();
    EXPECT_EQ(gui_run_queued_events(record_event), 0);
    gui_fake()[g_gui_objects[w].hwnd].visible = 0;
    // A tray icon counts as visible without any window, so it keeps the loop alive until its
    // hidden flag is set.
    g_gui_objects[3].kind = GUI_TRAYICON;
    EXPECT_EQ(gui_count_visible(), 1);
    EXPECT_EQ(gui_run_queued_events(record_event), 0);
    g_gui_objects[3].hidden = 1;
    EXPECT_EQ(gui_run_queued_events(record_event), 1);
}

TEST_F(EventQueue, canvas_clicks_cleared_after_its_event_outside_a_frame) {
    shown_window();
    int canvas = gui_fake_control(GUI_CANVAS);
    // With g_frame_mode at 0 the click count is cleared once the canvas event has run; with 1 the
    // count of 3 survives the drain.
    for (int frame_mode : {0, 1}) {
        g_frame_mode = frame_mode;
        g_gui_objects[canvas].clicks = 3;
        gui_event_push(canvas);
        gui_run_queued_events(record_event);
        EXPECT_EQ(g_gui_objects[canvas].clicks, frame_mode ? 3 : 0);
    }
}

TEST_F(EventQueue, drains_in_order) {
    int w = shown_window();
    int a = gui_fake_control(GUI_BUTTON), b = gui_fake_control(GUI_LISTBOX);
    // The codes are out of order by handle and by class, so any sorting or grouping in the drain
    // would show.
    std::vector<EventCode> codes = {b, -b, a, gui_event_code(GUI_EVENT_EDIT, b, 63),
                                    gui_event_code(GUI_EVENT_RESIZE, w, 0)};
    for (EventCode c : codes) gui_event_push(c);
    gui_run_queued_events(record_event);
    EXPECT_EQ(g_ran, codes);
}

TEST(EventCodes, fields_of_a_code) {
    // Handle 1024 and slot 63 are large values for their fields; each must come back whole,
    // without spilling into its neighbour.
    EventCode c = gui_event_code(GUI_EVENT_DROP, 1024, 63);
    EXPECT_EQ(c & GUI_EVENT_HANDLE_MASK, 1024);
    EXPECT_EQ((c >> GUI_EVENT_SLOT_SHIFT) & GUI_EVENT_SLOT_MASK, 63);
    EXPECT_EQ(c & GUI_EVENT_CLASS_MASK, GUI_EVENT_DROP);
    // A control id is the handle plus 1000. Ids 1001 to 2024 map to 1 to 1024, and the ids just
    // outside that range give 0, which is no handle.
    EXPECT_EQ(gui_handle_of_control_id(1001), 1);
    EXPECT_EQ(gui_handle_of_control_id(2024), 1024);
    EXPECT_EQ(gui_handle_of_control_id(1000), 0);
    EXPECT_EQ(gui_handle_of_control_id(2025), 0);
}

TEST(GuiObjects, main_window_skips_children_and_bars) {
    gui_fake_reset();
    int bar = gui_fake_window(GUI_WINDOW_BAR);
    int child = gui_fake_window();
    g_gui_objects[child].child = 1;
    // Neither a bar nor a child window qualifies, and 0 means that there is no main window. The
    // bar is told apart by its style, as its kind is still GUI_WINDOW.
    EXPECT_EQ(gui_main_window(), 0);
    int main = gui_fake_window();
    EXPECT_EQ(gui_main_window(), main);
    EXPECT_EQ(gui_kind_of(0), GUI_FREE);
    EXPECT_EQ(gui_kind_of(1025), GUI_FREE);
    EXPECT_EQ(gui_kind_of(bar), GUI_WINDOW);
}

TEST(GuiObjects, items_from_text_skip_empty_pieces) {
    GuiObject o;
    // Empty pieces at the start, in the middle and at the end are dropped, while the space inside
    // "b c" stays. A null text empties the list and does not leave the old items in place.
    gui_items_from_text(o, "|a||b c|");
    EXPECT_EQ(o.items, (std::vector<std::string>{"a", "b c"}));
    gui_items_from_text(o, nullptr);
    EXPECT_TRUE(o.items.empty());
}

TEST(GuiObjects, item_list_kinds_and_default_title) {
    gui_fake_reset();
    gui_fake_window();
    int list = gui_fake_control(GUI_LISTBOX), label = gui_fake_control(GUI_LABEL);
    EXPECT_EQ(gui_item_list_object(list, "ADDITEM"), &g_gui_objects[list]);
    EXPECT_EQ(gui_item_list_object(label, "ADDITEM"), nullptr);
    EXPECT_STREQ(gui_error_text(), "ADDITEM needs a LISTBOX, TABLE, RADIO, DROPDOWN or TREEVIEW");
    // A given title wins; an empty or null one falls back to the current window's text, even if
    // that is empty too. The built-in name appears only when there is no current window.
    EXPECT_EQ(gui_default_title("Mine"), "Mine");
    g_gui_objects[1].text = "Main";
    EXPECT_EQ(gui_default_title(""), "Main");
    g_gui_objects[1].text = "";
    EXPECT_EQ(gui_default_title(nullptr), "");
    g_current_window = 0;
    EXPECT_EQ(gui_default_title(""), "quorlin");
}

TEST(GuiObjects, clear_input_state_and_free) {
    gui_fake_reset();
    g_key_down[3] = g_key_pressed[66] = 1;
    g_gui_objects[4].kind = GUI_CANVAS;
    g_gui_objects[4].buttons = 3;
    // Asserted so that the null check on pixels at the end shows a release and not an image that
    // was never there.
    ASSERT_EQ(img_create(g_gui_objects[4].image, 4, 4), 0);
    gui_clear_input_state();
    EXPECT_EQ(g_key_down[3] + g_key_pressed[66] + g_gui_objects[4].buttons, 0);
    gui_object_free(g_gui_objects[4]);
    EXPECT_EQ(g_gui_objects[4].kind, GUI_FREE);
    EXPECT_EQ(g_gui_objects[4].image.pixels, nullptr);
}

// Scaling computes value * dpi / 96 and rounds halves away from zero: 3 at 144 gives 4.5 and so 5,
// and -3 gives -5. 5 at 120 gives 6.25 and so 6. A divisor of 0 yields -1.
TEST(GuiScale, rounds_as_mul_div) {
    struct Case {
        int value, dpi, pixels;
    } cases[] = {{10, 96, 10}, {3, 144, 5},  {5, 120, 6}, {-3, 144, -5},
                 {1, 96, 1},   {7, 192, 14}, {0, 144, 0}};
    for (const Case& c : cases) {
        g_gui_dpi = c.dpi;
        EXPECT_EQ(gui_scale(c.value), c.pixels) << c.value << " at " << c.dpi;
    }
    g_gui_dpi = 144;
    EXPECT_EQ(gui_unscale(15), 10);
    EXPECT_EQ(gui_mul_div(1, 2, 0), -1);
    // Puts the shared DPI back to the value gui_fake_reset uses, since no fixture does it here.
    g_gui_dpi = 96;
}

// Letters take 0 to 25, digits 26 to 35, and named keys follow. F11 and F12 are 65 and 66, so they
// do not continue from F10 at 58. Case is ignored and aliases share an index, but the whole name
// must match: "ENTE" and "LEFTX" give -1, as does null.
TEST(GuiKeys, names_and_aliases) {
    struct Case {
        const char* name;
        int index;
    } cases[] = {{"a", 0},       {"Z", 25},     {"0", 26},      {"9", 35},      {"LEFT", 36},
                 {"left", 36},   {"Enter", 41}, {"RETURN", 41}, {"return", 41}, {"SHIFT", 45},
                 {"RSHIFT", 46}, {"F1", 49},    {"F10", 58},    {"DEL", 59},    {"PGDN", 64},
                 {"F11", 65},    {"f12", 66},   {"", -1},       {"F13", -1},    {"LEFTX", -1},
                 {"?", -1},      {"ENTE", -1}};
    for (const Case& c : cases) EXPECT_EQ(gui_key_index(c.name), c.index) << c.name;
    EXPECT_EQ(gui_key_index(nullptr), -1);
}

}  // namespace
