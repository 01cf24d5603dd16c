// The native stack guard: deep recursion in a program or in a nested expression ends
// with a runtime error instead of a crash. Inline, since every evaluation passes it.
#pragma once

#include <cstdint>

extern uintptr_t g_stack_base;
extern uint64_t g_stack_limit;

[[noreturn]] void raise_stack_overflow();

inline void check_stack_depth()
{
    if (g_stack_base == 0)
        return;
    char marker;
    uintptr_t here = reinterpret_cast<uintptr_t>(&marker);
    uint64_t distance = here > g_stack_base ? here - g_stack_base : g_stack_base - here;
    if (distance > g_stack_limit)
        raise_stack_overflow();
}
