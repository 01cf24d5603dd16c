// Expression evaluator: turns an expression node into a Value the caller owns. It keeps
// no state of its own; names reach variables through the scope tables, with the node
// caching what it found so that a hot loop does not hash the same name again.
#include "core/eval.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/builtin_dispatch.h"
#include "core/channels.h"
#include "core/errors.h"
#include "core/exec_call.h"
#include "core/numeric_code.h"
#include "core/stack_guard.h"
#include "core/symbols.h"
#include "core/text.h"

namespace {

const char* const STRUCT_NOT_NUMBER = "Expected a number, found a structure (use a field, e.g. a.x)";

void copy_value_out(Value* out, const Value* slot)
{
    if (slot->kind == VAL_NUMBER) {
        *out = number_value(slot->number);
    } else if (slot->kind == VAL_STRING) {
        make_string_value(out, slot->text);
    } else {
        *out = Value{};
        value_copy(out, slot);
    }
}

[[noreturn]] void raise_sub_in_expression(const char* name)
{
    raise_runtime_error("%s is a SUB - call it with CALL", name);
}

Value* eval_variable(Value* out, Node* node)
{
    if (resolve_call_node(node) == RESOLVED_PROCEDURE) {
        if (!node->proc->is_function)
            raise_sub_in_expression(node->name);
        return call_procedure(out, node->proc, nullptr);
    }
    Variable* var = scope_variable(node);
    if (var->is_array)
        raise_runtime_error("%s is an array - give an index", node->name);
    copy_value_out(out, var->ref ? var->ref : &var->value);
    return out;
}

Value* eval_call(Value* out, Node* node)
{
    switch (resolve_call_node(node)) {
    case RESOLVED_BUILTIN:
        return builtin_call(out, node->subkind, node->child1);
    case RESOLVED_PROCEDURE:
        if (!node->proc->is_function)
            raise_sub_in_expression(node->name);
        return call_procedure(out, node->proc, node->child1);
    default:
        copy_value_out(out, array_element_of_node(node));
        return out;
    }
}

int32_t substring_position(double x)
{
    double rounded = std::floor(x + 0.5);
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        return INT32_MIN;
    return static_cast<int32_t>(rounded);
}

// Characters from..to of s (from 1); positions past the end shorten the piece, so the
// whole length is never counted.
void cut_text(Value* out, const char* s, double from_number, double to_number)
{
    int32_t from = substring_position(from_number);
    int32_t to = substring_position(to_number);
    if (from < 1)
        from = 1;
    if (to < from) {
        make_string_value(out, nullptr);
        return;
    }
    const char* start = utf8_skip(s, from - 1);
    const char* end = utf8_skip(start, to - from + 1);
    std::string piece(start, static_cast<size_t>(end - start));
    make_string_value(out, piece.c_str());
}

void cut_ascii(Value* out, const char* s, size_t length, double from_number, double to_number)
{
    int32_t from = substring_position(from_number);
    int32_t to = substring_position(to_number);
    if (from < 1)
        from = 1;
    if (to > static_cast<int64_t>(length))
        to = static_cast<int32_t>(length);
    if (to < from) {
        make_string_value(out, nullptr);
        return;
    }
    size_t count = static_cast<size_t>(to - from + 1);
    char* piece = static_cast<char*>(mem_alloc(count + 1));
    memcpy(piece, s + from - 1, count);
    piece[count] = '\0';
    *out = text_value(piece);
}

// A variable's text read in place, when the positions cannot change it meanwhile.
bool cut_variable_in_place(Value* out, Node* node)
{
    Node* text_node = node->child1;
    if (text_node->kind != NODE_VARIABLE || resolve_call_node(text_node) == RESOLVED_PROCEDURE)
        return false;
    Variable* var = scope_variable(text_node);
    Value* text = var->ref ? var->ref : &var->value;
    if (var->is_array || text->kind != VAL_STRING)
        return false;
    double from, to;
    if (!eval_fast_number(node->child2, &from) || !eval_fast_number(node->child3, &to))
        return false;
    // With plain ASCII, known from the note on the Value, a cut costs no walk.
    int64_t ascii_length = value_ascii_length(text);
    if (ascii_length >= 0)
        cut_ascii(out, value_text(text), static_cast<size_t>(ascii_length), from, to);
    else
        cut_text(out, value_text(text), from, to);
    return true;
}

Value* eval_substring(Value* out, Node* node)
{
    if (cut_variable_in_place(out, node))
        return out;
    Value text;
    eval_expr(&text, node->child1);
    if (text.kind != VAL_STRING) {
        value_release(&text);
        raise_runtime_error("Substrings apply only to strings");
    }
    double from_number, to_number;
    try {
        from_number = eval_number(node->child2);
        to_number = eval_number(node->child3);
    } catch (...) {
        value_release(&text);
        throw;
    }
    cut_text(out, value_text(&text), from_number, to_number);
    value_release(&text);
    return out;
}

// A condition operand: numbers only; a string or a structure is not a truth value.
double logical_operand(Node* expr)
{
    Value v;
    eval_expr(&v, expr);
    if (v.kind != VAL_NUMBER) {
        value_release(&v);
        raise_runtime_error("A condition must be a logical expression, not a string");
    }
    return v.number;
}

Value* join_texts(Value* out, Value* left, Value* right)
{
    size_t a = left->text ? strlen(left->text) : 0;
    size_t b = right->text ? strlen(right->text) : 0;
    char* joined = nullptr;
    if (a + b > 0) {
        joined = static_cast<char*>(mem_alloc(a + b + 1));
        if (a)
            memcpy(joined, left->text, a);
        if (b)
            memcpy(joined + a, right->text, b);
        joined[a + b] = '\0';
    }
    *out = text_value(joined);
    value_release(left);
    value_release(right);
    return out;
}

[[noreturn]] void release_and_raise(Value* a, Value* b, const char* message)
{
    value_release(a);
    value_release(b);
    raise_runtime_error("%s", message);
}

Value* eval_comparison(Value* out, int32_t op, Value* left, Value* right)
{
    int order;
    try {
        order = value_compare(left, right);
    } catch (...) {
        value_release(left);
        value_release(right);
        throw;
    }
    value_release(left);
    value_release(right);
    *out = number_value(relation_holds(op, order) ? 1 : 0);
    return out;
}

// Two numbers: a comparison or arithmetic (an unknown operator gives 0, as ever).
Value* number_binary(Value* out, int32_t op, double a, double b)
{
    double result;
    if (op >= OP_EQ && op <= OP_GE) {
        result = relation_holds(op, a < b ? -1 : (a > b ? 1 : 0)) ? 1 : 0;
    } else if (op < OP_ADD || op > OP_MOD) {
        result = 0;
    } else {
        result = op == OP_ADD ? a + b : number_arithmetic(op, a, b);
        check_numeric_result(result);
    }
    *out = number_value(result);
    return out;
}

// An operand of a binary operator: a FUNCTION call goes straight to the call, a
// number through its steps, anything else through eval_expr.
inline Value* operand_value(Value* out, Node* node)
{
    if (node->kind == NODE_CALL && node->resolved == RESOLVED_PROCEDURE && node->proc->is_function)
        return call_procedure(out, node->proc, node->child1);
    double fast;
    if (eval_fast_number(node, &fast)) {
        *out = number_value(fast);
        return out;
    }
    return eval_expr(out, node);
}

inline bool is_join_step(const Node* node)
{
    return node->kind == NODE_BINARY && (node->subkind == OP_ADD || node->subkind == OP_CONCAT);
}

// One step of a chain of + and &, with the rules of eval_binary for these two: the
// text of right is added to acc's own buffer, which grows instead of being copied.
void chain_step(Value* acc, int32_t op, Value* right)
{
    if (acc->kind == VAL_NUMBER && right->kind == VAL_NUMBER && op == OP_ADD) {
        number_binary(acc, op, acc->number, right->number);
        return;
    }
    if (value_is_compound(acc) || value_is_compound(right))
        release_and_raise(acc, right,
                          "A whole structure cannot be used in an expression - use its fields, e.g. a.x");
    if (acc->kind != VAL_STRING || right->kind != VAL_STRING)
        release_and_raise(acc, right,
                          op == OP_CONCAT ? "Operator & joins only strings (convert numbers with STR$)"
                                          : "Cannot add a number to a string (convert with STR$ or VAL)");
    if (right->text)
        value_append_text(acc, right->text, strlen(right->text));
    value_release(right);
}

// a + b + c + ...: the tree leans left, so the chain is run from its first operand up,
// every step adding to the one result, and a chain of any length is linear.
Value* eval_join_chain(Value* out, Node* top)
{
    size_t count = 0;
    Node* first = top;
    for (; is_join_step(first); first = first->child1)
        count++;
    Node* few[16];
    std::vector<Node*> many;
    Node** steps = few;
    if (count > 16) {
        many.resize(count);
        steps = many.data();
    }
    size_t k = 0;
    for (Node* step = top; step != first; step = step->child1)
        steps[k++] = step;
    Value acc;
    operand_value(&acc, first);
    for (size_t i = count; i-- > 0;) {
        Value right;
        try {
            operand_value(&right, steps[i]->child2);
        } catch (...) {
            value_release(&acc);
            throw;
        }
        chain_step(&acc, steps[i]->subkind, &right);
    }
    *out = acc;
    return out;
}

// A comparison operand read where it lies, raising what evaluating it raises: a
// literal (as a Value in literal that owns nothing), or the storage of a variable, an
// element or a field. nullptr for any other operand, before anything is evaluated.
const Value* operand_in_place(Node* node, Value* literal)
{
    switch (node->kind) {
    case NODE_NUMBER:
        *literal = number_value(node->number);
        return literal;
    case NODE_STRING:
        *literal = text_value(node->name);
        return literal;
    case NODE_VARIABLE: {
        if (resolve_call_node(node) == RESOLVED_PROCEDURE)
            return nullptr;
        Variable* var = scope_variable(node);
        if (var->is_array)
            raise_runtime_error("%s is an array - give an index", node->name);
        return var->ref ? var->ref : &var->value;
    }
    case NODE_CALL:
        return resolve_call_node(node) == RESOLVED_NEITHER ? array_element_of_node(node) : nullptr;
    case NODE_FIELD:
        return field_array_element(node);
    default:
        return nullptr;
    }
}

// Reading the operand runs no program code and stores nothing (it may create a
// variable, which moves no other), so a place read before it keeps its value.
bool reads_quietly(Node* node)
{
    for (; node->kind == NODE_FIELD; node = node->child1)
        for (Node* index = node->child2; index; index = index->next)
            if (!expression_is_pure(index))
                return false;
    return expression_is_pure(node);
}

// Whether a comparison's left operand is a literal or a place, which compare_in_place
// may read where it lies (tested first, so that other comparisons pay one test).
inline bool left_may_be_in_place(const Node* left)
{
    switch (left->kind) {
    case NODE_NUMBER:
    case NODE_STRING:
    case NODE_VARIABLE:
    case NODE_CALL:
    case NODE_FIELD:
        return true;
    default:
        return false;
    }
}

// A comparison whose operands are compared where they lie, without copying a text;
// false, with nothing evaluated, when the left operand cannot be read so. The errors
// and their order are those of the full evaluation.
bool compare_in_place(Value* out, Node* node)
{
    Node* left_node = node->child1;
    Node* right_node = node->child2;
    bool left_literal = left_node->kind == NODE_NUMBER || left_node->kind == NODE_STRING;
    if (!left_literal && !reads_quietly(right_node))
        return false;
    Value left_copy, right_copy;
    const Value* left = operand_in_place(left_node, &left_copy);
    if (!left)
        return false;
    Value owned = number_value(0);
    const Value* right = operand_in_place(right_node, &right_copy);
    if (!right)
        right = operand_value(&owned, right_node);
    int32_t op = node->subkind;
    if (left->kind == VAL_NUMBER && right->kind == VAL_NUMBER) {
        number_binary(out, op, left->number, right->number);
        return true;
    }
    const char* fault = nullptr;
    if (value_is_compound(left) || value_is_compound(right))
        fault = "A whole structure cannot be used in an expression - use its fields, e.g. a.x";
    else if (left->kind != right->kind)
        fault = "Cannot compare a number with a string";
    int order = fault ? 0 : strcmp(value_text(left), value_text(right));
    value_release(&owned);
    if (fault)
        raise_runtime_error("%s", fault);
    *out = number_value(relation_holds(op, order < 0 ? -1 : (order > 0 ? 1 : 0)) ? 1 : 0);
    return true;
}

Value* eval_binary(Value* out, Node* node)
{
    if (node->subkind >= OP_EQ && node->subkind <= OP_GE && left_may_be_in_place(node->child1) &&
        compare_in_place(out, node))
        return out;
    if (is_join_step(node) && is_join_step(node->child1))
        return eval_join_chain(out, node);
    Value left, right;
    operand_value(&left, node->child1);
    try {
        operand_value(&right, node->child2);
    } catch (...) {
        value_release(&left);
        throw;
    }
    int32_t op = node->subkind;
    if (left.kind == VAL_NUMBER && right.kind == VAL_NUMBER && op != OP_CONCAT)
        return number_binary(out, op, left.number, right.number);
    if (value_is_compound(&left) || value_is_compound(&right))
        release_and_raise(&left, &right,
                          "A whole structure cannot be used in an expression - use its fields, e.g. a.x");
    if (op >= OP_EQ && op <= OP_GE)
        return eval_comparison(out, op, &left, &right);
    bool texts = left.kind == VAL_STRING && right.kind == VAL_STRING;
    if (op == OP_CONCAT) {
        if (!texts)
            release_and_raise(&left, &right, "Operator & joins only strings (convert numbers with STR$)");
        return join_texts(out, &left, &right);
    }
    if (op == OP_ADD && texts)
        return join_texts(out, &left, &right);
    if (op == OP_ADD && left.kind != right.kind)
        release_and_raise(&left, &right, "Cannot add a number to a string (convert with STR$ or VAL)");
    if (left.kind == VAL_STRING || right.kind == VAL_STRING)
        release_and_raise(&left, &right, "Arithmetic on a string");
    if (op < OP_ADD || op > OP_MOD) {
        *out = number_value(0);
        return out;
    }
    double result = number_arithmetic(op, left.number, right.number);
    check_numeric_result(result);
    *out = number_value(result);
    return out;
}

// A failing channel raises with the file class; a working one leaves the class as it was.
Value* eval_channel_test(Value* out, Node* node)
{
    int32_t saved_class = g_errcode_class;
    Channel* channel = channel_for_file_op(round_to_int(eval_number(node->child1)));
    int more = channel_has_more_data(channel);
    g_errcode_class = saved_class;
    *out = number_value(node->kind == NODE_MORE_DATA ? more : !more);
    return out;
}

// ---- CONST folding

bool foldable_builtin(const char* name)
{
    static const char* const FOLDABLE[] = {
        "CHR$", "STRING$", "SPACE$", "ASC", "LEN", "INT", "ABS", "SQR", "HEX$", "BIN$", "UCASE$",
        "LCASE$", "BAND", "BOR", "BXOR", "SHL", "SHR", "PI", "TRUE", "FALSE", "ROUND", "MAXNUM",
    };
    for (const char* allowed : FOLDABLE)
        if (strcmp(allowed, name) == 0)
            return true;
    return false;
}

void check_foldable(Node* expr, const char* const_name)
{
    check_parse_depth();
    switch (expr->kind) {
    case NODE_NUMBER:
    case NODE_STRING:
        return;
    case NODE_NEG:
    case NODE_NOT:
        check_foldable(expr->child1, const_name);
        return;
    case NODE_AND:
    case NODE_OR:
    case NODE_BINARY:
        check_foldable(expr->child1, const_name);
        check_foldable(expr->child2, const_name);
        return;
    case NODE_CALL:
        if (resolve_call_node(expr) == RESOLVED_BUILTIN && foldable_builtin(expr->name)) {
            for (Node* arg = expr->child1; arg; arg = arg->next)
                check_foldable(arg, const_name);
            return;
        }
        break;
    default:
        break;
    }
    raise_parse_error(
        "CONST %s: the value must be known before the start - numbers, strings, other CONSTs and "
        "operators (not %s)",
        const_name, expr->name ? expr->name : "this expression");
}

}  // namespace

