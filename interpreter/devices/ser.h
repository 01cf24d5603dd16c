// The serial room as the rest of the interpreter sees it: the SERIAL built-ins are
// ser_builtin and ser_builtin_arrays (declared with the dispatcher's handlers); the end
// of a run closes the ports the program left open.
#pragma once

// Closes every open port and frees its buffer. Safe to call more than once.
void ser_shutdown();
