// Assignments: LET and its multiple and compound forms, substring targets, the FUNCTION
// result, READ from the DATA list, RESTORE and SWAP. Every store goes through
// assign_to_target, which checks kinds the same way for all of them.
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/eval.h"
#include "core/exec.h"
#include "core/exec_append.h"
#include "core/numeric_code.h"
#include "core/parser.h"
#include "core/symbols.h"
#include "core/text.h"

namespace {

// A node always runs inside the same procedure, so the answer is kept on it.
bool is_function_result(Node* target)
{
    // The role is worked out on the first call and read back afterwards. A DEF function (is_def)
    // and a target that is not a bare variable both count as plain.
    if (target->target_role == ROLE_NOT_KNOWN) {
        Procedure* proc = g_scope->proc;
        bool result = target->kind == NODE_VARIABLE && proc && proc->is_function && !proc->is_def &&
                      strcmp(target->name, proc->name) == 0;
        target->target_role = result ? ROLE_FUNCTION_RESULT : ROLE_PLAIN;
    }
    return target->target_role == ROLE_FUNCTION_RESULT;
}

void assign_function_result(const Value* value)
{
    Value* result = &g_scope->result;
    // The kind already held by the scope's result acts as the function's return type, so it must
    // match before the store.
    if (value->kind != result->kind)
        raise_runtime_error("Function %s returns the wrong type (number/string)", g_scope->proc->name);
    value_assign(result, value);
}

int32_t substring_bound(Node* expr)
{
    return round_to_int(eval_number(expr));
}

// The value replaces characters from..to of the base text; it is never cut or padded,
// so to < from inserts it and a from beyond the end appends it.
void assign_substring(Node* target, const Value* value)
{
    // Example with base "ABCDE" and value "xyz": from 2, to 3 keeps "A" and "DE" and gives
    // "AxyzDE"; from 3, to 2 gives "ABxyzCDE"; from 9, to 9 gives "ABCDExyz".
    Value* base = target_value(target->child1);
    if (base->kind != VAL_STRING || value->kind != VAL_STRING)
        raise_runtime_error("Substrings apply only to strings");
    int32_t from = substring_bound(target->child2);
    int32_t to = substring_bound(target->child3);
    const char* text = value_text(base);
    int32_t length = utf8_count(text);
    // Clamping from to 1..length + 1 before subtracting keeps the count of leading characters
    // within 0..length, even for a zero or negative bound.
    int32_t kept = (from < 1 ? 1 : from > length + 1 ? length + 1 : from) - 1;
    int32_t replaced_end = to > length ? length : to;
    // The tail may not start before the kept prefix ends, or characters would appear twice; this
    // turns to < from into an insertion.
    if (replaced_end < kept)
        replaced_end = kept;
    const char* prefix_end = utf8_skip(text, kept);
    const char* rest = utf8_skip(text, replaced_end);
    std::string joined(text, static_cast<size_t>(prefix_end - text));
    joined += value_text(value);
    joined += rest;
    Value result;
    make_string_value(&result, joined.c_str());
    // text, prefix_end and rest point into the base's text, so it is released only after joined
    // and result have been built from them.
    value_release(base);
    *base = result;
}

// Valid only for a VAL_STRUCT value; callers check the kind before calling.
const char* type_name_of(const Value* v)
{
    return v->structure->type->name;
}

void check_structure_store(Node* target, const Value* storage, const Value* value)
{
    const char* name = target->name ? target->name : "the target";
    if (value->kind != VAL_STRUCT)
        raise_runtime_error("%s is a structure - assign to its fields, e.g. %s.x", name, name);
    if (strcmp(type_name_of(value), type_name_of(storage)) != 0)
        raise_runtime_error("Cannot assign a %s to %s (it is a %s)", type_name_of(value), name,
                            type_name_of(storage));
}

// Runs before value_assign, so a mismatch raises an error with the target unchanged. A structure
// may replace what a target without a string name holds, which is why that case returns before the
// number and string checks.
void check_kinds(Node* target, const Value* storage, const Value* value)
{
    if (storage->kind == VAL_STRUCT) {
        check_structure_store(target, storage, value);
        return;
    }
    if (value->kind == VAL_STRUCT) {
        if (target->name && name_is_string(target->name))
            raise_runtime_error("A structure cannot be assigned to a string variable");
        return;
    }
    if (storage->kind == VAL_STRING && value->kind != VAL_STRING)
        raise_runtime_error("Number assigned to a string variable");
    if (storage->kind == VAL_NUMBER && value->kind != VAL_NUMBER)
        raise_runtime_error("String assigned to a numeric variable");
}

// Judged from the node alone, so READ can reject a DATA value before the target's storage is
// looked up.
bool target_needs_text(Node* target)
{
    return target->kind == NODE_SUBSTRING || (target->name && name_is_string(target->name));
}

const char* kind_word(bool text)
{
    return text ? "text" : "a number";
}

}  // namespace

