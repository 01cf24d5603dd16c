// Static checks: after parsing and before anything runs, the whole tree is walked for
// errors the grammar cannot see (calls, argument counts, operand and assignment types,
// early CONSTs, misplaced EXIT) and for warnings (LOCAL outside procedures, names read
// but never set, built-ins used without USE). Errors go out through report_check_error.
#include "core/checker.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/builtins.h"
#include "core/errors.h"
#include "core/module.h"
#include "core/node.h"
#include "core/parser.h"
#include "core/run.h"
#include "core/stack_guard.h"
#include "core/symbols.h"

// Walks the parsed program before it runs and reports errors and warnings. Calls are checked first
// from the list of call nodes. The tree is then walked twice: pass 0 collects which names are set,
// plain or structures, and pass 1 judges types and unknown names with that knowledge, so a name
// may be used before the place that sets it. EXIT placement and the warnings follow in walks of
// their own. Types are guessed from the name's suffix and the operators, and TYPE_UNKNOWN mostly
// keeps a check silent. The walks share the name lists below, which run_static_checks clears
// first.
enum StaticType : int32_t {
    TYPE_UNKNOWN = 0,
    TYPE_NUMBER = 1,
    TYPE_STRING = 2,
};

// An assignment of one variable to another, kept until pass 0 is over, because only then is it
// known whether the source is a structure. The names are borrowed from the tree.
struct CopyPair {
    const char* target;
    const char* source;
};

struct FillRow {
    const char* name;
    int32_t position;
};

struct SignatureRow {
    const char* name;
    const char* letters;
};

// Built-ins that store into the array passed at this 1-based position.
static const FillRow FILL_ROWS[] = {
    {"SPLIT", 2},    {"CSVREAD", 2},  {"FILES", 2},       {"FILEREADN", 2}, {"STRBYTES", 2},
    {"I2CRECVN", 2}, {"NETRECVN", 2}, {"SERIALRECVN", 2}, {"JSONSPLIT", 3}, {"APPEND", 1},
    {"INSERT", 1},   {"REMOVE", 1},   {"PRINTERS", 1},
};

// One letter per argument: s a string, n a number.
static const SignatureRow SIGNATURES[] = {
    {"LEN", "s"},       {"LEFT$", "sn"},    {"RIGHT$", "sn"}, {"MID$", "snn"},  {"UCASE$", "s"},
    {"LCASE$", "s"},    {"TRIM$", "s"},     {"LTRIM$", "s"},  {"RTRIM$", "s"},  {"VAL", "s"},
    {"ASC", "s"},       {"SPACE$", "n"},    {"STR$", "n"},    {"SQR", "n"},     {"ABS", "n"},
    {"INT", "n"},       {"SIN", "n"},       {"COS", "n"},     {"TAN", "n"},     {"ATN", "n"},
    {"EXP", "n"},       {"CHR$", "n"},      {"LOG", "n"},     {"SGN", "n"},     {"ROUND", "n"},
    {"REPLACE$", "sss"}, {"STRING$", "n"},  {"HEX$", "n"},    {"ISNUM", "s"},   {"DELAY", "n"},
    {"MKDIR", "s"},     {"FILEEXISTS", "s"},
};

// The GUI and GAME built-ins fill plain-name arguments (sizes, positions, events).
constexpr int GUI_GAME_FIRST_ID = 122;
// Both ends are row numbers in g_builtins and are included, so adding or moving rows in that table
// means adjusting them.
constexpr int GUI_GAME_LAST_ID = 290;

// Names seen to hold a plain value. A name in this list does not count as a whole structure, even
// if it also stands in s_structure_names.
static StrList s_simple_names;
static StrList s_structure_names;
static std::vector<CopyPair> s_copy_pairs;
// Variable reads with no known setter, in walk order; they point into the tree and are turned into
// warnings at the end.
static std::vector<Node*> s_unset_candidates;

// report_check_error is given no position, so this is called before it to record where the error
// lies.
static void at_node(const Node* node)
{
    g_cur_line = node->line;
    g_cur_file = node->file;
}

// Every walk of the tree recurses along its nesting; too deep ends with the stack error
// at the node where the stack ran out.
static void check_walk_depth(const Node* node)
{
    if (!stack_guard_exceeded())
        return;
    if (node)
        at_node(node);
    raise_stack_overflow();
}

