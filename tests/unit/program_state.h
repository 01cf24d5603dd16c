// Test support: puts every piece of parse and run state back to what a new process has,
// so that each case reads its program from scratch.
#pragma once

void reset_program_state();
