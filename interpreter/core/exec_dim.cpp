// Declarations at run time: DIM, LOCAL, REDIM [PRESERVE] and SHARED, and the DIM
// pre-pass that makes arrays with constant bounds before the program starts, so that
// every procedure sees them from the first statement on.
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/exec.h"
#include "core/parser.h"
#include "core/symbols.h"

namespace {

const char* const UNKNOWN_TYPE = "Unknown type %s (define it with TYPE ... END TYPE)";

// The locals are searched first, so a local or parameter hides a main program variable of the same
// name. In a scope with no globals, as an external procedure gets from call_begin, the main table
// is not searched at all.
Variable* find_in_scope(const char* name)
{
    Variable* var = var_table_find(g_scope->locals, name);
    if (!var && g_scope->globals)
        var = var_table_find(g_scope->globals, name);
    return var;
}

// A DIM inside an ordinary procedure therefore declares into the main table and its variable
// outlives the call, while in an external procedure it goes into the locals, which end with the
// call.
VarTable* declaring_table()
{
    return g_scope->globals ? g_scope->globals : g_scope->locals;
}

Variable* add_array_variable(VarTable* table, const char* name, ArrayData* array)
{
    Variable* var = var_table_add(table, name);
    // The new variable starts with the kind its name gives, so that value is released and replaced
    // by a plain number before the array is attached.
    value_release(&var->value);
    var->value = number_value(0);
    variable_set_array(var, array, true);
    return var;
}

const char* as_type_name(Node* item)
{
    return item->child2 ? item->child2->name : nullptr;
}

ArrayData* make_declared_array(Node* item)
{
    if (item->child3) {
        // With an initializer list the first child carries only the lower bound; without one,
        // OPTION BASE's current value g_option_base applies.
        int lower = item->child1 ? static_cast<int>(item->child1->number) : g_option_base;
        return array_from_initializer(item->child3, lower, item->name);
    }
    return array_create(item->child1, item->name, as_type_name(item), 0);
}

TypeDesc* required_type(const char* name)
{
    TypeDesc* type = type_find(name);
    if (!type)
        raise_runtime_error(UNKNOWN_TYPE, name);
    return type;
}

void make_structure_variable(VarTable* table, const char* name, TypeDesc* type)
{
    Value instance{};
    // The structure is built before the name is added, so an error while building it leaves no
    // half-made variable in the table.
    struct_create(&instance, type, 0);
    Variable* var = var_table_add(table, name);
    value_release(&var->value);
    var->value = instance;
}

void dim_array(Node* item)
{
    Variable* existing = find_in_scope(item->name);
    if (existing) {
        // A repeated DIM keeps the array and its contents. This also lets a DIM already done by
        // the pre-pass run again in its normal place without effect.
        if (existing->is_array)
            return;
        raise_runtime_error("%s is already a simple variable", item->name);
    }
    add_array_variable(declaring_table(), item->name, make_declared_array(item));
}

void dim_structure(Node* item)
{
    TypeDesc* type = required_type(as_type_name(item));
    Variable* existing = find_in_scope(item->name);
    if (!existing) {
        make_structure_variable(declaring_table(), item->name, type);
        return;
    }
    if (existing->is_array || existing->ref || existing->value.kind != VAL_STRUCT)
        raise_runtime_error("%s already exists - DIM ... AS must come before using it", item->name);
}

void local_item(Node* item)
{
    VarTable* locals = g_scope->locals;
    // Only the locals are searched, so LOCAL can hide a main program variable. Run again in the
    // same call, for instance in a loop, it leaves the variable and its value alone.
    if (var_table_find(locals, item->name))
        return;
    // The flag depends on the statement: 1 marks an array here and in SHARED, but a structure in
    // DIM and a non-array in REDIM.
    if (item->flag == 1) {
        ArrayData* array = item->child3 ? make_declared_array(item)
                                        : array_create(item->child1, item->name, as_type_name(item), 0);
        add_array_variable(locals, item->name, array);
    } else if (item->child2) {
        make_structure_variable(locals, item->name, required_type(as_type_name(item)));
    } else {
        var_table_add(locals, item->name);
    }
}

// Old elements whose indices lie inside the new bounds move over; the rest are freed.
void move_preserved_elements(ArrayData* old_array, ArrayData* fresh)
{
    int32_t index[MAX_DIMS] = {};
    // Walks the new array by flat position and turns each one into indices, the last dimension
    // varying fastest. With new extents 3 by 4 and lower bounds 0, position 7 gives 7 % 4 = 3,
    // then 1 % 3 = 1, so the element (1,3).
    for (int32_t i = 0; i < fresh->total; i++) {
        int32_t rest = i;
        for (int d = fresh->ndims - 1; d >= 0; d--) {
            index[d] = fresh->lower[d] + rest % fresh->extent[d];
            rest /= fresh->extent[d];
        }
        int32_t offset = 0;
        bool inside = true;
        // The same indices are folded into a flat offset by the old extents. For (1,3) in an old
        // array of 2 by 5 this is 1 * 5 + 3 = 8. An index outside the old bounds ends the loop,
        // and the new element keeps its initial value.
        for (int d = 0; d < fresh->ndims && inside; d++) {
            int32_t position = index[d] - old_array->lower[d];
            inside = position >= 0 && position < old_array->extent[d];
            offset = offset * old_array->extent[d] + position;
        }
        if (!inside || offset >= old_array->total)
            continue;
        value_release(&fresh->items[i]);
        fresh->items[i] = old_array->items[offset];
        // The element now belongs to the new array. A plain number takes its old place, so that
        // adopt_shape does not release the moved string or structure a second time.
        old_array->items[offset] = number_value(0);
    }
}

// The existing record takes the new shape, so that every holder of the array by
// reference sees it; the old elements that did not move are released.
void adopt_shape(ArrayData* existing, ArrayData* fresh)
{
    for (int32_t i = 0; i < existing->total; i++)
        value_release(&existing->items[i]);
    std::free(existing->items);
    *existing = *fresh;
    // Only the record is freed; its items now belong to the existing one.
    std::free(fresh);
}

void redim_item(Node* item, bool preserve)
{
    if (item->flag == 1)
        raise_runtime_error("REDIM is only for arrays: %s", item->name);
    Variable* existing = find_in_scope(item->name);
    if (!existing) {
        add_array_variable(declaring_table(), item->name, make_declared_array(item));
        return;
    }
    if (!existing->is_array)
        raise_runtime_error("%s is already a simple variable", item->name);
    // For an array parameter or a SHARED array this is the record of the caller or main program,
    // so REDIM reshapes their array too.
    ArrayData* old_array = existing->array;
    const char* type_name = as_type_name(item);
    // Without an AS clause, an array of structures keeps its element type.
    if (!type_name && old_array->element_type)
        type_name = old_array->element_type->name;
    // The new array is complete before the old one is touched, so an error in the bounds leaves
    // the old array as it was.
    ArrayData* fresh = array_create_with_lowers(item->child1, item->name, type_name, 0,
                                                preserve ? old_array : nullptr);
    if (preserve) {
        if (fresh->ndims != old_array->ndims) {
            // No variable holds the new array yet, so it must be freed before the error unwinds.
            array_free(fresh);
            raise_runtime_error("REDIM PRESERVE cannot change the number of dimensions of %s",
                                item->name);
        }
        move_preserved_elements(old_array, fresh);
    }
    adopt_shape(old_array, fresh);
}

// An absent bound counts as constant, as does a literal with one minus sign, such as -5. A
// variable or a sum such as 2 + 3 does not, and its DIM waits for normal execution.
bool bound_is_constant(const Node* expr)
{
    return !expr || expr->kind == NODE_NUMBER ||
           (expr->kind == NODE_NEG && expr->child1 && expr->child1->kind == NODE_NUMBER);
}

bool dim_is_constant(const Node* dim)
{
    for (const Node* item = dim->child1; item; item = item->next) {
        for (const Node* bound = item->child1; bound; bound = bound->next)
            if (!bound_is_constant(bound->child1) || !bound_is_constant(bound->child2))
                return false;
        if (!initializer_is_constant(item->child3))
            return false;
    }
    return true;
}

void shared_item(Node* item)
{
    Procedure* proc = g_scope->proc;
    Variable* local = var_table_find(g_scope->locals, item->name);
    Variable* main = var_table_find(&g_main_table, item->name);
    // The name may be here from an earlier SHARED in the same call, which is harmless if it
    // already leads to the main program's storage. Any other local of that name is an error.
    if (local) {
        bool same = item->flag == 1 ? (local->is_array && main && local->array == main->array)
                                    : (main && local->ref == &main->value);
        if (!same)
            raise_runtime_error("%s is already a local variable or parameter of %s", item->name,
                                proc->name);
        return;
    }
    if (item->flag == 1) {
        if (!main || !main->is_array)
            raise_runtime_error(
                "SHARED %s(): the main program has no array %s (DIM it before calling %s)",
                item->name, item->name, proc->name);
        // The local uses the main program's array record itself, so element changes and a later
        // REDIM show on both sides.
        variable_set_array(var_table_add(g_scope->locals, item->name), main->array, false);
        return;
    }
    // A simple variable the main program has not used yet is created there, so that what the
    // procedure assigns is still there after the call.
    if (!main)
        main = var_table_add(&g_main_table, item->name);
    variable_set_reference(var_table_add(g_scope->locals, item->name),
                           main->ref ? main->ref : &main->value);
}

}  // namespace

