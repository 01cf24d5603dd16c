// Procedure calls. The executor that runs procedure bodies is not part of this
// interpreter yet: a call says so with a runtime error naming the procedure.
#include "core/exec_call.h"

#include "core/errors.h"

Value* call_procedure(Value* result, Procedure* proc, Node*)
{
    raise_runtime_error("%s: procedure calls are not built into this interpreter yet", proc->name);
    return result;
}
