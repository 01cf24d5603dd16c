// Control transfers beyond statement sequencing: calls of SUB, FUNCTION and DEF with
// their parameter binding, RETURN, TRY ... CATCH, ERROR, STOP, ONSTOP and its handler,
// and the clock and stop-aware sleep. A call releases its locals on every way out, so
// an error caught by a TRY never leaves a procedure's variables reachable or leaked.
#include "core/exec_call.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/console.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/exec.h"
#include "core/numeric_code.h"
#include "core/run.h"
#include "core/stack_guard.h"
#include "core/stop_state.h"
#include "platform/sys.h"

int32_t g_call_depth = 0;
CallRecord g_call_records[CALL_DEPTH_MAX + 1];
Procedure* g_onstop_handler = nullptr;
char g_err_text[ERROR_TEXT_SIZE];
int32_t g_err_line = 0;
int32_t g_err_code = 0;

constexpr int PROC_NAME_MAX = 127;
constexpr int32_t ERROR_CODE_DEFAULT = 100;
constexpr double ERROR_CODE_MAX = 1000000;
constexpr int32_t ONSTOP_EXIT_CODE = 10;
constexpr double DELAY_SLICE_MS = 50;

static const char* const CALL_OF_FUNCTION = "%s is a FUNCTION - use it in an expression, not with CALL";
static const char* const WRONG_RETURN_TYPE = "Function %s returns the wrong type (number/string)";

// ---- Parameter binding -------------------------------------------------------------

static int32_t kind_of_name(const char* name)
{
    return name_is_string(name) ? VAL_STRING : VAL_NUMBER;
}

[[noreturn]] static void raise_wrong_count(const Procedure* proc)
{
    raise_runtime_error("Wrong number of arguments for %s", proc->name);
}

// The rules a scalar parameter puts on the value it receives; value is not released.
// name_kind is the kind the parameter's name gives (its variable starts with it).
static void check_scalar_argument(const Value* value, const Node* param, int32_t name_kind,
                                  int number, const Procedure* proc)
{
    const Node* type = param->child2;
    if (type) {
        if (value->kind != VAL_STRUCT || strcmp(value->structure->type->name, type->name) != 0)
            raise_runtime_error("Argument %d for %s must be a structure %s", number, proc->name,
                                type->name);
        return;
    }
    if (value->kind == VAL_STRUCT)
        raise_runtime_error("Argument %d for %s is a structure - declare the parameter as %s AS %s",
                            number, proc->name, param->name, value->structure->type->name);
    if (value->kind != name_kind)
        raise_runtime_error("Type mismatch in argument %d for %s (number/string)", number,
                            proc->name);
}

// Parameters are bound in order with nothing between them, so parameter number
// `number` is slot number - 1: already there in a table kept from the last call.
static Variable* parameter_variable(VarTable* locals, const Node* param, int number)
{
    if (number <= locals->count)
        return locals->slots[number - 1];
    return var_table_add(locals, param->name);
}

static void bind_array(VarTable* locals, const Node* param, Node* arg, int number,
                       const Procedure* proc)
{
    ArrayData* array = array_of_arg_node(arg);
    if (!array)
        raise_runtime_error("Argument %d for %s must be an array", number, proc->name);
    if (name_is_string(param->name) != name_is_string(arg->name))
        raise_runtime_error("Array type mismatch in argument %d for %s", number, proc->name);
    variable_set_array(parameter_variable(locals, param, number), array, false);
}

// A SUB shares the caller's storage for names, elements and fields; a name that is a
// FUNCTION, or an index that names a built-in, is a call and goes by value.
static bool binds_by_reference(const Procedure* proc, Node* arg)
{
    if (proc->is_function)
        return false;
    switch (arg->kind) {
    case NODE_VARIABLE:
        return resolve_call_node(arg) != RESOLVED_PROCEDURE;
    case NODE_CALL:
        return resolve_call_node(arg) == RESOLVED_NEITHER;
    case NODE_FIELD:
        return true;
    default:
        return false;
    }
}

// The caller's variable, found (and created) as the evaluator finds it.
static Value* caller_variable_slot(Node* arg)
{
    Variable* var = scope_variable(arg);
    if (var->is_array)
        raise_runtime_error("%s is an array - give an index", arg->name);
    return var->ref ? var->ref : &var->value;
}

