// The line-oriented debugger: the per-statement hook that decides when to stop, the
// command loop while stopped, the polling of the debug connection while running, and
// its start and end lines. One protocol serves the console (-debug) and a TCP peer.
#pragma once

#include <cstdint>

struct Node;

extern int32_t g_debug_on;  // exec_statement calls debug_hook while this is 1

void debug_hook(Node* statement);
// From raise_runtime_error when no TRY will catch the error.
void debug_error_stop();
// Console (port 0) or connection to 127.0.0.1:port; 0 when started, else the exit code.
int debug_start(int port);
// The "end" line of a run, when a connection is open or the console debugger is on.
void debug_end_line(int exit_code);
void debug_out(const char* format, ...) __attribute__((format(printf, 1, 2)));