bool relation_holds(int32_t op, int order)
{
    switch (op) {
    case OP_EQ: return order == 0;
    case OP_NE: return order != 0;
    case OP_LT: return order < 0;
    case OP_GT: return order > 0;
    case OP_LE: return order <= 0;
    default: return order >= 0;
    }
}

Value* eval_expr(Value* out, Node* expr)
{
    check_stack_depth();
    switch (expr->kind) {
    case NODE_NUMBER:
        *out = number_value(expr->number);
        return out;
    case NODE_STRING:
        return make_string_value(out, expr->name);
    case NODE_VARIABLE:
        return eval_variable(out, expr);
    case NODE_CALL:
        return eval_call(out, expr);
    case NODE_SUBSTRING:
        return eval_substring(out, expr);
    case NODE_NEG:
        *out = number_value(-eval_number(expr->child1));
        return out;
    case NODE_NOT:
        *out = number_value(logical_operand(expr->child1) == 0 ? 1 : 0);
        return out;
    case NODE_AND:
        *out = number_value(logical_operand(expr->child1) != 0 && logical_operand(expr->child2) != 0);
        return out;
    case NODE_OR:
        *out = number_value(logical_operand(expr->child1) != 0 || logical_operand(expr->child2) != 0);
        return out;
    case NODE_BINARY: {
        double fast;
        if (expr->subkind != OP_CONCAT && eval_fast_number(expr, &fast)) {
            *out = number_value(fast);
            return out;
        }
        return eval_binary(out, expr);
    }
    case NODE_MORE_DATA:
    case NODE_AT_END:
        return eval_channel_test(out, expr);
    case NODE_FIELD:
        copy_value_out(out, field_array_element(expr));
        return out;
    default:
        raise_runtime_error("Internal error: unknown expression node");
    }
}