static void bind_reference(VarTable* locals, const Node* param, Node* arg, int number,
                           const Procedure* proc)
{
    Value* slot = arg->kind == NODE_VARIABLE ? caller_variable_slot(arg) : target_value(arg);
    Variable* var = parameter_variable(locals, param, number);
    check_scalar_argument(slot, param, var->value.kind, number, proc);
    variable_set_reference(var, slot);
}

static void bind_value(VarTable* locals, const Node* param, Node* arg, int number,
                       const Procedure* proc)
{
    Value value;
    double fast;
    bool is_number = number_code_run_calls(arg, &fast);
    if (!is_number)
        eval_expr(&value, arg);
    Variable* var = parameter_variable(locals, param, number);
    if (is_number) {
        // A number for a plain numeric parameter, the commonest binding, goes straight in.
        if (!param->child2 && var->value.kind == VAL_NUMBER) {
            var->value.number = fast;
            return;
        }
        value = number_value(fast);
    }
    // The usual case, a plain parameter given its kind, needs no further look.
    if (param->child2 || value.kind != var->value.kind) {
        try {
            check_scalar_argument(&value, param, var->value.kind, number, proc);
        } catch (...) {
            value_release(&value);
            throw;
        }
    }
    var->value = value;
}

// Pairs arguments with parameters in the caller's scope; returns the first parameter
// left without an argument (the rest have defaults, which the parser keeps last).
static Node* bind_arguments(VarTable* locals, const Procedure* proc, Node* arg)
{
    Node* param = proc->params;
    for (int number = 1; arg; arg = arg->next, param = param->next, number++) {
        if (!param)
            raise_wrong_count(proc);
        if (param->flag & 1)
            bind_array(locals, param, arg, number, proc);
        else if (binds_by_reference(proc, arg))
            bind_reference(locals, param, arg, number, proc);
        else
            bind_value(locals, param, arg, number, proc);
    }
    for (const Node* rest = param; rest; rest = rest->next)
        if (!rest->child3)
            raise_wrong_count(proc);
    return param;
}

// Runs in the new scope, so a default sees the parameters before it; each local is
// added only once its value is known.
static void bind_defaults(VarTable* locals, const Procedure* proc, Node* param)
{
    for (; param; param = param->next) {
        Value value;
        eval_expr(&value, param->child3);
        if (value.kind != kind_of_name(param->name)) {
            value_release(&value);
            raise_runtime_error("Default value of %s in %s has the wrong type (number/string)",
                                param->name, proc->name);
        }
        var_table_add(locals, param->name)->value = value;
    }
}

// ---- Calls -------------------------------------------------------------------------

// What the calls of a procedure learn on the first one: its parameter count and the
// kind each parameter's name gives, so that a table kept from the last call can be
// bound again (var_table_take_kept).
struct CallShape {
    int32_t param_count;
    std::vector<int32_t> kinds;
};

static std::vector<std::unique_ptr<CallShape>> g_call_shapes;

[[gnu::noinline]] static CallShape* call_shape_made(Procedure* proc)
{
    g_call_shapes.push_back(std::make_unique<CallShape>());
    CallShape* shape = g_call_shapes.back().get();
    for (const Node* param = proc->params; param; param = param->next)
        shape->kinds.push_back(kind_of_name(param->name));
    shape->param_count = static_cast<int32_t>(shape->kinds.size());
    proc->call_shape = shape;
    return shape;
}

// A call with an argument for every parameter takes a kept table when there is one;
// any other call binds defaults in the new scope and needs an empty table.
static VarTable* call_locals(Procedure* proc, int32_t given)
{
    const CallShape* shape = proc->call_shape ? proc->call_shape : call_shape_made(proc);
    if (given == shape->param_count && given > 0)
        if (VarTable* kept = var_table_take_kept(proc))
            return kept;
    return var_table_new();
}

// A table that still holds the parameters alone is kept for the next call.
static void release_locals(VarTable* locals, const Procedure* proc)
{
    const CallShape* shape = proc->call_shape;
    if (locals->count == shape->param_count && locals->count > 0)
        var_table_keep(locals, proc, shape->kinds.data());
    else
        var_table_free(locals);
}

