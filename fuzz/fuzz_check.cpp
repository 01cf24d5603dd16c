// Fuzz target: a program text under -check, where the parser recovers at the next
// statement after each error and the checker collects every error (at most 20) instead
// of ending at the first.
#include "program_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_run_program_text(data, size, true) < 0 ? -1 : 0;
}
