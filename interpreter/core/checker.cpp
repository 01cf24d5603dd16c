// Static checks. The "needs USE" warnings go to the error stream in every mode: the
// built-in still runs, but the program should name its class.
#include "core/checker.h"

#include <cstdio>

#include "core/errors.h"
#include "core/run.h"
#include "core/symbols.h"

void check_use_warnings()
{
    for (int32_t c = MOD_GUI; c < MOD_CLASS_COUNT; c++) {
        if (!g_use_needed[c])
            continue;
        const char* class_name = module_class_name(c);
        fflush(stdout);
        stream_printf(stderr, "%s, line %d: warning: %s needs USE %s (add USE %s at the top of the program)\n",
                      g_program_name.c_str(), g_use_needed[c], g_use_needed_name[c], class_name,
                      class_name);
    }
}
