// The native stack guard. The limit keeps 64 KB in reserve below the real end of the
// stack, so that the error itself can still be raised and unwound.
#include "core/stack_guard.h"

#include "core/errors.h"
#include "core/run.h"

uintptr_t g_stack_floor = 0;

void stack_guard_arm(uintptr_t base)
{
    g_stack_base = base;
    g_stack_floor = base > g_stack_limit ? base - g_stack_limit : 0;
}

void raise_stack_overflow()
{
    // Off while this error unwinds; whoever catches it may arm the guard again.
    stack_guard_arm(0);
    raise_runtime_error("Out of stack space (%lu KB) - too deep recursion",
                        static_cast<unsigned long>(g_stack_limit / 1024 + 64));
}
