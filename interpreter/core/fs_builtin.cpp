// File system built-ins and CSV reading. Not part of this interpreter yet: every call
// says so with a runtime error naming the built-in.
#include "core/builtin_dispatch.h"

#include "core/errors.h"

void fs_builtin(Value*, int, Value*, int, const char* name)
{
    raise_runtime_error("%s: the file functions are not built into this interpreter yet", name);
}

void fs_node_builtin(Value*, int, Node*, const char* name)
{
    raise_runtime_error("%s: the file functions are not built into this interpreter yet", name);
}
