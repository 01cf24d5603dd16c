// The stop request and ONSTOP flags shared with the console control handler, which
// runs on a thread of its own: these flags are the only state that thread touches.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<int32_t> g_stop_requested;
extern std::atomic<int32_t> g_onstop_armed;    // an ONSTOP handler is set
extern std::atomic<int32_t> g_onstop_running;  // that handler is running now

int onstop_armed_idle();     // armed and not running
int onstop_armed_running();  // armed and running
void request_stop();         // sets the request when a handler is armed and idle
int stop_handler_due();      // a stop was requested and the handler may run