static const char* file_of(const Node* node, const char* default_file)
{
    return node->file ? node->file : default_file;
}

static bool name_ends_in_dollar(const char* name)
{
    size_t length = name ? strlen(name) : 0;
    return length > 0 && name[length - 1] == '$';
}

// Compares exact names of user procedures; built-ins are not covered and need builtin_lookup.
static bool is_procedure_name(const char* name)
{
    return name && find_procedure_exact(name) != nullptr;
}

static int32_t list_length(const Node* list)
{
    int32_t count = 0;
    for (; list; list = list->next)
        count++;
    return count;
}

// Positions count from 1. A list that is too short gives nullptr, which note_if_plain_name
// accepts.
static const Node* nth_item(const Node* list, int32_t position)
{
    for (int32_t i = 1; list && i < position; i++)
        list = list->next;
    return list;
}

// ---- Calls

static void check_argument_count(const Node* call, const Procedure* proc)
{
    int32_t given = list_length(call->child1);
    int32_t index = 0;
    bool wrong = false;
    // A parameter with child3 may be left out. For parameters a and b, where only b has child3,
    // one argument is fine, none is wrong because a is missing, and three are wrong because index
    // ends at 2.
    for (const Node* param = proc->params; param; param = param->next, index++)
        if (index >= given && !param->child3)
            wrong = true;
    if (given > index)
        wrong = true;
    if (wrong) {
        at_node(call);
        report_check_error("Wrong number of arguments for %s", proc->name);
    }
}

static void check_function_call(const Node* call)
{
    int id = builtin_lookup(call->name);
    // Built-ins are looked up first, so a user procedure of the same name is not considered here.
    if (id >= 0) {
        int32_t given = list_length(call->child1);
        if (given < g_builtins[id].min_args || given > g_builtins[id].max_args) {
            at_node(call);
            report_check_error("Wrong number of arguments for function %s", g_builtins[id].name);
        }
        return;
    }
    const Procedure* proc = find_procedure_exact(call->name);
    // Not an error yet: the name may be an array. check_call decides that in pass 1, when the
    // assigned names are known.
    if (!proc)
        return;
    if (!proc->is_function && !proc->is_def) {
        at_node(call);
        report_check_error("%s is a SUB - call it with CALL", call->name);
        return;
    }
    check_argument_count(call, proc);
}

static void check_call_statement(const Node* call)
{
    if (call->flag == 1)
        return;
    const Procedure* proc = find_procedure_exact(call->name);
    if (!proc) {
        // A name without a procedure here may still be known by other means, so the error is
        // raised only when is_known_procedure_name denies it too.
        if (!is_known_procedure_name(call->name)) {
            at_node(call);
            report_check_error("Unknown procedure %s", call->name);
        }
        return;
    }
    if (proc->is_function || proc->is_def) {
        at_node(call);
        report_check_error("%s is a FUNCTION - use it in an expression, not with CALL", call->name);
        return;
    }
    check_argument_count(call, proc);
}

static void check_calls()
{
    for (Node* node : g_call_nodes) {
        if (!node || !node->name)
            continue;
        if (node->kind == NODE_CALL) {
            check_function_call(node);
        } else if (node->kind == NODE_CALL_STMT) {
            check_call_statement(node);
        } else if (node->kind == NODE_VARIABLE) {
            // A bare name can also refer to a procedure. A SUB gives no value, so reading it like
            // a variable is an error.
            const Procedure* proc = find_procedure_exact(node->name);
            if (proc && !proc->is_function && !proc->is_def) {
                at_node(node);
                report_check_error("%s is a SUB - call it with CALL", node->name);
            }
        }
    }
}

// ---- Types

static int32_t static_type(const Node* node);

// The type of a sum depends on both sides; each node keeps its answer, so checking a
// long chain of additions is linear, not quadratic.
static bool is_unworked_sum(const Node* node)
{
    // checked_type holds the type plus one, so that 0 can mean not worked out yet; TYPE_UNKNOWN is
    // therefore stored as 1.
    return node && node->kind == NODE_BINARY && node->subkind == OP_ADD && !node->checked_type;
}