void assign_to_target(Node* target, const Value* value)
{
    // Tested before target_value, because here the function's own name stands for the scope's
    // result and not for a variable.
    if (is_function_result(target)) {
        assign_function_result(value);
        return;
    }
    if (target->kind == NODE_SUBSTRING) {
        assign_substring(target, value);
        return;
    }
    Value* storage = target_value(target);
    check_kinds(target, storage, value);
    value_assign(storage, value);
}

int exec_assign(Node* node)
{
    if (number_assignment_run(node))
        return BLOCK_NEXT;
    double fast;
    // A false answer has done nothing that eval_expr below would not redo, so falling through is
    // harmless. A number owns no text, so this path needs no release.
    if (eval_fast_number(node->child2, &fast)) {
        Value number = number_value(fast);
        for (Node* target = node->child1; target; target = target->next)
            assign_to_target(target, &number);
        return BLOCK_NEXT;
    }
    // is_function_result must run before the append attempt: it sets target_role, and append_form
    // accepts only ROLE_PLAIN. With the role still unknown, the node would be marked APPEND_NONE
    // for good.
    if (!node->child1->next && !is_function_result(node->child1) && append_assignment_run(node))
        return BLOCK_NEXT;
    Value value;
    // Evaluated once, before any store, so several targets receive the same value even if the
    // expression reads one of them.
    eval_expr(&value, node->child2);
    try {
        for (Node* target = node->child1; target; target = target->next)
            assign_to_target(target, &value);
    } catch (...) {
        // The targets only borrow the value, so it is released here on failure as well as after
        // the loop.
        value_release(&value);
        throw;
    }
    value_release(&value);
    return BLOCK_NEXT;
}

int exec_read(Node* node)
{
    for (Node* target = node->child1; target; target = target->next) {
        // Checked for each target, so when DATA runs out midway the earlier targets keep what they
        // were given.
        if (g_data_next >= g_data.size()) {
            if (g_data.empty())
                raise_runtime_error("READ: the program has no DATA");
            raise_runtime_error("READ: no more DATA (RESTORE starts again from the first value)");
        }
        const DataItem& item = g_data[g_data_next];
        bool is_text = item.kind == 1;
        bool needs_text = target_needs_text(target);
        if (is_text != needs_text)
            raise_runtime_error("READ: DATA value %d (line %d) is %s, but %s needs %s",
                                static_cast<int>(g_data_next + 1), item.line, kind_word(is_text),
                                target->kind == NODE_SUBSTRING ? "a substring" : target->name,
                                kind_word(needs_text));
        // Advanced only after the kind check, so a mismatch leaves the item unread; an error
        // raised by the assignment itself comes after the item is consumed.
        g_data_next++;
        Value value;
        if (is_text)
            make_string_value(&value, item.text);
        else
            value = number_value(item.number);
        try {
            assign_to_target(target, &value);
        } catch (...) {
            value_release(&value);
            throw;
        }
        value_release(&value);
    }
    return BLOCK_NEXT;
}

int exec_restore(Node*)
{
    g_data_next = 0;
    return BLOCK_NEXT;
}

int exec_swap(Node* node)
{
    // SWAP exchanges the storage directly without assign_to_target, so it makes its own kind check
    // below.
    Value* a = target_value(node->child1);
    Value* b = target_value(node->child2);
    bool same = a->kind == b->kind &&
                (a->kind != VAL_STRUCT || strcmp(type_name_of(a), type_name_of(b)) == 0);
    if (!same || a->kind == VAL_ARRAY)
        raise_runtime_error("SWAP: both must be numbers, both strings or both the same structure");
    // The Values are exchanged whole: each text or structure changes owner, with nothing copied or
    // released.
    Value held = *a;
    *a = *b;
    *b = held;
    return BLOCK_NEXT;
}
