// Names of a program: variables in hashed tables, the scopes that say which tables a
// piece of code sees, procedures and their lookups, "module.name" qualification, the
// built-in lookup with the USE rules, and the name lists the parser fills for the checker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/node.h"
#include "core/value.h"

struct Node;
struct Module;
struct Procedure;
struct CallShape;

struct Variable {
    char* name;  // not owned: a token text or a qualified name
    int32_t is_array;
    int32_t owns_array;
    Value value;
    Value* ref;  // target of a by-reference parameter
    ArrayData* array;
    Variable* next;        // bucket chain
    Variable* table_next;  // every variable of the table, newest first
    int32_t slot;          // its place in the table's slots
    // What a read or a store of the plain name reaches: value, *ref, or for an array
    // a marker whose kind is VAL_ARRAY, so one kind test answers "a number here?".
    Value* place;
};

constexpr int VAR_TABLE_BUCKETS = 64;
constexpr uint64_t LAYOUT_EMPTY = 1;
constexpr int32_t SLOT_NONE = INT32_MIN;

// A bucket is valid only while its bit in `used` is set, so that emptying or reusing a
// table never has to clear all 64 heads. The layout numbers the sequence of names added
// so far: tables that were given the same names in the same order share it, so that a
// node which found "the k-th variable" under one layout finds it in each such table,
// call after call, without searching.
struct VarTable {
    Variable* buckets[VAR_TABLE_BUCKETS];
    uint64_t used;
    Variable* all;
    uint64_t layout;
    Variable** slots;  // in the order added
    int32_t count;
    int32_t capacity;
    // The procedure whose parameters a pooled table still holds from its last call,
    // ready to be bound again (see var_table_take_kept); nullptr otherwise.
    const Procedure* kept_for;
    VarTable* spare_next;  // the pool of tables not in use
};

struct Procedure {
    char* name;  // qualified inside a module
    int32_t is_function;
    int32_t is_external;
    int32_t is_def;
    int32_t result_kind;  // VAL_STRING for a FUNCTION whose name ends in $, else VAL_NUMBER
    int32_t line;
    const char* file;
    Node* params;
    Node* body;
    Procedure* next;
    CallShape* call_shape;  // worked out on the first call (exec_call.cpp)
};

struct Scope {
    VarTable* locals;
    VarTable* globals;  // nullptr when locals is the main table, and for EXTERNAL
    Procedure* proc;
    Value result;
};

struct CallRecord {
    Procedure* proc;
    int32_t line;
    const char* file;
};

// Module classes of the built-ins, in the order USE names them.
enum ModuleClass : int32_t {
    MOD_CORE = 0,
    MOD_GUI = 1,
    MOD_GAME = 2,
    MOD_GPIO = 3,
    MOD_SOUND = 4,
    MOD_NET = 5,
    MOD_DB = 6,
    MOD_SERIAL = 7,
    MOD_CLASS_COUNT = 8,
};

struct StrList {
    std::vector<char*> items;
};

extern VarTable g_main_table;
extern Scope g_main_scope;
extern Scope* g_scope;
extern Procedure* g_procedures;
extern Module* g_parsing_module;  // nullptr while the main program is parsed
extern int32_t g_use_enabled[MOD_CLASS_COUNT];
extern int32_t g_use_needed[MOD_CLASS_COUNT];
extern const char* g_use_needed_name[MOD_CLASS_COUNT];
extern StrList g_program_names;
extern StrList g_local_names;
extern StrList g_assigned_names;
extern StrList g_known_procedures;
extern std::vector<Node*> g_call_nodes;

const char* module_class_name(int32_t module_class);  // "GUI" ... ; nullptr for core
int32_t module_class_of_name(const char* name);       // -1 when not a class name

VarTable* var_table_new();
void var_table_free(VarTable* table);
// A call of proc binds its parameters again in a table kept from an earlier call:
// the same variables, buckets and layout, so nothing is searched or added. take_kept
// gives such a table when the pool's next one is, else nullptr; keep returns a table
// that holds exactly proc's parameters to the pool, each cleared to a fresh variable
// of kinds[i] (a parameter never owns an array).
void var_table_keep_cleared(VarTable* table, const Procedure* proc, const int32_t* kinds);
extern VarTable* g_spare_tables;  // the pool, chained through spare_next

inline VarTable* var_table_take_kept(const Procedure* proc)
{
    VarTable* table = g_spare_tables;
    if (!table || table->kept_for != proc)
        return nullptr;
    g_spare_tables = table->spare_next;
    table->kept_for = nullptr;
    return table;
}

// Numbers held in place, the commonest parameters, are simply bound over next time.
inline void var_table_keep(VarTable* table, const Procedure* proc, const int32_t* kinds)
{
    for (int32_t i = 0; i < table->count; i++) {
        const Variable* var = table->slots[i];
        if (var->place != &var->value || var->value.kind != VAL_NUMBER || kinds[i] != VAL_NUMBER) {
            var_table_keep_cleared(table, proc, kinds);
            return;
        }
    }
    table->kept_for = proc;
    table->spare_next = g_spare_tables;
    g_spare_tables = table;
}
Variable* var_table_find(const VarTable* table, const char* name);
int name_bucket(const char* name);
// The variable a name node stands for in the current scope (locals, then globals),
// created where new names go when it does not exist yet. The node remembers what it
// found until either table of the scope changes.
Variable* scope_variable(Node* node);
// The same search without creating anything: nullptr when the name is in neither table.
Variable* scope_variable_lookup(Node* node);
Variable* var_table_add(VarTable* table, const char* name);
// A variable becomes an array (owned or shared) or a reference to another's value only
// through these, which keep its place right.
void variable_set_array(Variable* var, ArrayData* array, bool owns);
void variable_set_reference(Variable* var, Value* target);
int name_is_string(const char* name);

char* make_qualified(const char* module, const char* name);
char* qualify_name(char* word);
char* qualify_type_name(char* word);
Module* find_public_module(const char* name);
void qualify_module_names();

Procedure* find_procedure_exact(const char* name);
Procedure* find_procedure(const char* name);
int builtin_lookup(const char* name);
// What a call-shaped or name node stands for (a NodeResolution), worked out once.
int resolve_call_node_first(Node* node);
inline int resolve_call_node(Node* node)
{
    if (node->resolved != RESOLVED_NOT_YET)
        return node->resolved;
    return resolve_call_node_first(node);
}
void const_guard(const char* text);
void check_external_visibility(const char* name);

void note_assigned_name(const char* name);
int strlist_add_unique(StrList* list, const char* name);
bool strlist_contains(const StrList* list, const char* name);
void local_names_add(const char* name);
void call_node_list_add(Node* node);
int is_known_procedure_name(const char* name);

// Where the name of the node is in the current scope: k for the k-th local slot, ~k
// for the k-th global one, SLOT_NONE when in neither. Nothing is created.
int32_t scope_variable_slot(Node* node);

inline Variable* scope_slot_variable(const Scope* scope, int32_t slot)
{
    return slot >= 0 ? scope->locals->slots[slot] : scope->globals->slots[~slot];
}

// The variable a name node found last time, when neither table of the scope has
// another layout since.
inline Variable* scope_variable_cached(const Node* node)
{
    const Scope* scope = g_scope;
    uint64_t globals_layout = scope->globals ? scope->globals->layout : 0;
    if (node->var_layout == scope->locals->layout && node->var_globals_layout == globals_layout)
        return scope_slot_variable(scope, node->var_slot);
    return nullptr;
}