// The left spine of a chain is followed in a loop and worked out from its far end.
static int32_t sum_type(const Node* node)
{
    if (node->checked_type)
        return node->checked_type - 1;
    // The right operands below are worked out by recursion, and parentheses can nest sums there
    // without limit, so the stack is tested here.
    check_walk_depth(node);
    std::vector<const Node*> spine;
    for (const Node* sum = node; is_unworked_sum(sum); sum = sum->child1)
        spine.push_back(sum);
    // For a + b + c the spine holds the outer sum, then a + b. Going backwards settles a + b
    // first, so the outer sum finds its left side ready and does not recurse into it.
    for (size_t k = spine.size(); k-- > 0;) {
        const Node* sum = spine[k];
        int32_t left = static_type(sum->child1);
        int32_t right = static_type(sum->child2);
        // Two strings make a string and two numbers a number. A mix, or an unknown side, leaves
        // the sum unknown, so one mistake is not reported again by the operators above it.
        int32_t type = left != TYPE_UNKNOWN && left == right ? left : TYPE_UNKNOWN;
        const_cast<Node*>(sum)->checked_type = type + 1;
    }
    return node->checked_type - 1;
}

static int32_t static_type(const Node* node)
{
    // Relies on the order of the node kinds: those after NODE_BINARY are given no type here.
    if (!node || node->kind > NODE_BINARY)
        return TYPE_UNKNOWN;
    switch (node->kind) {
    case NODE_VARIABLE:
        // A bare procedure name is a call whose result is not judged, so its suffix is not
        // consulted.
        if (is_procedure_name(node->name))
            return TYPE_UNKNOWN;
        return name_ends_in_dollar(node->name) ? TYPE_STRING : TYPE_NUMBER;
    case NODE_CALL:
        // A built-in with $ gives a string; one without it stays unknown rather than being taken
        // for a number. In the last case below, the name is treated as an array, whose suffix
        // decides.
        if (builtin_lookup(node->name) >= 0)
            return name_ends_in_dollar(node->name) ? TYPE_STRING : TYPE_UNKNOWN;
        if (is_procedure_name(node->name))
            return TYPE_UNKNOWN;
        return name_ends_in_dollar(node->name) ? TYPE_STRING : TYPE_NUMBER;
    case NODE_STRING:
    case NODE_SUBSTRING:
        return TYPE_STRING;
    case NODE_BINARY: {
        if (node->subkind == OP_CONCAT)
            return TYPE_STRING;
        if (node->subkind != OP_ADD)
            return TYPE_NUMBER;
        // Plus is the one operator that can give either type, so its operands have to be examined.
        return sum_type(node);
    }
    default:
        return TYPE_NUMBER;
    }
}

static bool is_whole_structure(const Node* node)
{
    // Gives a settled answer only after pass 0 and resolve_copy_pairs, since both lists are still
    // growing before that.
    return node && node->kind == NODE_VARIABLE && node->name &&
           strlist_contains(&s_structure_names, node->name) &&
           !strlist_contains(&s_simple_names, node->name) && !is_procedure_name(node->name);
}

// A CONST name left in the tree was used before its CONST line.
static bool const_before_definition(const Node* node)
{
    // Returning true tells the caller that the name was reported, so that it does not add a second
    // complaint about the same node.
    const ConstEntry* entry = node->name ? const_find(node->name) : nullptr;
    if (!entry)
        return false;
    at_node(node);
    if (node->kind == NODE_CALL)
        report_check_error("%s is a CONST (line %d), not an array or a function", node->name,
                           entry->line);
    else
        report_check_error("%s is a CONST - use it after its CONST line (%d)", node->name,
                           entry->line);
    return true;
}

static bool is_comparison(int32_t op)
{
    // Needs the comparison operators to stay together in the enum, from OP_EQ to OP_GE.
    return op >= OP_EQ && op <= OP_GE;
}

static const char* binary_type_error(int32_t op, int32_t left, int32_t right)
{
    // Comparison and plus accept either type, so they are refused only when both sides are known
    // and differ. The joining operator is refused as soon as one side is a number, and the
    // remaining operators as soon as one side is a string, even if the other is unknown.
    bool both_known = left != TYPE_UNKNOWN && right != TYPE_UNKNOWN;
    if (is_comparison(op))
        return both_known && left != right ? "Cannot compare a number with a string" : nullptr;
    if (op == OP_CONCAT)
        return left == TYPE_NUMBER || right == TYPE_NUMBER
                   ? "Operator & joins only strings (convert numbers with STR$)"
                   : nullptr;
    if (op == OP_ADD)
        return both_known && left != right
                   ? "Cannot add a number to a string (convert with STR$ or VAL)"
                   : nullptr;
    return left == TYPE_STRING || right == TYPE_STRING ? "Arithmetic on a string" : nullptr;
}

