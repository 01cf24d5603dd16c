// Compiled numeric expressions. A pure expression is turned once into postfix steps on
// its node; running them touches no Value and walks no tree. A step that meets anything
// but a number (a string variable, a text element) gives up, and because the expression
// is pure the caller may then evaluate it again the full way.
#include "core/numeric_code.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/errors.h"
#include "core/eval.h"
#include "core/exec_call.h"
#include "core/stack_guard.h"
#include "core/symbols.h"
#include "core/value.h"

namespace {

constexpr double WHOLE_LIMIT = 4503599627370496.0;  // 2^52: doubles this large are whole
constexpr int STACK_MAX = 64;

// Every compiled expression of the run; nodes live as long as the program does.
std::vector<std::unique_ptr<NumCode>> g_codes;

double power(double base, double exponent)
{
    bool whole = std::fabs(exponent) >= WHOLE_LIMIT || exponent == std::floor(exponent);
    if (base < 0 && !whole)
        raise_runtime_error("Negative number to a non-integer power");
    if (base == 0 && exponent < 0)
        raise_runtime_error("Zero to a negative power");
    return std::pow(base, exponent);
}

double integer_divide(double a, double b)
{
    if (b == 0)
        raise_runtime_error("Division by zero");
    double quotient = a / b;
    return std::fabs(quotient) >= WHOLE_LIMIT ? quotient : std::trunc(quotient);
}

// std::floor for |x| < 2^52 without the library call; a whole x (-0 too) stays itself.
double floor_below_limit(double x)
{
    double truncated = static_cast<double>(static_cast<int64_t>(x));
    if (truncated > x)
        return truncated - 1;
    return truncated == x ? x : truncated;
}

double modulo(double a, double b)
{
    if (b == 0)
        raise_runtime_error("Division by zero");
    double quotient = a / b;
    if (std::fabs(quotient) < WHOLE_LIMIT)
        quotient = floor_below_limit(quotient);
    return a - quotient * b;
}

bool list_is_pure(Node* first)
{
    for (Node* item = first; item; item = item->next)
        if (!expression_is_pure(item))
            return false;
    return true;
}

// ---- Compiling

bool is_arithmetic(int32_t op)
{
    return (op >= OP_ADD && op <= OP_POW) || op == OP_IDIV || op == OP_MOD;
}

bool is_comparison(int32_t op)
{
    return op >= OP_EQ && op <= OP_GE;
}

bool steps_read_variable(int32_t op);

bool reads_plain_variable(int32_t op)
{
    return op == NUM_VAR || op == NUM_VAR_ARITH_CONST || op == NUM_VAR_COMPARE_CONST ||
           (op >= NUM_VAR_ADD_CONST && op <= NUM_VAR_MUL_CONST);
}

struct Compiler {
    std::vector<NumOp> steps;
    int depth = 0;
    int max_depth = 0;
    bool calls_allowed = false;
    bool after_call = false;
    // Not compilable as a whole (an element read after a call), though each part may
    // be, so no node is marked as having no steps.
    bool refused = false;
    std::vector<int32_t> read_after_call;

