// The event queue: window procedures append 32-bit event codes, the GUI loops drain them
// on the interpreter thread and run the program's SUBs through a callback. A code holds
// the handle in bits 0..10, a payload slot in bits 11..19 and the class in bits 20..22;
// a negative code is the ONCHANGE of its handle.
#pragma once
#include <cstdint>

typedef int32_t EventCode;

enum {
    GUI_EVENT_QUEUE_SIZE = 256,
    GUI_EVENT_RESIZE = 0x100000,
    GUI_EVENT_KEY = 0x200000,
    GUI_EVENT_FOCUS = 0x300000,
    GUI_EVENT_DROP = 0x400000,
    GUI_EVENT_LEAVE = 0x500000,
    GUI_EVENT_EDIT = 0x600000,
    GUI_EVENT_CLASS_MASK = 0x700000,
    GUI_EVENT_HANDLE_MASK = 0x7FF,
    GUI_EVENT_SLOT_SHIFT = 11,
    GUI_EVENT_SLOT_MASK = 0x1FF,
};

extern EventCode g_event_queue[GUI_EVENT_QUEUE_SIZE];
extern int g_event_count;
extern int g_event_suppress;

inline EventCode gui_event_code(int event_class, int handle, int slot) {
    return EventCode(event_class + handle + (slot << GUI_EVENT_SLOT_SHIFT));
}

// Appends unless the queue is full; suppression is the caller's test.
void gui_event_push(EventCode code);
// Appends unless suppressed, already queued or full.
void gui_event_push_once(EventCode code);

// Drains the queue in order; 1 when the calling loop must end, else 0. The callback
// returns 0 only for a main event that has no SUB.
int gui_run_queued_events(int (*callback)(EventCode code));