static void check_binary_types(const Node* node)
{
    const char* message = nullptr;
    // Tested before the types, because static_type goes by the suffix and would call a structure
    // variable a number.
    if (is_whole_structure(node->child1) || is_whole_structure(node->child2))
        message = "A whole structure cannot be used in an expression - use its fields, e.g. a.x";
    else
        message = binary_type_error(node->subkind, static_type(node->child1),
                                    static_type(node->child2));
    if (message) {
        at_node(node);
        report_check_error("%s", message);
    }
}

static const char* signature_of(const char* name)
{
    for (const SignatureRow& row : SIGNATURES)
        if (strcmp(row.name, name) == 0)
            return row.letters;
    // No row means the argument types of that built-in are not checked; its argument count is
    // checked separately.
    return nullptr;
}

static void check_builtin_argument_types(const Node* call, int id)
{
    const char* letters = signature_of(g_builtins[id].name);
    if (!letters)
        return;
    int32_t position = 1;
    // Stops at whichever ends first, arguments or letters. STRING$ has the single letter n, so its
    // second argument goes unchecked, and MID$ with two arguments uses just the first two of its
    // three letters.
    for (const Node* arg = call->child1; arg && letters[position - 1];
         arg = arg->next, position++) {
        int32_t type = static_type(arg);
        char wanted = letters[position - 1];
        if ((wanted == 's' && type == TYPE_NUMBER) || (wanted == 'n' && type == TYPE_STRING)) {
            at_node(call);
            report_check_error("%s: argument %d must be %s", g_builtins[id].name, position,
                               wanted == 's' ? "a string" : "a number");
        }
    }
}

static void check_expression_types(const Node* node)
{
    if (node->kind == NODE_BINARY) {
        check_binary_types(node);
    } else if (node->kind == NODE_NEG) {
        if (static_type(node->child1) == TYPE_STRING) {
            at_node(node);
            report_check_error("Expected a number, found a string");
        }
    } else if (node->kind == NODE_CALL) {
        int id = builtin_lookup(node->name);
        if (id >= 0)
            check_builtin_argument_types(node, id);
    }
}

// Returns the message or nullptr. Targets that are procedure names or built-ins are left alone.
// The structure test has to precede the type tests: for a$ = p with p a structure, static_type
// says number and the wrong message would appear.
static const char* assignment_type_error(const Node* target, const Node* value, int32_t type)
{
    if (target->kind == NODE_SUBSTRING)
        return type == TYPE_NUMBER ? "Number assigned to a string variable" : nullptr;
    if (target->kind != NODE_VARIABLE && target->kind != NODE_CALL)
        return nullptr;
    if (is_procedure_name(target->name))
        return nullptr;
    if (target->kind == NODE_CALL && builtin_lookup(target->name) >= 0)
        return nullptr;
    bool text = name_ends_in_dollar(target->name);
    // A whole structure is no number: only a string target refuses it, as at run time.
    if (is_whole_structure(value))
        return text ? "A structure cannot be assigned to a string variable" : nullptr;
    if (!text && type == TYPE_STRING)
        return "String assigned to a numeric variable";
    if (text && type == TYPE_NUMBER)
        return "Number assigned to a string variable";
    return nullptr;
}

static void check_assignment_types(const Node* node)
{
    int32_t type = static_type(node->child2);
    // One value may go to several targets, and each target is judged against the same value type.
    for (const Node* target = node->child1; target; target = target->next) {
        const char* message = assignment_type_error(target, node->child2, type);
        if (message) {
            at_node(node);
            report_check_error("%s", message);
        }
    }
}

// ---- The tree walk

// The walks below visit a node, then its child lists in order, then the node after it,
// exactly as a recursive walk would, but on a stack of their own: a chain of 100,000
// additions is as deep as it is long, and the native stack must not carry it.
struct WalkItem {
    // The depths count the FOR and DO loops around this list; only the EXIT walk makes use of
    // them.
    const Node* list;
    int32_t for_depth;
    int32_t do_depth;
};

