// The event queue and its drain. Codes of freed handles and ticks of disabled timers
// are skipped when they come to run, never taken out early: a SUB that removes a
// control may run between the push and the drain.
#include "gui/gui_events.h"

#include <cstring>

#include "gui/gui_object.h"

EventCode g_event_queue[GUI_EVENT_QUEUE_SIZE];
int g_event_count = 0;
int g_event_suppress = 0;

void gui_event_push(EventCode code) {
    if (g_event_count < GUI_EVENT_QUEUE_SIZE) g_event_queue[g_event_count++] = code;
}

void gui_event_push_once(EventCode code) {
    if (g_event_suppress > 0 || g_event_count >= GUI_EVENT_QUEUE_SIZE) return;
    for (int i = 0; i < g_event_count; ++i)
        if (g_event_queue[i] == code) return;
    g_event_queue[g_event_count++] = code;
}

static EventCode take_head() {
    EventCode code = g_event_queue[0];
    --g_event_count;
    std::memmove(g_event_queue, g_event_queue + 1, size_t(g_event_count) * sizeof(EventCode));
    return code;
}

// A main event (click, tick, close...): 1 when the loop must end afterwards.
static int run_main_event(EventCode code, int (*callback)(EventCode)) {
    GuiObject& o = g_gui_objects[code];
    if (o.kind == GUI_FREE) return 0;
    if (o.kind == GUI_TIMER && !o.enabled) return 0;
    int handled = callback(code);
    // A close that no ONCLOSE SUB took: the window goes, and with the main window
    // every child window.
    if (handled == 0 && o.kind == GUI_WINDOW) {
        o.hidden = 1;
        gui_window_set_visible(o.hwnd, 0);
        gui_hide_child_windows(code);
    }
    if (!g_frame_mode && o.kind == GUI_CANVAS) o.clicks = 0;
    return gui_count_visible() == 0 ? 1 : 0;
}

int gui_run_queued_events(int (*callback)(EventCode code)) {
    for (;;) {
        if (g_event_count == 0) return g_gui_quit || gui_count_visible() == 0 ? 1 : 0;
        if (g_gui_quit) return 1;
        EventCode code = take_head();
        if (code < 0) {
            if (code >= -GUI_MAX_HANDLES && gui_kind_of(-code) != GUI_FREE) callback(code);
        } else if (code >= GUI_EVENT_RESIZE) {
            if (gui_kind_of(code & GUI_EVENT_HANDLE_MASK) != GUI_FREE) callback(code);
        } else if (code >= 1 && code <= GUI_MAX_HANDLES) {
            if (run_main_event(code, callback)) return 1;
        }
    }
}
