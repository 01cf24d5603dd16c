// Shared by the parse and check targets: one input as the text of a program file, read,
// parsed and checked in this process as a new run would, to the run's exit code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/run.h"
#include "program_state.h"

// A USE line may name any file. Device files and the process's own files would stand
// for a machine, not for a program text (/dev/zero never ends), so such inputs are
// refused before anything is read.
inline bool fuzz_names_system_files(const std::string& text)
{
    return text.find("dev/") != std::string::npos || text.find("proc/") != std::string::npos;
}

// -1 for a refused input, else the exit code: only 0 and 10 may come out of a text.
inline int fuzz_run_program_text(const uint8_t* data, size_t size, bool check_only)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    if (fuzz_names_system_files(text))
        return -1;
    int stack_marker = 0;
    reset_program_state();
    g_program_name = "fuzz.bas";
    g_check_only = check_only ? 1 : 0;
    set_stack_limit(&stack_marker);
    int code = run_program(text);
    if (code != 0 && code != 10)
        abort();
    return code;
}
