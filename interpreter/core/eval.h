// Expression evaluator: turns an expression node into a Value. Stateless and recursive;
// the one road by which statements, built-ins and module handlers evaluate expressions.
#pragma once

#include "core/node.h"
#include "core/value.h"

Value* eval_expr(Value* out, Node* expr);
Value* eval_value(Value* out, Node* expr);
double eval_number(Node* expr);
int eval_int_arg(Node* expr, const char* function_name, const char* argument_label);
Node* const_fold(Node* expr, const char* const_name);
// Whether the comparison operator (OP_EQ .. OP_GE) holds for an order of -1, 0 or 1.
bool relation_holds(int32_t op, int order);
// The number of a pure expression from its compiled steps (compiled on first use);
// false when it has none or they met something other than a number.
bool number_code_run(Node* expr, double* out);
// A number computed without building Values when the expression allows it; false when
// it does not, and then nothing was done that evaluating it with eval_expr would not redo.
inline bool eval_fast_number(Node* expr, double* out)
{
    if (expr->kind == NODE_NUMBER) {
        *out = expr->number;
        return true;
    }
    // No steps, or steps that call FUNCTIONs, which only number_code_run_calls runs.
    if (expr->number_code_state >= CODE_NONE)
        return false;
    return number_code_run(expr, out);
}
