// The native stack guard: deep recursion in a program or in a nested expression ends
// with a runtime error instead of a crash.
#pragma once

void check_stack_depth();
