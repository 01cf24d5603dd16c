// Statement executor: exec_block runs a statement list, exec_statement dispatches one
// statement by its kind through a table. The loops and conditions live here; DIM and
// its kin are in exec_dim.cpp, assignments, READ and SWAP in exec_assign.cpp.
#include "core/exec.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/channels.h"
#include "core/console.h"
#include "core/debugger.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/exec_call.h"
#include "core/numeric_code.h"
#include "core/random.h"
#include "core/stack_guard.h"
#include "core/stop_state.h"
#include "platform/sys.h"

// Defined in exec_dim.cpp and exec_assign.cpp.
int exec_dim(Node* node);
int exec_local(Node* node);
int exec_redim(Node* node);
int exec_shared(Node* node);
int exec_read(Node* node);
int exec_restore(Node* node);
int exec_swap(Node* node);
int exec_assign(Node* node);

namespace {

using StatementHandler = int (*)(Node*);

// Filled from make_handlers below, before main runs; declared here so that the block
// runner can dispatch without one more call.
std::array<StatementHandler, NODE_KIND_COUNT> g_handlers;
int exec_unknown(Node*);

constexpr int32_t ERRCODE_FILES = 2;

// File statements run with ERRCODE's file class; an error leaves the class set.
template <StatementHandler handler>
int in_file_class(Node* node)
{
    int32_t saved_class = g_errcode_class;
    g_errcode_class = ERRCODE_FILES;
    int result = handler(node);
    g_errcode_class = saved_class;
    return result;
}

inline int run_statement(Node* node)
{
    g_cur_line = node->line;
    g_cur_file = node->file;
    if (g_debug_on)
        debug_hook(node);
    if (node->kind < 0 || node->kind >= NODE_KIND_COUNT)
        return exec_unknown(node);
    return g_handlers[static_cast<size_t>(node->kind)](node);
}

// The statements of a block in order, until one ends it (EXIT, RETURN ...). Inline,
// so that the loops run their bodies without one more call per pass.
inline int run_block(Node* first)
{
    check_stack_depth();
    for (Node* node = first; node; node = node->next) {
        if (g_stop_requested.load(std::memory_order_relaxed) && stop_handler_due())
            run_onstop_handler();
        // A numeric assignment with compiled steps runs here: the hottest statement of
        // most loops, spared the dispatch.
        if (node->kind == NODE_ASSIGN && node->number_code_state == CODE_READY && !g_debug_on) {
            g_cur_line = node->line;
            g_cur_file = node->file;
            if (number_assignment_run(node))
                continue;
        }
        int result = run_statement(node);
        if (result != BLOCK_NEXT)
            return result;
    }
    return BLOCK_NEXT;
}

// A condition: any non-zero number is true; a string or a structure is refused.
bool condition_holds(Node* expr)
{
    double fast;
    if (eval_fast_number(expr, &fast))
        return fast != 0;
    Value v;
    eval_expr(&v, expr);
    if (v.kind != VAL_NUMBER) {
        value_release(&v);
        raise_runtime_error("A condition must be a logical expression, not a string");
    }
    return v.number != 0;
}

// An ELSEIF is an IF in the ELSE part; a long chain of them is followed in a loop.
int exec_if(Node* node)
{
    for (;;) {
        if (condition_holds(node->child1))
            return run_block(node->child2);
        Node* otherwise = node->child3;
        if (!otherwise)
            return BLOCK_NEXT;
        if (otherwise->kind != NODE_IF || otherwise->next)
            return run_block(otherwise);
        node = otherwise;
    }
}

int compare_with(const Value* selector, Node* expr)
{
    Value v;
    eval_expr(&v, expr);
    int order;
    try {
        order = value_compare(selector, &v);
    } catch (...) {
        value_release(&v);
        throw;
    }
    value_release(&v);
    return order;
}


bool case_item_matches(const Value* selector, Node* item)
{
    switch (item->kind) {
    case NODE_CASE_RANGE:
        return compare_with(selector, item->child1) >= 0 && compare_with(selector, item->child2) <= 0;
    case NODE_CASE_IS:
        return relation_holds(item->subkind, compare_with(selector, item->child1));
    default:
        return compare_with(selector, item->child1) == 0;
    }
}

bool case_matches(const Value* selector, Node* clause)
{
    if (clause->flag == 1)
        return true;
    for (Node* item = clause->child1; item; item = item->next)
        if (case_item_matches(selector, item))
            return true;
    return false;
}

// A number selector against numeric CASE items needs no Values; any other item sends
// the whole SELECT down the general path (the items tried so far had no side effects).
bool fast_case_item(double selector, Node* item, bool* matches)
{
    double a, b = 0;
    if (!eval_fast_number(item->child1, &a))
        return false;
    if (item->kind == NODE_CASE_RANGE) {
        if (!eval_fast_number(item->child2, &b))
            return false;
        *matches = selector >= a && selector <= b;
        return true;
    }
    int order = selector < a ? -1 : (selector > a ? 1 : 0);
    *matches = item->kind == NODE_CASE_IS ? relation_holds(item->subkind, order) : order == 0;
    return true;
}

// 1: this clause matches, 0: it does not, -1: an item needs the general path.
int fast_case_matches(double selector, Node* clause)
{
    if (clause->flag == 1)
        return 1;
    for (Node* item = clause->child1; item; item = item->next) {
        bool matches;
        if (!fast_case_item(selector, item, &matches))
            return -1;
        if (matches)
            return 1;
    }
    return 0;
}

Node* fast_select_clause(Node* node, double selector, bool* decided)
{
    for (Node* clause = node->child2; clause; clause = clause->next) {
        int outcome = fast_case_matches(selector, clause);
        if (outcome < 0) {
            *decided = false;
            return nullptr;
        }
        if (outcome == 1)
            return clause;
    }
    return nullptr;
}

Node* general_select_clause(Node* node, const Value* selector)
{
    for (Node* clause = node->child2; clause; clause = clause->next)
        if (case_matches(selector, clause))
            return clause;
    return nullptr;
}

int exec_select(Node* node)
{
    Node* chosen = nullptr;
    bool decided = false;
    double fast;
    if (eval_fast_number(node->child1, &fast)) {
        decided = true;
        chosen = fast_select_clause(node, fast, &decided);
    }
    if (!decided) {
        Value selector;
        eval_expr(&selector, node->child1);
        try {
            chosen = general_select_clause(node, &selector);
        } catch (...) {
            value_release(&selector);
            throw;
        }
        value_release(&selector);
    }
    if (!chosen) {
        g_cur_line = node->line;
        raise_runtime_error("SELECT CASE: no CASE matches (add CASE ELSE)");
    }
    return run_block(chosen->child2);
}

// WHILE (1) goes on while the condition holds, UNTIL (2) while it does not.
bool loop_test_passes(int32_t test, Node* condition)
{
    if (test == 0)
        return true;
    bool holds = condition_holds(condition);
    return test == 1 ? holds : !holds;
}

int exec_do(Node* node)
{
    for (;;) {
        if (!loop_test_passes(node->flag, node->child1))
            return BLOCK_NEXT;
        int result = run_block(node->child2);
        if (result == BLOCK_EXIT_DO)
            return BLOCK_NEXT;
        if (result != BLOCK_NEXT)
            return result;
        if (!loop_test_passes(node->subkind, node->child3))
            return BLOCK_NEXT;
    }
}

// The loop variable's storage, found and created as an assignment would.
Value* for_variable(Node* node)
{
    // The FOR node carries the name and keeps the variable cache a name node would.
    Value* slot = variable_target(node);
    if (slot->kind != VAL_NUMBER) {
        value_release(slot);
        *slot = number_value(0);
    }
    return slot;
}

int exec_for(Node* node)
{
    Value* slot = for_variable(node);
    double start = eval_number(node->child1);
    slot->number = start;
    double end = eval_number(node->child2);
    double step = node->child3 ? eval_number(node->child3) : 1;
    if (step == 0)
        raise_runtime_error("STEP 0 would loop forever");
    for (;;) {
        double x = slot->number;
        if (step > 0 ? x > end : x < end)
            return BLOCK_NEXT;
        int result = run_block(node->child4);
        if (result == BLOCK_EXIT_FOR)
            return BLOCK_NEXT;
        if (result != BLOCK_NEXT)
            return result;
        double next = slot->number + step;
        check_numeric_result(next);
        slot->number = next;
    }
}

int exec_exit(Node* node)
{
    return node->flag;
}

int exec_builtin_statement(Node* node)
{
    Value result;
    eval_expr(&result, node->child1);
    value_release(&result);
    return BLOCK_NEXT;
}

int exec_exec(Node* node)
{
    Value command;
    eval_expr(&command, node->child1);
    if (command.kind != VAL_STRING) {
        value_release(&command);
        raise_runtime_error("EXEC requires a string");
    }
    exec_command(value_text(&command), nullptr);
    value_release(&command);
    return BLOCK_NEXT;
}

int exec_randomize(Node*)
{
    rnd_randomize();
    return BLOCK_NEXT;
}

int exec_kill(Node* node)
{
    kill_statement(node->child1);
    return BLOCK_NEXT;
}

int exec_name(Node* node)
{
    rename_file_statement(node);
    return BLOCK_NEXT;
}

// Statements whose room is not part of this interpreter yet say so.
int exec_gui_group(Node*)
{
    raise_runtime_error("Window layout statements (ROW, PAGE, END ROW ...) need the GUI, "
                        "which is not built into this interpreter yet");
}

int exec_unknown(Node*)
{
    raise_runtime_error("Internal error: unknown statement");
}

std::array<StatementHandler, NODE_KIND_COUNT> make_handlers()
{
    std::array<StatementHandler, NODE_KIND_COUNT> table;
    table.fill(exec_unknown);
    table[NODE_ASSIGN] = exec_assign;
    table[NODE_PRINT] = exec_print;
    table[NODE_INPUT] = exec_input;
    table[NODE_LINE_INPUT] = exec_line_input;
    table[NODE_IF] = exec_if;
    table[NODE_SELECT] = exec_select;
    table[NODE_DO] = exec_do;
    table[NODE_FOR] = exec_for;
    table[NODE_EXIT] = exec_exit;
    table[NODE_CALL_STMT] = exec_call_statement;
    table[NODE_DIM] = exec_dim;
    table[NODE_STOP] = exec_stop;
    table[NODE_RANDOMIZE] = exec_randomize;
    table[NODE_CLS] = exec_cls;
    table[NODE_COLOR] = exec_color;
    table[NODE_LOCATE] = exec_locate;
    table[NODE_CLEAR] = exec_clear_screen;
    table[NODE_LOCAL] = exec_local;
    table[NODE_EXEC] = exec_exec;
    table[NODE_BUILTIN_STMT] = exec_builtin_statement;
    table[NODE_ROW] = exec_gui_group;
    table[NODE_END_GROUP] = exec_gui_group;
    table[NODE_PAGE] = exec_gui_group;
    table[NODE_OPEN] = in_file_class<exec_open>;
    table[NODE_CLOSE] = in_file_class<exec_close>;
    table[NODE_ERASE] = in_file_class<exec_erase_channel>;
    table[NODE_SET] = in_file_class<exec_set_channel>;
    table[NODE_ASK] = in_file_class<exec_ask_channel>;
    table[NODE_FIELD_CH] = in_file_class<exec_field>;
    table[NODE_GET] = in_file_class<exec_get>;
    table[NODE_PUT] = in_file_class<exec_put>;
    table[NODE_WRITE_CH] = in_file_class<exec_write_channel>;
    table[NODE_READ_CH] = in_file_class<exec_read_channel>;
    table[NODE_KILL] = in_file_class<exec_kill>;
    table[NODE_NAME] = in_file_class<exec_name>;
    table[NODE_READ] = exec_read;
    table[NODE_RESTORE] = exec_restore;
    table[NODE_TRY] = exec_try;
    table[NODE_SHARED] = exec_shared;
    table[NODE_ERROR] = exec_error;
    table[NODE_RETURN] = exec_return;
    table[NODE_REDIM] = exec_redim;
    table[NODE_SWAP] = exec_swap;
    table[NODE_ONSTOP] = exec_onstop;
    table[NODE_PRINTER] = exec_printer;
    table[NODE_LPRINT_END] = exec_lprint_end;
    return table;
}

const bool g_handlers_filled = (g_handlers = make_handlers(), true);

}  // namespace