    // Out of line, so that the frame of the recursive compile_node stays small: it sets
    // how deeply a program text may nest before the stack guard stops it.
    [[gnu::noinline]] void emit(int32_t op, int32_t count, Node* node, double number, int stack_change)
    {
        if (after_call && steps_read_variable(op)) {
            if (reads_plain_variable(op))
                read_after_call.push_back(static_cast<int32_t>(steps.size()));
            else
                refused = true;
        }
        steps.push_back(NumOp{op, count, node, number, SLOT_NONE});
        depth += stack_change;
        if (depth > max_depth)
            max_depth = depth;
    }
};

bool compile_node(Compiler* c, Node* node);

// One index, the commonest case, gets steps that check and address in place; an index
// that is a plain variable cannot fail, so it is read after the array's checks in the
// same step, as the full evaluation orders them.
bool compile_vector_element(Compiler* c, Node* node, bool store)
{
    Node* index = node->child1;
    if (index->kind == NODE_VARIABLE) {
        c->emit(store ? NUM_STORE_ELEM1_VAR : NUM_ELEM1_VAR, 0, node, 0, store ? 0 : 1);
        c->emit(NUM_OPERAND, 0, index, 0, 0);
        return true;
    }
    c->emit(NUM_ELEM_BEGIN1, 1, node, 0, 1);
    if (!compile_node(c, index))
        return false;
    c->emit(store ? NUM_STORE_ELEM1 : NUM_ELEM1_END, 0, node, 0, store ? -2 : -1);
    return true;
}

bool compile_element_steps(Compiler* c, Node* node, bool store);

// The indices of an element hold no calls: the steps find the array before its
// indices, which only pure indices make the same as the full evaluation.
bool compile_element(Compiler* c, Node* node, bool store)
{
    bool calls_allowed = c->calls_allowed;
    c->calls_allowed = false;
    bool compiled = compile_element_steps(c, node, store);
    c->calls_allowed = calls_allowed;
    return compiled;
}

bool compile_element_steps(Compiler* c, Node* node, bool store)
{
    int count = 0;
    for (Node* index = node->child1; index; index = index->next)
        count++;
    if (count == 1)
        return compile_vector_element(c, node, store);
    c->emit(NUM_ELEM_BEGIN, count, node, 0, 2);
    int d = 0;
    for (Node* index = node->child1; index; index = index->next, d++) {
        if (!compile_node(c, index))
            return false;
        c->emit(NUM_ELEM_INDEX, d, node, 0, -1);
    }
    c->emit(store ? NUM_STORE_ELEM : NUM_ELEM_END, 0, node, 0, store ? -3 : -1);
    return true;
}

// The step of its own for ADD, SUB and MUL in each form, or the general one.
int32_t arithmetic_step(int32_t general, int32_t op)
{
    int index = op == OP_ADD ? 0 : op == OP_SUB ? 1 : op == OP_MUL ? 2 : -1;
    if (index < 0)
        return general;
    switch (general) {
    case NUM_ARITH: return NUM_ADD + index;
    case NUM_ARITH_CONST: return NUM_ADD_CONST + index;
    default: return NUM_VAR_ADD_CONST + index;
    }
}

bool compile_binary(Compiler* c, Node* node)
{
    int32_t op = node->subkind;
    if (!is_arithmetic(op) && !is_comparison(op))
        return false;
    int32_t step = is_arithmetic(op) ? NUM_ARITH : NUM_COMPARE;
    Node* left = node->child1;
    Node* right = node->child2;
    if (right->kind == NODE_NUMBER && left->kind == NODE_VARIABLE) {
        c->emit(step == NUM_ARITH ? arithmetic_step(NUM_VAR_ARITH_CONST, op) : NUM_VAR_COMPARE_CONST,
                op, left, right->number, 1);
        return true;
    }
    if (!compile_node(c, left))
        return false;
    if (right->kind == NODE_NUMBER && step == NUM_ARITH) {
        c->emit(arithmetic_step(NUM_ARITH_CONST, op), op, node, right->number, 0);
        return true;
    }
    if (!compile_node(c, right))
        return false;
    c->emit(step == NUM_ARITH ? arithmetic_step(NUM_ARITH, op) : step, op, node, 0, -1);
    return true;
}

// AND and OR decide on the left operand when they can; the jump skips the right one.
bool compile_logical(Compiler* c, Node* node)
{
    if (!compile_node(c, node->child1))
        return false;
    size_t jump_at = c->steps.size();
    c->emit(node->kind == NODE_AND ? NUM_AND : NUM_OR, 0, node, 0, -1);
    if (!compile_node(c, node->child2))
        return false;
    c->emit(NUM_TRUTH, 0, node, 0, 0);
    c->steps[jump_at].count = static_cast<int32_t>(c->steps.size() - jump_at);
    return true;
}

constexpr int CALL_ARGS_MAX = 8;

// A FUNCTION or DEF with a numeric result whose parameters are plain numbers, given an
// argument for each: the call takes its numbers from the stack and leaves its result.
bool compile_call(Compiler* c, Node* node)
{
    const Procedure* proc = node->proc;
    if (!c->calls_allowed) {
        c->refused = true;
        return false;
    }
    if (!proc->is_function || proc->result_kind != VAL_NUMBER)
        return false;
    Node* arg = node->child1;
    int count = 0;
    for (const Node* param = proc->params; param; param = param->next, arg = arg->next, count++) {
        if (!arg || (param->flag & 1) || param->child2 || name_is_string(param->name) ||
            count == CALL_ARGS_MAX)
            return false;
        if (!compile_node(c, arg))
            return false;
    }
    if (arg)
        return false;
    c->emit(NUM_CALL, count, node, 0, 1 - count);
    c->after_call = true;
    return true;
}

bool compile_node_steps(Compiler* c, Node* node)
{
    switch (node->kind) {
    case NODE_NUMBER:
        c->emit(NUM_CONST, 0, node, node->number, 1);
        return true;
    case NODE_VARIABLE:
        if (resolve_call_node(node) == RESOLVED_PROCEDURE)
            return false;
        c->emit(NUM_VAR, 0, node, 0, 1);
        return true;
    case NODE_CALL:
        switch (resolve_call_node(node)) {
        case RESOLVED_PROCEDURE: return compile_call(c, node);
        case RESOLVED_NEITHER: return compile_element(c, node, false);
        default: return false;
        }
    case NODE_NEG:
    case NODE_NOT:
        if (!compile_node(c, node->child1))
            return false;
        c->emit(node->kind == NODE_NEG ? NUM_NEG : NUM_NOT, 0, node, 0, 0);
        return true;
    case NODE_AND:
    case NODE_OR:
        return compile_logical(c, node);
    case NODE_BINARY:
        return compile_binary(c, node);
    default:
        return false;
    }
}

// A node that cannot be compiled here cannot be compiled alone either: it says so, so
// that its own first evaluation does not walk its subtree again (a long chain of
// string additions would otherwise be walked once per node).
bool compile_node(Compiler* c, Node* node)
{
    check_stack_depth();
    if (compile_node_steps(c, node))
        return true;
    if (!c->refused)
        node->number_code_state = CODE_NONE;
    return false;
}

// A target that names one plain numeric place: a variable, not the FUNCTION result, or
// an element with pure indices. Its steps come after the value's, as the full
// assignment evaluates the value first.
bool compile_store(Compiler* c, Node* target)
{
    if (target->next || target->target_role != ROLE_PLAIN)
        return false;
    if (target->kind == NODE_VARIABLE) {
        if (resolve_call_node(target) == RESOLVED_PROCEDURE)
            return false;
        c->emit(NUM_STORE_VAR, 0, target, 0, 0);
        return true;
    }
    if (target->kind != NODE_CALL || !expression_is_pure(target))
        return false;
    return compile_element(c, target, true);
}

NumCode* keep_code(std::vector<NumOp>* steps)
{
    g_codes.push_back(std::make_unique<NumCode>());
    NumCode* code = g_codes.back().get();
    code->steps = std::move(*steps);
    code->has_calls = false;
    return code;
}

// s = s + x and s = s - x, the running total of so many loops, in one step after x.
// Reading s after x instead of before changes nothing, x being pure; the step leaves
// a variable that does not exist yet to the full assignment, which creates it.
bool compile_running_total(Compiler* c, Node* target, Node* value)
{
    if (target->next || target->kind != NODE_VARIABLE || target->target_role != ROLE_PLAIN ||
        value->kind != NODE_BINARY || (value->subkind != OP_ADD && value->subkind != OP_SUB))
        return false;
    Node* left = value->child1;
    if (left->kind != NODE_VARIABLE || strcmp(left->name, target->name) != 0 ||
        resolve_call_node(target) == RESOLVED_PROCEDURE)
        return false;
    if (!compile_node(c, value->child2))
        return false;
    c->emit(value->subkind == OP_ADD ? NUM_ADD_TO_VAR : NUM_SUB_TO_VAR, 0, target, 0, -1);
    return true;
}

bool is_spine_step(const Node* node)
{
    return node->kind == NODE_BINARY || node->kind == NODE_NEG || node->kind == NODE_NOT ||
           node->kind == NODE_AND || node->kind == NODE_OR;
}

bool names_text(const Node* node)
{
    if (node->kind == NODE_STRING || node->kind == NODE_SUBSTRING)
        return true;
    if (node->kind != NODE_VARIABLE && node->kind != NODE_CALL)
        return false;
    size_t length = node->name ? strlen(node->name) : 0;
    return length > 0 && node->name[length - 1] == '$';
}

// A long chain of joined texts ("a" + b$ + ...) would be walked to its far left end
// before its first operand shows that no number comes of it; the left spine is
// followed in a loop instead, and every step on it learns that it has no code.
bool starts_with_text(Node* expr)
{
    Node* leaf = expr;
    while (is_spine_step(leaf) && leaf->child1)
        leaf = leaf->child1;
    if (!names_text(leaf))
        return false;
    for (Node* step = expr; step != leaf; step = step->child1)
        step->number_code_state = CODE_NONE;
    return true;
}

[[gnu::noinline]] void compile_assignment(Node* assign)
{
    check_stack_depth();
    assign->number_code_state = CODE_NONE;
    Node* value = assign->child2;
    if (starts_with_text(value) || !expression_is_pure(value))
        return;
    Compiler c;
    if (!compile_running_total(&c, assign->child1, value)) {
        c = Compiler{};
        if (!compile_node(&c, value) || !compile_store(&c, assign->child1))
            return;
    }
    if (c.max_depth > STACK_MAX)
        return;
    c.emit(NUM_END, 0, assign, 0, 0);
    assign->number_code = keep_code(&c.steps);
    assign->number_code_state = CODE_READY;
}

// The code runs in the scope of the procedure whose body holds it, the one current now.
void note_parameter(NumCode* code)
{
    code->param_of = nullptr;
    const Procedure* proc = g_scope->proc;
    if (!proc)
        return;
    const char* name = code->steps[0].node->name;
    int32_t index = 0, found = -1;
    for (const Node* param = proc->params; param; param = param->next, index++)
        if (found < 0 && strcmp(param->name, name) == 0)
            found = index;
    if (found < 0)
        return;
    code->param_of = proc;
    code->param_slot = found;
    code->param_count = index;
}

[[gnu::noinline]] void compile_expression(Node* expr)
{
    check_stack_depth();
    expr->number_code_state = CODE_NONE;
    if (starts_with_text(expr))
        return;
    Compiler c;
    c.calls_allowed = true;
    if (!compile_node(&c, expr) || c.refused || c.max_depth > STACK_MAX)
        return;
    c.emit(NUM_END, 0, expr, 0, 0);
    int32_t first = c.steps[0].op;
    bool single = c.steps.size() == 2 &&
                  (first == NUM_VAR || first == NUM_VAR_ARITH_CONST || first == NUM_VAR_COMPARE_CONST ||
                   (first >= NUM_VAR_ADD_CONST && first <= NUM_VAR_MUL_CONST));
    expr->number_code = keep_code(&c.steps);
    expr->number_code->single = single;
    expr->number_code->has_calls = c.after_call;
    expr->number_code->read_after_call = std::move(c.read_after_call);
    if (single)
        note_parameter(expr->number_code);
    expr->number_code_state = CODE_READY;
}

// ---- Running

union Slot {
    double number;
    ArrayData* array;
    int64_t offset;
};

bool steps_read_variable(int32_t op)
{
    return op == NUM_VAR || op == NUM_VAR_ARITH_CONST || op == NUM_VAR_COMPARE_CONST ||
           (op >= NUM_VAR_ADD_CONST && op <= NUM_VAR_MUL_CONST) ||
           op == NUM_ELEM_BEGIN || op == NUM_ELEM_BEGIN1 || op == NUM_ELEM1_VAR ||
           op == NUM_OPERAND || op == NUM_STORE_VAR || op == NUM_STORE_ELEM1_VAR ||
           op == NUM_ADD_TO_VAR || op == NUM_SUB_TO_VAR;
}

// Looks the variables up again without creating any; a name not there yet is created
// by its step when it runs, as the evaluator would, which changes the layouts again.
[[gnu::noinline]] void bind_variables(NumCode* code, uint64_t locals_layout,
                                     uint64_t globals_layout)
{
    for (NumOp& step : code->steps)
        if (steps_read_variable(step.op))
            step.slot = scope_variable_slot(step.node);
    code->locals_layout = locals_layout;
    code->globals_layout = globals_layout;
}

// The slot arrays of the scope's tables, read once per run; creating a variable may
// move them, so the slow path reads them again.
struct ScopeSlots {
    Variable** locals;
    Variable** globals;

