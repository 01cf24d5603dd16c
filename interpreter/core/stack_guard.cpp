// The native stack guard. The limit keeps 64 KB in reserve below the real end of the
// stack, so that the error itself can still be raised and unwound. The guard is off
// while its error unwinds; whoever catches the error arms it again at the same base.
#include "core/stack_guard.h"

#include "core/errors.h"
#include "core/run.h"

uintptr_t g_stack_floor = 0;

static const char STACK_OVERFLOW_FORMAT[] = "Out of stack space (%lu KB) - too deep recursion";

void stack_guard_arm(uintptr_t base)
{
    g_stack_base = base;
    stack_guard_rearm();
}

void stack_guard_rearm()
{
    g_stack_floor = g_stack_base > g_stack_limit ? g_stack_base - g_stack_limit : 0;
}

static unsigned long reported_kb()
{
    return static_cast<unsigned long>(g_stack_limit / 1024 + 64);
}

void raise_stack_overflow()
{
    g_stack_floor = 0;
    raise_runtime_error(STACK_OVERFLOW_FORMAT, reported_kb());
}

void raise_parse_stack_overflow()
{
    g_stack_floor = 0;
    raise_parse_error(STACK_OVERFLOW_FORMAT, reported_kb());
}