static Value initial_result(const Procedure* proc)
{
    Value result = number_value(0);
    result.kind = proc->result_kind;
    return result;
}

static void enter_call_depth(Procedure* proc, int32_t line, const char* file)
{
    if (g_call_depth >= CALL_DEPTH_MAX)
        raise_runtime_error("Recursion too deep (over %d calls)", CALL_DEPTH_MAX);
    g_call_depth++;
    g_call_records[g_call_depth] = CallRecord{proc, line, file};
}

static void run_def_body(Procedure* proc)
{
    Value value;
    eval_expr(&value, proc->body);
    if (value.kind != g_scope->result.kind) {
        value_release(&value);
        raise_runtime_error(WRONG_RETURN_TYPE, proc->name);
    }
    value_release(&g_scope->result);
    g_scope->result = value;
}

[[gnu::always_inline]] inline static void run_body(Procedure* proc)
{
    if (proc->is_def) {
        run_def_body(proc);
        return;
    }
    int outcome = exec_block(proc->body);
    if (outcome == BLOCK_EXIT_DO)
        raise_runtime_error("EXIT DO outside a DO loop");
    if (outcome == BLOCK_EXIT_FOR)
        raise_runtime_error("EXIT FOR outside a FOR loop");
}

// One call in progress: the caller's state it puts back, and the callee's scope.
struct Call {
    Scope* caller;
    int32_t line;
    const char* file;
    int32_t depth;
    Scope scope;
};

[[gnu::always_inline]] inline static void call_begin(Call* call, Procedure* proc, int32_t given)
{
    call->caller = g_scope;
    call->line = g_cur_line;
    call->file = g_cur_file;
    call->depth = g_call_depth;
    call->scope.locals = call_locals(proc, given);
    call->scope.globals = proc->is_external ? nullptr : &g_main_table;
    call->scope.proc = proc;
    call->scope.result = initial_result(proc);
}

// The line and file stay where the error happened: ERRLINE and the report name them.
// Scope, depth and locals go back to the caller's state now.
static void call_abandon(Call* call)
{
    g_scope = call->caller;
    g_call_depth = call->depth;
    value_release(&call->scope.result);
    var_table_free(call->scope.locals);
}

[[gnu::always_inline]] inline static void call_end(Call* call, const Procedure* proc)
{
    g_call_depth = call->depth;
    g_scope = call->caller;
    release_locals(call->scope.locals, proc);
    g_cur_line = call->line;
    g_cur_file = call->file;
}

Value* call_procedure(Value* result, Procedure* proc, Node* first_argument)
{
    int32_t given = 0;
    for (const Node* arg = first_argument; arg; arg = arg->next)
        given++;
    Call call;
    call_begin(&call, proc, given);
    try {
        Node* missing = bind_arguments(call.scope.locals, proc, first_argument);
        enter_call_depth(proc, call.line, call.file);
        g_scope = &call.scope;
        bind_defaults(call.scope.locals, proc, missing);
        run_body(proc);
    } catch (...) {
        call_abandon(&call);
        throw;
    }
    call_end(&call, proc);
    *result = call.scope.result;
    return result;
}

double call_numeric_function(Procedure* proc, const double* args)
{
    Call call;
    // Before the first call there is no shape, and no table kept either.
    call_begin(&call, proc, proc->call_shape ? proc->call_shape->param_count : -1);
    try {
        VarTable* locals = call.scope.locals;
        int number = 1;
        for (const Node* param = proc->params; param; param = param->next, number++)
            parameter_variable(locals, param, number)->value.number = args[number - 1];
        enter_call_depth(proc, call.line, call.file);
        g_scope = &call.scope;
        run_body(proc);
    } catch (...) {
        call_abandon(&call);
        throw;
    }
    call_end(&call, proc);
    // A numeric FUNCTION's result is a number: RETURN and the result's assignment see to it.
    double result = call.scope.result.number;
    value_release(&call.scope.result);
    return result;
}

// ---- CALL and RETURN ---------------------------------------------------------------

static Procedure* static_call_target(Node* node)
{
    if (resolve_call_node(node) != RESOLVED_PROCEDURE)
        raise_runtime_error("Unknown procedure %s", node->name);
    return node->proc;
}