    void load(const Scope* scope)
    {
        locals = scope->locals->slots;
        globals = scope->globals ? scope->globals->slots : nullptr;
    }
};

inline Variable* step_variable(const NumOp* op, ScopeSlots* slots)
{
    int32_t slot = op->slot;
    if (slot >= 0)
        return slots->locals[slot];
    if (slot != SLOT_NONE)
        return slots->globals[~slot];
    // As the evaluator reads a name: created on first use.
    Variable* var = scope_variable(op->node);
    slots->load(g_scope);
    return var;
}

// Never a procedure: a pure expression has none.
inline bool variable_number(const NumOp* op, ScopeSlots* slots, double* out)
{
    const Value* v = step_variable(op, slots)->place;
    if (v->kind != VAL_NUMBER)
        return false;
    *out = v->number;
    return true;
}

// The array of an element step, checked as the full evaluation checks it: the array
// is looked up without creating anything, and any failed check raises there.
inline ArrayData* step_array(const NumOp* op, ScopeSlots* slots, int given)
{
    Variable* var = op->slot == SLOT_NONE ? nullptr : step_variable(op, slots);
    ArrayData* array = var && var->is_array ? var->array : nullptr;
    if (array && array->total > 0 && array->ndims == given)
        return array;
    return indexed_array_of_variable(var, op->node, given);
}

// The element at one index; out of range (or not a number) raises through the
// general addressing, which words the message.
inline Value* vector_item(ArrayData* array, const NumOp* op, double index)
{
    double rounded_up = index + 0.5;
    double lower = array->lower[0];
    if (rounded_up >= lower && rounded_up < lower + array->extent[0]) {
        int64_t whole = static_cast<int64_t>(rounded_up);
        if (static_cast<double>(whole) > rounded_up)
            whole--;
        return &array->items[whole - array->lower[0]];
    }
    return array_item_at(array, op->node->name, add_array_index(array, op->node->name, 0, index, 0));
}

// The element of a one-index step whose index is the NUM_OPERAND after it; nullptr
// when the index or the element is not a number.
[[gnu::always_inline]] inline Value* numeric_item_of_operand(const NumOp* op, ScopeSlots* slots)
{
    ArrayData* array = step_array(op, slots, 1);
    double index;
    if (!variable_number(op + 1, slots, &index))
        return nullptr;
    Value* item = vector_item(array, op, index);
    return item->kind == VAL_NUMBER ? item : nullptr;
}

inline double finite(double x)
{
    check_numeric_result(x);
    return x;
}

inline double checked_arithmetic(int32_t op, double a, double b)
{
    double result;
    switch (op) {
    case OP_ADD: result = a + b; break;
    case OP_SUB: result = a - b; break;
    case OP_MUL: result = a * b; break;
    case OP_MOD: result = modulo(a, b); break;
    default: result = number_arithmetic(op, a, b); break;
    }
    check_numeric_result(result);
    return result;
}

inline double compare(int32_t op, double a, double b)
{
    switch (op) {
    case OP_EQ: return a == b;
    case OP_NE: return a != b;
    case OP_LT: return a < b;
    case OP_GT: return a > b;
    case OP_LE: return a <= b;
    default: return a >= b;
    }
}


}  // namespace