int exec_dim(Node* node)
{
    for (Node* item = node->child1; item; item = item->next) {
        if (item->flag == 1)
            dim_structure(item);
        else
            dim_array(item);
    }
    return BLOCK_NEXT;
}

int exec_local(Node* node)
{
    for (Node* item = node->child1; item; item = item->next)
        local_item(item);
    return BLOCK_NEXT;
}

int exec_redim(Node* node)
{
    for (Node* item = node->child1; item; item = item->next)
        redim_item(item, node->flag == 1);
    return BLOCK_NEXT;
}

int exec_shared(Node* node)
{
    if (!g_scope->proc)
        raise_runtime_error("SHARED can be used only inside a SUB or FUNCTION");
    // With globals in the scope, names already reach the main table by ordinary lookup; only
    // procedures without them need the links made below.
    if (g_scope->globals)
        return BLOCK_NEXT;
    for (Node* item = node->child1; item; item = item->next)
        shared_item(item);
    return BLOCK_NEXT;
}

void exec_dim_prepass(Node* first)
{
    // Follows only the list it is given, without descending into nested blocks. Line and file are
    // set for each DIM because no statement is running yet, and an error must name the right
    // place.
    for (Node* node = first; node; node = node->next) {
        if (node->kind != NODE_DIM || !dim_is_constant(node))
            continue;
        int32_t saved_class = g_errcode_class;
        g_cur_line = node->line;
        g_cur_file = node->file;
        exec_dim(node);
        g_errcode_class = saved_class;
    }
}
