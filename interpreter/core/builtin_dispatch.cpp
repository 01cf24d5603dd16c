// Calls of built-in functions. The dispatcher and the handlers are not part of this
// interpreter yet: a call says so with a runtime error naming the built-in.
#include "core/builtin_dispatch.h"

#include "core/builtins.h"
#include "core/errors.h"

Value* builtin_call(Value* result, int id, Node*)
{
    int32_t saved_class = g_errcode_class;
    g_errcode_class = builtin_errcode_class(id);
    const char* name = id >= 0 && id < BUILTIN_COUNT ? g_builtins[id].name : "?";
    raise_runtime_error("%s: built-in functions are not built into this interpreter yet", name);
    g_errcode_class = saved_class;
    return result;
}
