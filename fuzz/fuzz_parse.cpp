// Fuzz target: a program text through the lexer, the module loader, the parser and the
// static checks, as with QOR_PARSE_ONLY: the first error ends the run, nothing executes.
#include <cstdlib>

#include "program_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("QOR_PARSE_ONLY", "1", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_run_program_text(data, size, false) < 0 ? -1 : 0;
}