Value* eval_value(Value* out, Node* expr)
{
    return eval_expr(out, expr);
}

double eval_number(Node* expr)
{
    double fast;
    if (eval_fast_number(expr, &fast))
        return fast;
    Value v;
    eval_expr(&v, expr);
    if (v.kind == VAL_NUMBER)
        return v.number;
    bool is_text = v.kind == VAL_STRING;
    value_release(&v);
    raise_runtime_error("%s", is_text ? "Expected a number, found a string" : STRUCT_NOT_NUMBER);
}

int eval_int_arg(Node* expr, const char* function_name, const char* argument_label)
{
    Value v;
    eval_expr(&v, expr);
    if (v.kind != VAL_NUMBER) {
        value_release(&v);
        raise_runtime_error("%s: %s must be a number", function_name, argument_label);
    }
    return static_cast<int>(round_to_int(v.number));
}

Node* const_fold(Node* expr, const char* const_name)
{
    if (expr->kind == NODE_NUMBER || expr->kind == NODE_STRING)
        return expr;
    check_foldable(expr, const_name);
    int32_t saved_line = g_cur_line;
    const char* saved_file = g_cur_file;
    g_cur_line = expr->line;
    g_cur_file = expr->file;
    Value v;
    eval_expr(&v, expr);
    g_cur_line = saved_line;
    g_cur_file = saved_file;
    if (value_is_compound(&v)) {
        value_release(&v);
        raise_parse_error("CONST %s: a number or a string", const_name);
    }
    Node* literal = new_node(v.kind == VAL_NUMBER ? NODE_NUMBER : NODE_STRING);
    literal->line = expr->line;
    if (v.kind == VAL_NUMBER)
        literal->number = v.number;
    else
        literal->name = mem_strdup(value_text(&v));
    value_release(&v);
    return literal;
}