static void push_lists(std::vector<WalkItem>& pending, const Node* node, int32_t for_depth,
                       int32_t do_depth)
{
    // The stack gives back the last item first, so the following node is pushed before the
    // children and visited after them. It is also pushed before the depths grow, which keeps a
    // statement after a loop from counting as inside it.
    if (node->next)
        pending.push_back({node->next, for_depth, do_depth});
    if (node->kind == NODE_FOR)
        for_depth++;
    if (node->kind == NODE_DO)
        do_depth++;
    // Listed from child4 to child1 so that child1 is popped first.
    const Node* children[] = {node->child4, node->child3, node->child2, node->child1};
    for (const Node* child : children)
        if (child)
            pending.push_back({child, for_depth, do_depth});
}

static void check_tree(Node* list, int pass);

static void note_simple(const char* name)
{
    if (name)
        strlist_add_unique(&s_simple_names, name);
}

static void note_structure(const char* name)
{
    if (name)
        strlist_add_unique(&s_structure_names, name);
}

// A variable passed by its plain name may be filled by the call, so it counts as set and gets no
// warning for being read. Expressions and array elements are ignored.
static void note_if_plain_name(const Node* node)
{
    if (node && node->kind == NODE_VARIABLE)
        note_assigned_name(node->name);
}

static void note_filled_arguments(const Node* call, int id)
{
    if (id >= GUI_GAME_FIRST_ID && id <= GUI_GAME_LAST_ID) {
        for (const Node* arg = call->child1; arg; arg = arg->next)
            note_if_plain_name(arg);
        return;
    }
    for (const FillRow& row : FILL_ROWS)
        if (strcmp(row.name, g_builtins[id].name) == 0)
            note_if_plain_name(nth_item(call->child1, row.position));
}

static void record_assignment_names(const Node* node)
{
    // An unknown value might be a structure, so nothing is concluded about the targets.
    if (static_type(node->child2) == TYPE_UNKNOWN)
        return;
    const Node* value = node->child2;
    for (const Node* target = node->child1; target; target = target->next) {
        if (target->kind != NODE_VARIABLE)
            continue;
        // Whether the target turns plain depends on the source, whose declaration may come later
        // in the walk, so the pair is put aside for resolve_copy_pairs.
        if (value->kind == NODE_VARIABLE)
            s_copy_pairs.push_back({target->name, value->name});
        else
            note_simple(target->name);
    }
}

static void note_declared_item(const Node* item, bool is_structure)
{
    note_assigned_name(item->name);
    if (is_structure)
        note_structure(item->name);
    else
        note_simple(item->name);
}

static void check_variable(Node* node)
{
    if (const_before_definition(node))
        return;
    // A name is in order when it is a procedure, is assigned somewhere or is otherwise known. What
    // remains leads to a warning and not an error, because the program can still run with 0 or
    // empty text.
    if (is_procedure_name(node->name) || strlist_contains(&g_assigned_names, node->name) ||
        is_known_procedure_name(node->name))
        return;
    s_unset_candidates.push_back(node);
}

static void check_call(Node* node, int pass)
{
    int id = builtin_lookup(node->name);
    if (id >= 0) {
        // Pass 0 must note the filled arguments before pass 1 looks for names that are not set,
        // even if the read stands earlier in the program.
        if (pass == 0)
            note_filled_arguments(node, id);
        else
            check_expression_types(node);
        return;
    }
    if (pass == 0 || const_before_definition(node))
        return;
    // With parentheses an unknown name is an error, unlike a bare variable, which just earns a
    // warning.
    if (!is_procedure_name(node->name) && !strlist_contains(&g_assigned_names, node->name) &&
        !is_known_procedure_name(node->name)) {
        at_node(node);
        report_check_error("Unknown function or array %s (arrays are declared with DIM)",
                           node->name);
    }
}

// LOCAL and SHARED items: only their bounds are walked.
static void check_declared_names(Node* node, int pass)
{
    for (Node* item = node->child1; item; item = item->next) {
        // LOCAL items are recorded as structure or plain, whereas SHARED ones are merely marked as
        // set, since they declare no type of their own here.
        if (pass == 0 && node->kind == NODE_LOCAL)
            note_declared_item(item, item->child2 && !item->flag);
        else if (pass == 0)
            note_assigned_name(item->name);
        check_tree(item->child1, pass);
    }
}


