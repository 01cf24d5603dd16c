// The network room as the rest of the interpreter sees it: the NET built-ins are
// net_builtin and net_builtin_arrays (declared with the dispatcher's handlers); the idle
// pump that network waits run; the end of a run closes what the program left open.
#pragma once

// Set by the GUI room once it exists: pumps the windows' messages when a window is open.
// While it is NULL the idle pump has nothing to do.
extern void (*g_net_gui_pump)(void);

// The socket layer's idle hook: pumps the GUI at most every 100 ms of a network wait.
void net_idle_pump();
// Closes the MQTT connections and every open connection, then the TLS state and the
// socket layer. Safe to call more than once.
void net_shutdown();