// A string value cut to PROC_NAME_MAX bytes and upper-cased, as procedure names are
// stored; the value is released. False when it was not a string.
static bool take_procedure_name(Value* value, char name[PROC_NAME_MAX + 1])
{
    if (value->kind != VAL_STRING) {
        value_release(value);
        return false;
    }
    const char* text = value_text(value);
    size_t length = strlen(text);
    if (length > PROC_NAME_MAX)
        length = PROC_NAME_MAX;
    for (size_t i = 0; i < length; i++) {
        char c = text[i];
        name[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    name[length] = '\0';
    value_release(value);
    return true;
}

static Procedure* dynamic_call_target(Node* node)
{
    Value value;
    eval_expr(&value, node->child2);
    char name[PROC_NAME_MAX + 1];
    if (!take_procedure_name(&value, name))
        raise_runtime_error("CALL: the procedure name must be a string");
    if (!name[0])
        raise_runtime_error("CALL: empty procedure name");
    Procedure* proc = find_procedure(name);
    if (!proc)
        raise_runtime_error("CALL: unknown procedure %s", name);
    return proc;
}

int exec_call_statement(Node* node)
{
    Procedure* proc = node->flag & 1 ? dynamic_call_target(node) : static_call_target(node);
    if (proc->is_function)
        raise_runtime_error(CALL_OF_FUNCTION, proc->name);
    Value result;
    call_procedure(&result, proc, node->child1);
    value_release(&result);
    return BLOCK_NEXT;
}

int exec_return(Node* node)
{
    Procedure* proc = g_scope->proc;
    bool in_function = proc && proc->is_function;
    if (node->child1) {
        if (!in_function)
            raise_runtime_error("RETURN with a value is only for FUNCTION (in SUB use just RETURN)");
        Value value;
        double fast;
        if (number_code_run_calls(node->child1, &fast)) {
            // A number for a numeric FUNCTION: the result holds nothing to release.
            if (g_scope->result.kind == VAL_NUMBER) {
                g_scope->result.number = fast;
                return BLOCK_EXIT_FUNCTION;
            }
            value = number_value(fast);
        } else {
            eval_expr(&value, node->child1);
        }
        if (value.kind != g_scope->result.kind) {
            value_release(&value);
            raise_runtime_error(WRONG_RETURN_TYPE, proc->name);
        }
        value_release(&g_scope->result);
        g_scope->result = value;
    }
    return in_function ? BLOCK_EXIT_FUNCTION : BLOCK_EXIT_SUB;
}

// ---- ERROR and STOP ----------------------------------------------------------------

static int32_t error_code_of(Node* expr)
{
    if (!expr)
        return ERROR_CODE_DEFAULT;
    double code = static_cast<double>(round_to_long(eval_number(expr)));
    if (!(code >= 1 && code <= ERROR_CODE_MAX))
        raise_runtime_error("ERROR: the code must be 1-1000000");
    return static_cast<int32_t>(code);
}

int exec_error(Node* node)
{
    Value text;
    eval_expr(&text, node->child1);
    if (text.kind != VAL_STRING) {
        value_release(&text);
        raise_runtime_error("ERROR needs a text");
    }
    int32_t code;
    try {
        code = error_code_of(node->child2);
    } catch (...) {
        value_release(&text);
        throw;
    }
    char message[ERROR_TEXT_SIZE];
    format_into(message, sizeof message, "%s", text.text ? text.text : "Error");
    value_release(&text);
    g_pending_errcode = code;
    raise_runtime_error("%s", message);
}

int exec_stop(Node* node)
{
    g_exit_code = node->child1 ? round_to_int(eval_number(node->child1)) : 0;
    throw EndUnwind{};
}

// ---- TRY ... CATCH -----------------------------------------------------------------

struct TrySave {
    ErrorTarget error_jmp;
    Scope* scope;
    int32_t call_depth;
    FILE* out_stream;
    int32_t* column_in_use;
    int32_t errcode_class;
};

static TrySave try_save()
{
    return TrySave{g_error_jmp,    g_scope,         g_call_depth, g_out_stream,
                   g_column_in_use, g_errcode_class};
}

static void try_restore_after_error(const TrySave* saved)
{
    g_scope = saved->scope;
    g_call_depth = saved->call_depth;
    g_out_stream = saved->out_stream;
    g_column_in_use = saved->column_in_use;
    g_errcode_class = saved->errcode_class;
    // A caught stack overflow switched the guard off; back here it may guard again.
    stack_guard_rearm();
}

static void note_caught_error()
{
    memcpy(g_err_text, g_error_text, sizeof g_err_text);
    g_err_text[ERROR_TEXT_SIZE - 1] = '\0';
    g_err_line = g_cur_line;
    g_err_code = g_errcode;
}

int exec_try(Node* node)
{
    TrySave saved = try_save();
    ErrorTarget target = error_target_new();
    g_error_jmp = target;
    try {
        int result = exec_block(node->child1);
        g_error_jmp = saved.error_jmp;
        return result;
    } catch (const ErrorUnwind& unwind) {
        g_error_jmp = saved.error_jmp;
        if (unwind.target != target)
            throw;
    } catch (...) {
        g_error_jmp = saved.error_jmp;
        throw;
    }
    // Out of the handler, so an error in the CATCH list unwinds as any other.
    try_restore_after_error(&saved);
    note_caught_error();
    g_cur_file = node->file;
    return exec_block(node->child2);
}

void error_jump_enter_toplevel(ErrorTarget* saved)
{
    *saved = g_error_jmp;
    g_error_jmp = g_toplevel_jmp;
}

void error_jump_restore(const ErrorTarget* saved)
{
    g_error_jmp = *saved;
}

// ---- ONSTOP ------------------------------------------------------------------------

static void onstop_disarm()
{
    g_onstop_handler = nullptr;
    g_onstop_armed.store(0);
    g_stop_requested.store(0);
    sys_set_ctrl_handler(0);
}

static bool needs_arguments(const Procedure* proc)
{
    for (const Node* param = proc->params; param; param = param->next)
        if (!param->child3)
            return true;
    return false;
}

static Procedure* onstop_target(const char* name)
{
    Procedure* proc = find_procedure(name);
    if (!proc)
        raise_runtime_error("ONSTOP: unknown procedure %s", name);
    if (proc->is_function)
        raise_runtime_error("ONSTOP: %s is a FUNCTION - give the name of a SUB", proc->name);
    if (needs_arguments(proc))
        raise_runtime_error(
            "ONSTOP: SUB %s must have no parameters (or only ones with default values)",
            proc->name);
    return proc;
}

int exec_onstop(Node* node)
{
    Value value;
    eval_expr(&value, node->child1);
    char name[PROC_NAME_MAX + 1];
    if (!take_procedure_name(&value, name))
        raise_runtime_error("ONSTOP: the SUB name must be a string, e.g. ONSTOP \"cleanup\"");
    if (g_onstop_running.load())
        return BLOCK_NEXT;
    if (!name[0]) {
        onstop_disarm();
        return BLOCK_NEXT;
    }
    g_onstop_handler = onstop_target(name);
    g_onstop_armed.store(1);
    sys_set_ctrl_handler(1);
    return BLOCK_NEXT;
}

void run_onstop_handler()
{
    g_stop_requested.store(0);
    g_onstop_running.store(1);
    if (g_onstop_handler) {
        Value result;
        call_procedure(&result, g_onstop_handler, nullptr);
        value_release(&result);
    }
    fflush(stdout);
    g_exit_code = ONSTOP_EXIT_CODE;
    throw EndUnwind{};
}

// ---- Time --------------------------------------------------------------------------

double clock_ms()
{
    return sys_clock_ms();
}

// With a handler armed the sleep is cut into slices, so that a stop request is seen
// within one slice and the next statement can run the handler.
void delay_ms(double ms)
{
    if (!(ms > 0))
        return;
    fflush(stdout);
    if (!g_onstop_armed.load()) {
        sys_sleep_ms(ms);
        return;
    }
    for (double left = ms; left > 0; left -= DELAY_SLICE_MS) {
        if (g_stop_requested.load())
            return;
        sys_sleep_ms(left < DELAY_SLICE_MS ? left : DELAY_SLICE_MS);
    }
}