int exec_block(Node* first)
{
    return run_block(first);
}

int exec_statement(Node* node)
{
    return run_statement(node);
}

void kill_statement(Node* expr)
{
    Value name;
    eval_expr(&name, expr);
    if (name.kind != VAL_STRING) {
        value_release(&name);
        raise_runtime_error("KILL needs a file name (string)");
    }
    if (remove(value_text(&name)) != 0) {
        char shown[300];
        format_into(shown, sizeof shown, "%s", value_text(&name));
        value_release(&name);
        raise_runtime_error("Cannot delete file %s", shown);
    }
    value_release(&name);
}

void rename_file_statement(Node* node)
{
    Value from, to;
    eval_expr(&from, node->child1);
    try {
        eval_expr(&to, node->child2);
    } catch (...) {
        value_release(&from);
        throw;
    }
    if (from.kind != VAL_STRING || to.kind != VAL_STRING) {
        value_release(&from);
        value_release(&to);
        raise_runtime_error("NAME ... AS needs file names (strings)");
    }
    if (rename(value_text(&from), value_text(&to)) != 0) {
        char shown[600];
        format_into(shown, sizeof shown, "%s to %s", value_text(&from), value_text(&to));
        value_release(&from);
        value_release(&to);
        raise_runtime_error("Cannot rename %s", shown);
    }
    value_release(&from);
    value_release(&to);
}

int exec_command(const char* command, char** capture)
{
    fflush(stdout);
    int code = sys_run_command(command, capture);
    if (capture && *capture)
        sys_crlf_to_lf(*capture);
    g_console_column = 0;
    return code;
}
