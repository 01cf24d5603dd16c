// Numbers without Values: an expression that can have no side effect is compiled, the
// first time it is evaluated, into a flat list of operations on a small number stack,
// kept on its node. eval_fast_number (eval.h) runs that list; the arithmetic rules live
// here so that the tree evaluator and the compiled lists share them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/node.h"

enum NumOpCode : int32_t {
    NUM_END = 0,
    NUM_CONST,       // push number
    NUM_VAR,         // push the numeric variable of node
    NUM_NEG,
    NUM_NOT,
    NUM_TRUTH,       // top becomes 1 or 0
    NUM_AND,         // top 0: leave 0 and jump by count; else pop
    NUM_OR,          // top not 0: leave 1 and jump by count; else pop
    NUM_ARITH,       // count = BinaryOp OP_ADD .. OP_MOD on the two top numbers
    NUM_COMPARE,     // count = BinaryOp OP_EQ .. OP_GE
    NUM_ELEM_BEGIN,  // push the array of element node and offset 0; count = indices
    NUM_ELEM_INDEX,  // fold the top number in as index count of the array below
    NUM_ELEM_END,    // replace array and offset by the numeric element
    NUM_ARITH_CONST, // count = op with number on the top: the commonest shapes get one step
    NUM_VAR_ARITH_CONST,     // variable of node, then count = op with number
    NUM_VAR_COMPARE_CONST,   // variable of node, then comparison count with number
    NUM_ELEM1_VAR,   // element of a one-index array whose index is the NUM_OPERAND after it
    NUM_ELEM_BEGIN1, // push the array of element node, checked for one index
    NUM_ELEM1_END,   // replace array and index by the numeric element
    NUM_OPERAND,     // the index variable of the step before; never run on its own
    NUM_STORE_VAR,   // the top number into the numeric variable of node; ends the steps
    NUM_STORE_ELEM1_VAR,  // the top number into a NUM_ELEM1_VAR element; ends the steps
    NUM_STORE_ELEM1,      // the number below array and index into that element; ends them
    NUM_STORE_ELEM,  // the number below array and offset into that element; ends the steps
    // ADD, SUB and MUL of NUM_ARITH, NUM_ARITH_CONST and NUM_VAR_ARITH_CONST, each a
    // step of its own so that the commonest arithmetic needs no choosing at run time.
    NUM_ADD,
    NUM_SUB,
    NUM_MUL,
    NUM_ADD_CONST,
    NUM_SUB_CONST,
    NUM_MUL_CONST,
    NUM_VAR_ADD_CONST,
    NUM_VAR_SUB_CONST,
    NUM_VAR_MUL_CONST,
    NUM_ADD_TO_VAR,  // v = v + top for the variable of node, which must exist; ends the steps
    NUM_SUB_TO_VAR,  // v = v - top, the same way
    NUM_CALL,        // the numeric FUNCTION of call node with the count numbers on the top
    NUM_OP_COUNT,
};

struct NumOp {
    int32_t op;
    int32_t count;
    Node* node;
    double number;
    int32_t slot;  // of a variable step: where it was under the layouts of its NumCode
};

// The steps of one expression, with the layouts of the scope tables under which the
// variables of its steps were looked up; other layouts mean other names, and the
// variables are looked up again before the steps run.
struct Procedure;

struct NumCode {
    uint64_t locals_layout;
    uint64_t globals_layout;
    bool single;  // one variable step and the end: run without the step loop
    // Steps that call FUNCTIONs run only through number_code_run_calls. Once a call
    // has run the steps must not give up, so every variable read after the first call
    // is checked before anything runs (see calls_may_run); these are those steps.
    bool has_calls;
    std::vector<int32_t> read_after_call;
    // A single step that reads parameter number param_slot of procedure param_of: while
    // that procedure's locals hold its parameters alone, the parameter is in that slot
    // whatever the layouts say (parameters are bound first, in order).
    const Procedure* param_of;
    int32_t param_slot;
    int32_t param_count;
    std::vector<NumOp> steps;
};

// Runs `target = value` of an assignment node with one target as compiled steps that
// end by storing the number. False when the assignment has no such steps or they met
// something other than a number; nothing was stored then, and the caller assigns the
// full way.
bool number_assignment_run(Node* assign);
// As eval_fast_number, but the steps may call numeric FUNCTIONs; false only when
// nothing ran, so the caller may still evaluate the expression the full way.
bool number_code_run_calls(Node* expr, double* out);
// Raises for division by zero and the other refused operands, as the evaluator does.
double number_arithmetic(int32_t op, double a, double b);
// True when evaluating the expression can run no program code and change nothing
// (beyond creating a variable on first use), so it may be evaluated twice.
bool expression_is_pure(Node* node);