double number_arithmetic(int32_t op, double a, double b)
{
    switch (op) {
    case OP_ADD: return a + b;
    case OP_SUB: return a - b;
    case OP_MUL: return a * b;
    case OP_DIV:
        if (b == 0)
            raise_runtime_error("Division by zero");
        return a / b;
    case OP_POW: return power(a, b);
    case OP_IDIV: return integer_divide(a, b);
    case OP_MOD: return modulo(a, b);
    default: return 0;
    }
}

bool expression_is_pure(Node* node)
{
    if (node->purity)
        return node->purity == 1;
    check_stack_depth();
    bool pure;
    switch (node->kind) {
    case NODE_NUMBER:
    case NODE_STRING:
        pure = true;
        break;
    case NODE_VARIABLE:
        pure = resolve_call_node(node) != RESOLVED_PROCEDURE;
        break;
    case NODE_CALL:
        pure = resolve_call_node(node) == RESOLVED_NEITHER && list_is_pure(node->child1);
        break;
    case NODE_NEG:
    case NODE_NOT:
        pure = expression_is_pure(node->child1);
        break;
    case NODE_AND:
    case NODE_OR:
    case NODE_BINARY:
        pure = expression_is_pure(node->child1) && expression_is_pure(node->child2);
        break;
    default:
        pure = false;
    }
    node->purity = pure ? 1 : 2;
    return pure;
}

