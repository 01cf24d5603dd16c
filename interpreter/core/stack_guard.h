// The native stack guard: deep recursion in a program or in a nested expression ends
// with a runtime error instead of a crash. Inline, since every evaluation passes it.
// Every recursion over program text (parser, checker, compiler, evaluator) passes it.
#pragma once

#include <cstdint>

extern uintptr_t g_stack_base;
extern uint64_t g_stack_limit;
// The lowest address the stack may reach; 0 while the guard is off. x86-64 stacks
// grow down on both targets, so one comparison is the whole check.
extern uintptr_t g_stack_floor;

// Arms the guard for a stack whose top is near base (0 switches it off).
void stack_guard_arm(uintptr_t base);
// Arms the guard again at the base it had, after an overflow error was caught.
void stack_guard_rearm();

// The error at the running statement's line, and the same error at the parser's token.
[[noreturn]] void raise_stack_overflow();
[[noreturn]] void raise_parse_stack_overflow();

// True between an overflow error and the re-arming by whoever caught it.
inline bool stack_guard_tripped()
{
    return g_stack_floor == 0 && g_stack_base != 0;
}

inline bool stack_guard_exceeded()
{
    char marker;
    return reinterpret_cast<uintptr_t>(&marker) < g_stack_floor;
}

inline void check_stack_depth()
{
    if (stack_guard_exceeded())
        raise_stack_overflow();
}

inline void check_parse_depth()
{
    if (stack_guard_exceeded())
        raise_parse_stack_overflow();
}
