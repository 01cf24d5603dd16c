// The native stack guard: deep recursion in a program or in a nested expression ends
// with a runtime error instead of a crash. Inline, since every evaluation passes it.
#pragma once

#include <cstdint>

extern uintptr_t g_stack_base;
extern uint64_t g_stack_limit;
// The lowest address the stack may reach; 0 while the guard is off. x86-64 stacks
// grow down on both targets, so one comparison is the whole check.
extern uintptr_t g_stack_floor;

// Arms the guard for a stack whose top is near base (0 switches it off).
void stack_guard_arm(uintptr_t base);

[[noreturn]] void raise_stack_overflow();

inline void check_stack_depth()
{
    char marker;
    if (reinterpret_cast<uintptr_t>(&marker) < g_stack_floor)
        raise_stack_overflow();
}
