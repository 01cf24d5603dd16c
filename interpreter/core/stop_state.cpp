// The stop request and ONSTOP flags. The console control handler thread reads the two
// ONSTOP flags and writes only the request; the interpreter thread does the rest.
#include "stop_state.h"

std::atomic<int32_t> g_stop_requested{0};
std::atomic<int32_t> g_onstop_armed{0};
std::atomic<int32_t> g_onstop_running{0};

int onstop_armed_idle()
{
    return g_onstop_armed.load() && !g_onstop_running.load();
}

int onstop_armed_running()
{
    return g_onstop_armed.load() && g_onstop_running.load();
}

void request_stop()
{
    if (onstop_armed_idle())
        g_stop_requested.store(1);
}

int stop_handler_due()
{
    return g_stop_requested.load() && onstop_armed_idle();
}