// Returns true when the kind walks its own lists.
static bool check_node(Node* node, int pass)
{
    // Pass 0 collects names and pass 1 reports. Kinds that return true have already walked the
    // parts that matter, and check_tree then goes on to the following node without entering their
    // children.
    switch (node->kind) {
    case NODE_VARIABLE:
        if (pass == 1)
            check_variable(node);
        return false;
    case NODE_CALL:
        check_call(node, pass);
        return false;
    case NODE_NEG:
    case NODE_BINARY:
        if (pass == 1)
            check_expression_types(node);
        return false;
    case NODE_ASSIGN:
        if (pass == 0)
            record_assignment_names(node);
        else
            check_assignment_types(node);
        return false;
    case NODE_FOR:
        if (pass == 0) {
            note_assigned_name(node->name);
            note_simple(node->name);
        } else {
            const_before_definition(node);
        }
        return false;
    case NODE_CALL_STMT:
        if (pass == 0)
            for (const Node* arg = node->child1; arg; arg = arg->next)
                note_if_plain_name(arg);
        return false;
    case NODE_LOCAL:
    case NODE_SHARED:
        check_declared_names(node, pass);
        return true;
    case NODE_DIM_ITEM:
        // An item with bounds is noted as plain even if it has a structure type, because the
        // whole-structure rules concern a single structure and not an array.
        if (pass == 0)
            note_declared_item(node, node->child2 && !node->child1);
        else
            const_before_definition(node);
        check_tree(node->child1, pass);
        return true;
    case NODE_PARAM:
        if (pass == 0)
            note_declared_item(node, node->child2 && !node->flag);
        // Just child3 is walked for a parameter; its name is a declaration and must not be checked
        // as a read.
        check_tree(node->child3, pass);
        return true;
    case NODE_CH_ITEM:
        if (pass == 0)
            note_assigned_name(node->name);
        return false;
    default:
        return false;
    }
}

static void check_tree(Node* list, int pass)
{
    // The loop itself does not deepen the native stack, but check_node calls back into this
    // function for declarations, and those can nest.
    check_walk_depth(list);
    std::vector<WalkItem> pending;
    if (list)
        pending.push_back({list, 0, 0});
    while (!pending.empty()) {
        Node* node = const_cast<Node*>(pending.back().list);
        pending.pop_back();
        // A kind handled in check_node must not come after NODE_SHARED in the enum, or it would be
        // skipped here and have its children walked plainly.
        if (node->kind > NODE_SHARED || !check_node(node, pass)) {
            push_lists(pending, node, 0, 0);
        } else if (node->next) {
            pending.push_back({node->next, 0, 0});
        }
    }
}

// One pass has to cover the main program, the orphan statements, the modules and the procedures
// before the next begins, since a name read in one part may be set in another.
static void check_tree_everywhere(int pass)
{
    check_tree(g_main_program, pass);
    check_tree(g_orphan_statements, pass);
    for (Module* module = g_modules; module; module = module->next)
        check_tree(module->statements, pass);
    for (Procedure* proc = g_procedures; proc; proc = proc->next) {
        check_tree(proc->params, pass);
        check_tree(proc->body, pass);
    }
}

// A copy of a plain value makes its target plain, whatever it was declared as.
static void resolve_copy_pairs()
{
    // With p declared as a structure, q = p leaves q as it was, while q = x for a plain x makes q
    // plain. Only the declared structures are consulted, so the order of the pairs does not
    // matter.
    for (const CopyPair& pair : s_copy_pairs)
        if (!pair.source || !strlist_contains(&s_structure_names, pair.source))
            note_simple(pair.target);
}

// ---- EXIT placement

static void check_exit(const Node* node, int for_depth, int do_depth, int in_procedure)
{
    const char* message = nullptr;
    // The flag names the kind of EXIT. One inside a FOR loop that itself stands in a DO loop may
    // leave either, as both depths are counted separately.
    if (node->flag == 1 && do_depth == 0)
        message = "EXIT DO outside a DO loop";
    else if (node->flag == 2 && for_depth == 0)
        message = "EXIT FOR outside a FOR loop";
    else if ((node->flag == 3 || node->flag == 4) && !in_procedure)
        message = "EXIT SUB/FUNCTION outside a procedure";
    if (message) {
        at_node(node);
        report_check_error("%s", message);
    }
}

