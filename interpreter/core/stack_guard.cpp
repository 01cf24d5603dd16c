// The native stack guard. The limit keeps 64 KB in reserve below the real end of the
// stack, so that the error itself can still be raised and unwound.
#include "core/stack_guard.h"

#include <cstdint>

#include "core/errors.h"
#include "core/run.h"

void check_stack_depth()
{
    if (g_stack_base == 0)
        return;
    char marker;
    uintptr_t here = reinterpret_cast<uintptr_t>(&marker);
    uint64_t distance = here > g_stack_base ? here - g_stack_base : g_stack_base - here;
    if (distance <= g_stack_limit)
        return;
    // Off while this error unwinds; whoever catches it may arm the guard again.
    g_stack_base = 0;
    raise_runtime_error("Out of stack space (%lu KB) - too deep recursion",
                        static_cast<unsigned long>(g_stack_limit / 1024 + 64));
}