namespace {

// The steps of a code: true with the number left on the stack, false when a step met
// something other than a number.
inline void check_bindings(NumCode* code, const Scope* scope)
{
    uint64_t locals_layout = scope->locals->layout;
    uint64_t globals_layout = scope->globals ? scope->globals->layout : 0;
    if (locals_layout != code->locals_layout || globals_layout != code->globals_layout)
        bind_variables(code, locals_layout, globals_layout);
}

// n, n - 1, n < 2: the commonest expressions of all, one step long.
inline bool run_single(NumCode* code, double* out)
{
    const Scope* scope = g_scope;
    const NumOp* op = code->steps.data();
    const Variable* var;
    if (code->param_of == scope->proc && code->param_of &&
        scope->locals->count == code->param_count) {
        var = scope->locals->slots[code->param_slot];
    } else {
        check_bindings(code, scope);
        int32_t slot = op->slot;
        if (slot >= 0)
            var = scope->locals->slots[slot];
        else if (slot != SLOT_NONE)
            var = scope->globals->slots[~slot];
        else
            var = scope_variable(op->node);
    }
    const Value* v = var->place;
    if (v->kind != VAL_NUMBER)
        return false;
    double x = v->number;
    if (op->op == NUM_VAR)
        *out = x;
    else if (op->op != NUM_VAR_COMPARE_CONST)
        *out = checked_arithmetic(op->count, x, op->number);
    else
        *out = compare(op->count, x, op->number);
    return true;
}

// Once a call has run the steps may not give up, so each variable read after the first
// call must hold a number now and keep it: a local of this procedure held in place,
// which no FUNCTION called meanwhile can reach (its arguments go by value).
inline bool calls_may_run(const NumCode* code, const Scope* scope, const ScopeSlots* slots)
{
    if (code->read_after_call.empty())
        return true;
    if (!scope->proc || scope->locals == &g_main_table)
        return false;
    for (int32_t index : code->read_after_call) {
        int32_t slot = code->steps[static_cast<size_t>(index)].slot;
        if (slot < 0)
            return false;
        const Variable* var = slots->locals[slot];
        if (var->place != &var->value || var->value.kind != VAL_NUMBER)
            return false;
    }
    return true;
}

// The numbers on the top of the stack, the arguments in order, go to the call; a
// single one, the commonest, is passed where it lies.
inline double call_with_numbers(const NumOp* op, const Slot* first)
{
    if (op->count == 1)
        return call_numeric_function(op->node->proc, &first->number);
    double args[CALL_ARGS_MAX];
    for (int32_t i = 0; i < op->count; i++)
        args[i] = first[i].number;
    return call_numeric_function(op->node->proc, args);
}

// Two versions: without calls, and with calls, which first makes sure that the steps
// cannot give up once a call has run.
template <bool WITH_CALLS>
bool run_steps_of(NumCode* code, double* out)
{
    const Scope* scope = g_scope;
    check_bindings(code, scope);
    ScopeSlots slots;
    slots.load(scope);
    if (WITH_CALLS && !calls_may_run(code, scope, &slots))
        return false;
    const NumOp* op = code->steps.data();
    Slot stack[STACK_MAX + 1];
    int sp = -1;
    // Each step jumps straight to the next one's code: one indirect jump per kind of
    // step predicts far better than the single jump of a switch.
    static const void* const STEPS[NUM_OP_COUNT] = {
        &&at_end,
        &&at_const,
        &&at_var,
        &&at_neg,
        &&at_not,
        &&at_truth,
        &&at_and,
        &&at_or,
        &&at_arith,
        &&at_compare,
        &&at_elem_begin,
        &&at_elem_index,
        &&at_elem_end,
        &&at_arith_const,
        &&at_var_arith_const,
        &&at_var_compare_const,
        &&at_elem1_var,
        &&at_elem_begin1,
        &&at_elem1_end,
        &&at_operand,
        &&at_store_var,
        &&at_store_elem1_var,
        &&at_store_elem1,
        &&at_store_elem,
        &&at_add,
        &&at_sub,
        &&at_mul,
        &&at_add_const,
        &&at_sub_const,
        &&at_mul_const,
        &&at_var_add_const,
        &&at_var_sub_const,
        &&at_var_mul_const,
        &&at_add_to_var,
        &&at_sub_to_var,
        &&at_call,
    };
#define NEXT_STEP goto* STEPS[(++op)->op]
    goto* STEPS[op->op];
    at_end:
        *out = stack[sp].number;
        return true;
    at_const:
        stack[++sp].number = op->number;
        NEXT_STEP;
    at_var:
        if (!variable_number(op, &slots, &stack[++sp].number))
            return false;
        NEXT_STEP;
    at_var_arith_const: {
        double x;
        if (!variable_number(op, &slots, &x))
            return false;
        stack[++sp].number = checked_arithmetic(op->count, x, op->number);
        NEXT_STEP;
    }
    at_var_compare_const: {
        double x;
        if (!variable_number(op, &slots, &x))
            return false;
        stack[++sp].number = compare(op->count, x, op->number);
        NEXT_STEP;
    }
    at_neg:
        stack[sp].number = -stack[sp].number;
        NEXT_STEP;
    at_not:
        stack[sp].number = stack[sp].number == 0;
        NEXT_STEP;
    at_truth:
        stack[sp].number = stack[sp].number != 0;
        NEXT_STEP;
    at_and:
        if (stack[sp].number == 0) {
            op += op->count - 1;
            NEXT_STEP;
        }
        sp--;
        NEXT_STEP;
    at_or:
        if (stack[sp].number != 0) {
            stack[sp].number = 1;
            op += op->count - 1;
            NEXT_STEP;
        }
        sp--;
        NEXT_STEP;
    at_arith:
        sp--;
        stack[sp].number = checked_arithmetic(op->count, stack[sp].number, stack[sp + 1].number);
        NEXT_STEP;
    at_arith_const:
        stack[sp].number = checked_arithmetic(op->count, stack[sp].number, op->number);
        NEXT_STEP;
    at_compare:
        sp--;
        stack[sp].number = compare(op->count, stack[sp].number, stack[sp + 1].number);
        NEXT_STEP;
    at_elem_begin:
        stack[sp + 1].array = step_array(op, &slots, op->count);
        stack[sp + 2].offset = 0;
        sp += 2;
        NEXT_STEP;
    at_elem_begin1:
        stack[++sp].array = step_array(op, &slots, 1);
        NEXT_STEP;
    at_elem1_var: {
        const Value* item = numeric_item_of_operand(op++, &slots);
        if (!item)
            return false;
        stack[++sp].number = item->number;
        NEXT_STEP;
    }
    at_elem1_end: {
        const Value* item = vector_item(stack[sp - 1].array, op, stack[sp].number);
        if (item->kind != VAL_NUMBER)
            return false;
        stack[--sp].number = item->number;
        NEXT_STEP;
    }
    at_store_elem1_var: {
        Value* item = numeric_item_of_operand(op++, &slots);
        if (!item)
            return false;
        item->number = stack[sp].number;
        *out = item->number;
        return true;
    }
    at_store_elem1: {
        Value* item = vector_item(stack[sp - 1].array, op, stack[sp].number);
        if (item->kind != VAL_NUMBER)
            return false;
        sp -= 2;
        item->number = stack[sp].number;
        *out = item->number;
        return true;
    }
    at_elem_index: {
        double index = stack[sp--].number;
        stack[sp].offset =
            add_array_index(stack[sp - 1].array, op->node->name, op->count, index, stack[sp].offset);
        NEXT_STEP;
    }
    at_store_var: {
        Value* v = step_variable(op, &slots)->place;
        if (v->kind != VAL_NUMBER)
            return false;
        v->number = stack[sp].number;
        *out = v->number;
        return true;
    }
    at_store_elem: {
        Value* item = array_item_at(stack[sp - 1].array, op->node->name, stack[sp].offset);
        if (item->kind != VAL_NUMBER)
            return false;
        sp -= 2;
        item->number = stack[sp].number;
        *out = item->number;
        return true;
    }
    at_elem_end: {
        const Value* item = array_item_at(stack[sp - 1].array, op->node->name, stack[sp].offset);
        if (item->kind != VAL_NUMBER)
            return false;
        stack[--sp].number = item->number;
        NEXT_STEP;
    }
    at_add:
        sp--;
        stack[sp].number = finite(stack[sp].number + stack[sp + 1].number);
        NEXT_STEP;
    at_sub:
        sp--;
        stack[sp].number = finite(stack[sp].number - stack[sp + 1].number);
        NEXT_STEP;
    at_mul:
        sp--;
        stack[sp].number = finite(stack[sp].number * stack[sp + 1].number);
        NEXT_STEP;
    at_add_const:
        stack[sp].number = finite(stack[sp].number + op->number);
        NEXT_STEP;
    at_sub_const:
        stack[sp].number = finite(stack[sp].number - op->number);
        NEXT_STEP;
    at_mul_const:
        stack[sp].number = finite(stack[sp].number * op->number);
        NEXT_STEP;
    at_var_add_const: {
        double x;
        if (!variable_number(op, &slots, &x))
            return false;
        stack[++sp].number = finite(x + op->number);
        NEXT_STEP;
    }
    at_var_sub_const: {
        double x;
        if (!variable_number(op, &slots, &x))
            return false;
        stack[++sp].number = finite(x - op->number);
        NEXT_STEP;
    }
    at_var_mul_const: {
        double x;
        if (!variable_number(op, &slots, &x))
            return false;
        stack[++sp].number = finite(x * op->number);
        NEXT_STEP;
    }
    at_add_to_var:
    at_sub_to_var: {
        if (op->slot == SLOT_NONE)
            return false;
        Value* v = step_variable(op, &slots)->place;
        if (v->kind != VAL_NUMBER)
            return false;
        double x = stack[sp].number;
        v->number = finite(op->op == NUM_ADD_TO_VAR ? v->number + x : v->number - x);
        *out = v->number;
        return true;
    }
    at_call:
        if constexpr (!WITH_CALLS) {
            return false;
        } else {
            sp -= op->count - 1;
            stack[sp].number = call_with_numbers(op, &stack[sp]);
            // The call may have made globals, which moves their slots.
            slots.load(scope);
            NEXT_STEP;
        }
    at_operand:
        return false;
#undef NEXT_STEP
}

bool run_steps(NumCode* code, double* out)
{
    return run_steps_of<false>(code, out);
}

// The first run compiles; an expression without steps answers false from then on.
[[gnu::noinline]] bool first_number_code_run(Node* expr, double* out, bool calls_wanted)
{
    if (expr->number_code_state == CODE_NONE || expr->number_code_state == CODE_WITH_CALLS)
        return false;
    compile_expression(expr);
    if (expr->number_code_state != CODE_READY)
        return false;
    NumCode* code = expr->number_code;
    if (code->has_calls) {
        expr->number_code_state = CODE_WITH_CALLS;
        return calls_wanted && run_steps_of<true>(code, out);
    }
    return code->single ? run_single(code, out) : run_steps(code, out);
}

}  // namespace

bool number_code_run(Node* expr, double* out)
{
    if (expr->number_code_state != CODE_READY)
        return first_number_code_run(expr, out, false);
    NumCode* code = expr->number_code;
    return code->single ? run_single(code, out) : run_steps(code, out);
}

bool number_code_run_calls(Node* expr, double* out)
{
    if (expr->kind == NODE_NUMBER) {
        *out = expr->number;
        return true;
    }
    NumCode* code = expr->number_code;
    switch (expr->number_code_state) {
    case CODE_READY:
        return code->single ? run_single(code, out) : run_steps(code, out);
    case CODE_WITH_CALLS:
        return run_steps_of<true>(code, out);
    default:
        return first_number_code_run(expr, out, true);
    }
}

bool number_assignment_run(Node* assign)
{
    if (assign->number_code_state != CODE_READY) {
        // The target's role is known after its first store, made the full way.
        if (assign->number_code_state == CODE_NONE || assign->child1->target_role == ROLE_NOT_KNOWN)
            return false;
        compile_assignment(assign);
        if (assign->number_code_state != CODE_READY)
            return false;
    }
    // The stored number is not wanted; a static place for it lets this be a tail call.
    static double stored;
    return run_steps(assign->number_code, &stored);
}