static void check_exit_placement(const Node* list, int for_depth, int do_depth, int in_procedure)
{
    std::vector<WalkItem> pending;
    if (list)
        pending.push_back({list, for_depth, do_depth});
    while (!pending.empty()) {
        WalkItem item = pending.back();
        pending.pop_back();
        if (item.list->kind == NODE_EXIT)
            check_exit(item.list, item.for_depth, item.do_depth, in_procedure);
        push_lists(pending, item.list, item.for_depth, item.do_depth);
    }
}

static void check_exits_everywhere()
{
    // Every body starts with both depths at zero, so a loop around a call does not permit an EXIT
    // in the called procedure. Bodies marked is_def are left out.
    check_exit_placement(g_main_program, 0, 0, 0);
    for (Module* module = g_modules; module; module = module->next)
        check_exit_placement(module->statements, 0, 0, 0);
    for (Procedure* proc = g_procedures; proc; proc = proc->next)
        if (!proc->is_def)
            check_exit_placement(proc->body, 0, 0, 1);
}

// ---- Warnings

static void warn_local_outside(const Node* list, const char* default_file)
{
    std::vector<WalkItem> pending;
    if (list)
        pending.push_back({list, 0, 0});
    while (!pending.empty()) {
        const Node* node = pending.back().list;
        pending.pop_back();
        if (node->kind != NODE_LOCAL) {
            push_lists(pending, node, 0, 0);
            continue;
        }
        // A LOCAL node is not entered; the walk carries on behind it, so each LOCAL statement
        // gives one warning however many names it lists.
        if (node->next)
            pending.push_back({node->next, 0, 0});
        // Output waiting in stdout is written first, so that it appears before the warning on a
        // shared console.
        fflush(stdout);
        stream_printf(stderr,
                      "%s, line %d: warning: LOCAL outside a SUB or FUNCTION has no effect - "
                      "these are ordinary variables of the program\n",
                      file_of(node, default_file), node->line);
    }
}

static void warn_read_never_set()
{
    std::vector<const char*> reported;
    for (const Node* node : s_unset_candidates) {
        // Each name is reported once, at its first place in walk order, however often the program
        // reads it.
        bool seen = false;
        for (const char* name : reported)
            seen = seen || strcmp(name, node->name) == 0;
        if (seen)
            continue;
        reported.push_back(node->name);
        fflush(stdout);
        stream_printf(stderr,
                      "%s, line %d: warning: %s is read but never set - it is always %s (a typo?)\n",
                      file_of(node, g_program_name.c_str()), node->line, node->name,
                      name_ends_in_dollar(node->name) ? "\"\"" : "0");
    }
}

void check_use_warnings()
{
    for (int32_t c = MOD_GUI; c < MOD_CLASS_COUNT; c++) {
        // The entry is the line where the class was needed, so 0 means there is nothing to warn
        // about.
        if (!g_use_needed[c])
            continue;
        const char* class_name = module_class_name(c);
        fflush(stdout);
        stream_printf(stderr,
                      "%s, line %d: warning: %s needs USE %s (add USE %s at the top of the program)\n",
                      g_program_name.c_str(), g_use_needed[c], g_use_needed_name[c], class_name,
                      class_name);
    }
}

void run_static_checks()
{
    // A fresh start, also when one process checks program after program.
    s_simple_names.items.clear();
    s_structure_names.items.clear();
    s_copy_pairs.clear();
    s_unset_candidates.clear();
    check_calls();
    check_tree_everywhere(0);
    // Has to stand between the two passes: it needs the complete structure list from pass 0, and
    // the type checks of pass 1 need its result.
    resolve_copy_pairs();
    check_tree_everywhere(1);
    check_exits_everywhere();
    warn_local_outside(g_main_program, g_program_name.c_str());
    for (Module* module = g_modules; module; module = module->next)
        warn_local_outside(module->statements, module->file);
    // Comes after pass 1, which fills the list of candidates.
    warn_read_never_set();
    check_use_warnings();
}
