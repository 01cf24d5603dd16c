// Names of a program: the hashed variable tables and scopes, the procedure lookups, the
// "module.name" qualification of names, the built-in lookup with its USE rules, and the
// name lists the parser fills for the checker. Nothing here evaluates or parses; errors
// leave through the one error path.
#include "core/symbols.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/builtins.h"
#include "core/errors.h"
#include "core/lexer.h"
#include "core/module.h"
#include "core/node.h"
#include "core/parser.h"

VarTable g_main_table = {{}, 0, nullptr, LAYOUT_EMPTY, nullptr, 0, 0, nullptr, nullptr};
Scope g_main_scope = {&g_main_table, nullptr, nullptr, {}};
Scope* g_scope = &g_main_scope;
VarTable* g_spare_tables = nullptr;
Procedure* g_procedures = nullptr;
Module* g_parsing_module = nullptr;
int32_t g_use_enabled[MOD_CLASS_COUNT];
int32_t g_use_needed[MOD_CLASS_COUNT];
const char* g_use_needed_name[MOD_CLASS_COUNT];
StrList g_program_names;
StrList g_local_names;
StrList g_assigned_names;
StrList g_known_procedures;
std::vector<Node*> g_call_nodes;

int name_bucket(const char* name)
{
    uint32_t h = 5;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; p++)
        h = h * 33 + *p;
    return static_cast<int>(h % VAR_TABLE_BUCKETS);
}

namespace {

// Layout numbers: the sequence of names a table was given, each step looked up by the
// layout before it and the name's text. Hot call sites add the same name to the same
// layout again and again, so a small cache keyed by the name's pointer (checked by its
// text) answers first, with the name's bucket and kind worked out once.
struct LayoutStep {
    uint64_t from;
    const char* name;
    uint64_t to;
    int32_t bucket;
    int32_t kind;
};

constexpr size_t LAYOUT_CACHE_SIZE = 256;
LayoutStep g_layout_cache[LAYOUT_CACHE_SIZE];
std::unordered_map<std::string, uint64_t> g_layout_steps;
uint64_t g_next_layout = LAYOUT_EMPTY + 1;

std::string layout_key(uint64_t from, const char* name)
{
    std::string key(reinterpret_cast<const char*>(&from), sizeof from);
    key += name;
    return key;
}

[[gnu::noinline]] const LayoutStep& layout_step_looked_up(LayoutStep& step, uint64_t from,
                                                          const char* name)
{
    uint64_t& to = g_layout_steps[layout_key(from, name)];
    if (to == 0)
        to = g_next_layout++;
    step = LayoutStep{from, name, to, name_bucket(name), name_is_string(name) ? VAL_STRING : VAL_NUMBER};
    return step;
}

inline const LayoutStep& layout_step(uint64_t from, const char* name)
{
    size_t index = (from * 31 + (reinterpret_cast<uintptr_t>(name) >> 3)) % LAYOUT_CACHE_SIZE;
    LayoutStep& step = g_layout_cache[index];
    if (step.name && step.from == from && (step.name == name || strcmp(step.name, name) == 0))
        return step;
    return layout_step_looked_up(step, from, name);
}

// A name set again right after being set (a += in a loop, i = i + 1) is noted once.
constexpr size_t ASSIGNED_RECENT_WINDOW = 8;

const char* const CLASS_NAMES[MOD_CLASS_COUNT] = {
    nullptr, "GUI", "GAME", "GPIO", "SOUND", "NET", "DB", "SERIAL",
};


// Procedure calls make and drop a table and its variables every time, so both are
// kept for reuse instead of going back to the allocator.
Variable* g_spare_variables = nullptr;

void variable_free(Variable* var)
{
    if (var->owns_array && var->array)
        array_free(var->array);
    value_release(&var->value);
    var->next = g_spare_variables;
    g_spare_variables = var;
}

Variable* variable_new()
{
    Variable* var = g_spare_variables;
    if (var)
        g_spare_variables = var->next;
    else
        var = static_cast<Variable*>(mem_alloc(sizeof(Variable)));
    // Field by field: a memset of this size becomes a slow string store, once per call.
    var->name = nullptr;
    var->is_array = 0;
    var->owns_array = 0;
    var->value = Value{};
    var->ref = nullptr;
    var->array = nullptr;
    var->next = nullptr;
    var->table_next = nullptr;
    var->slot = 0;
    var->place = &var->value;
    return var;
}

// The class whose name is the first length bytes of text, or -1.
int32_t class_of_prefix(const char* text, size_t length)
{
    for (int32_t c = MOD_GUI; c < MOD_CLASS_COUNT; c++)
        if (strlen(CLASS_NAMES[c]) == length && strncmp(CLASS_NAMES[c], text, length) == 0)
            return c;
    return -1;
}

// "GUI.BUTTON": the member counts only when it belongs to the named class.
int class_member_id(const char* name, const char* dot)
{
    int32_t module_class = class_of_prefix(name, static_cast<size_t>(dot - name));
    if (module_class < 0)
        return -1;
    int id = builtin_find(dot + 1);
    return id >= 0 && builtin_module_class(id) == module_class ? id : -1;
}

bool name_claimed_by_program(const char* name)
{
    if (strlist_contains(&g_program_names, name))
        return true;
    return g_parsing_module && strlist_contains(&g_parsing_module->defined_names, name);
}

int32_t current_token_line()
{
    if (g_token_pos >= 0 && static_cast<size_t>(g_token_pos) < g_tokens.size())
        return g_tokens[g_token_pos].line;
    return 1;
}

// Only the first built-in met of a class without USE is remembered for the warning.
void note_use_needed(int32_t module_class, int id)
{
    if (g_use_needed[module_class])
        return;
    g_use_needed[module_class] = current_token_line();
    g_use_needed_name[module_class] = g_builtins[id].name;
}

Procedure* find_procedure_in(const Module* module, const char* name)
{
    std::string qualified = std::string(module->name) + "." + name;
    return find_procedure_exact(qualified.c_str());
}

bool token_is_word(size_t index)
{
    return index < g_tokens.size() && g_tokens[index].kind == TOK_WORD && g_tokens[index].text;
}

bool token_is_dot(size_t index)
{
    const Token& token = g_tokens[index];
    return token.kind == TOK_SYMBOL && token.text && strcmp(token.text, ".") == 0;
}

// A word, ".", a word, where the first word is not itself a member of something.
bool starts_member_access(size_t index)
{
    if (!token_is_word(index) || !token_is_word(index + 2) || !token_is_dot(index + 1))
        return false;
    return index == 0 || !token_is_dot(index - 1);
}

// The joined text for class.member or alias.member, nullptr for a field access. The
// alias form names the module by its own name so that one spelling reaches the member.
char* joined_member_text(size_t index)
{
    const char* word = g_tokens[index].text;
    const Token& member = g_tokens[index + 2];
    if (module_class_of_name(word) > MOD_CORE)
        return make_qualified(word, member.text);
    Module* module = module_of_alias(word);
    if (!module)
        return nullptr;
    if (module != g_parsing_module && !strlist_contains(&module->public_names, member.text)) {
        g_token_pos = static_cast<int32_t>(index + 2);
        g_cur_line = member.line;
        raise_parse_error("%s is not PUBLIC in module %s", member.text, module->name);
    }
    return make_qualified(module->name, member.text);
}

void strlist_append_copy(StrList* list, const char* name)
{
    list->items.push_back(mem_strdup(name));
}

}  // namespace

const char* module_class_name(int32_t module_class)
{
    if (module_class <= MOD_CORE || module_class >= MOD_CLASS_COUNT)
        return nullptr;
    return CLASS_NAMES[module_class];
}

int32_t module_class_of_name(const char* name)
{
    return name ? class_of_prefix(name, strlen(name)) : -1;
}

// ---- Variable tables

// Every variable released and the table empty; its slots array stays for reuse.
static void table_empty(VarTable* table)
{
    for (Variable* var = table->all; var;) {
        Variable* next = var->table_next;
        variable_free(var);
        var = next;
    }
    table->used = 0;
    table->all = nullptr;
    table->layout = LAYOUT_EMPTY;
    table->count = 0;
    table->kept_for = nullptr;
}

VarTable* var_table_new()
{
    VarTable* table;
    if (g_spare_tables) {
        table = g_spare_tables;
        g_spare_tables = table->spare_next;
        if (table->kept_for)
            table_empty(table);
        return table;
    }
    table = static_cast<VarTable*>(mem_alloc(sizeof(VarTable)));
    table->slots = nullptr;
    table->capacity = 0;
    table->used = 0;
    table->all = nullptr;
    table->layout = LAYOUT_EMPTY;
    table->count = 0;
    table->kept_for = nullptr;
    return table;
}

void var_table_free(VarTable* table)
{
    if (!table)
        return;
    table_empty(table);
    // The main table is static; it is only ever emptied, never released.
    if (table != &g_main_table) {
        table->spare_next = g_spare_tables;
        g_spare_tables = table;
    }
}

void var_table_keep_cleared(VarTable* table, const Procedure* proc, const int32_t* kinds)
{
    for (int32_t i = 0; i < table->count; i++) {
        Variable* var = table->slots[i];
        if (var->owns_array && var->array)
            array_free(var->array);
        value_release(&var->value);
        var->is_array = 0;
        var->owns_array = 0;
        var->value = Value{};
        var->value.kind = kinds[i];
        var->ref = nullptr;
        var->array = nullptr;
        var->place = &var->value;
    }
    table->kept_for = proc;
    table->spare_next = g_spare_tables;
    g_spare_tables = table;
}

static Variable* find_in_bucket(const VarTable* table, int bucket, const char* name)
{
    if (!(table->used >> bucket & 1))
        return nullptr;
    for (Variable* var = table->buckets[bucket]; var; var = var->next)
        if (var->name == name || strcmp(var->name, name) == 0)
            return var;
    return nullptr;
}

Variable* var_table_find(const VarTable* table, const char* name)
{
    return find_in_bucket(table, name_bucket(name), name);
}

static void add_slot(VarTable* table, Variable* var)
{
    if (table->count == table->capacity) {
        int32_t capacity = table->capacity ? table->capacity * 2 : 8;
        table->slots = static_cast<Variable**>(
            mem_realloc(table->slots, static_cast<size_t>(capacity) * sizeof(Variable*)));
        table->capacity = capacity;
    }
    var->slot = table->count;
    table->slots[table->count++] = var;
}

// The place of every array variable; its kind is all anyone reads of it.
static Value g_array_marker = {VAL_ARRAY, 0, nullptr, {nullptr}};

void variable_set_array(Variable* var, ArrayData* array, bool owns)
{
    var->is_array = 1;
    var->owns_array = owns ? 1 : 0;
    var->array = array;
    var->place = &g_array_marker;
}

void variable_set_reference(Variable* var, Value* target)
{
    var->ref = target;
    var->place = target;
}

Variable* var_table_add(VarTable* table, const char* name)
{
    const LayoutStep& step = layout_step(table->layout, name);
    Variable* var = variable_new();
    var->name = const_cast<char*>(name);
    var->value.kind = step.kind;
    int bucket = step.bucket;
    if (!(table->used >> bucket & 1)) {
        table->buckets[bucket] = nullptr;
        table->used |= uint64_t{1} << bucket;
    }
    Variable** head = &table->buckets[bucket];
    var->next = *head;
    *head = var;
    var->table_next = table->all;
    table->all = var;
    table->layout = step.to;
    add_slot(table, var);
    return var;
}

static void remember_variable(Node* node, Variable* var, bool local)
{
    // The same text under the variable's own pointer lets the next search skip strcmp.
    node->name = var->name;
    node->var_layout = g_scope->locals->layout;
    node->var_globals_layout = g_scope->globals ? g_scope->globals->layout : 0;
    node->var_slot = local ? var->slot : ~var->slot;
}

// The search of the current scope, locals first; *local says which table answered.
static Variable* search_scope(Node* node, bool* local)
{
    VarTable* locals = g_scope->locals;
    VarTable* globals = g_scope->globals;
    if (node->name_bucket == 0)
        node->name_bucket = name_bucket(node->name) + 1;
    int bucket = node->name_bucket - 1;
    *local = true;
    Variable* var = find_in_bucket(locals, bucket, node->name);
    if (!var && globals) {
        *local = false;
        var = find_in_bucket(globals, bucket, node->name);
    }
    return var;
}

int32_t scope_variable_slot(Node* node)
{
    bool local;
    Variable* var = search_scope(node, &local);
    if (!var)
        return SLOT_NONE;
    return local ? var->slot : ~var->slot;
}

Variable* scope_variable_lookup(Node* node)
{
    if (Variable* cached = scope_variable_cached(node))
        return cached;
    bool local;
    Variable* var = search_scope(node, &local);
    if (var)
        remember_variable(node, var, local);
    return var;
}

Variable* scope_variable(Node* node)
{
    if (Variable* var = scope_variable_lookup(node))
        return var;
    check_external_visibility(node->name);
    bool local = g_scope->globals == nullptr;
    Variable* var = var_table_add(local ? g_scope->locals : g_scope->globals, node->name);
    remember_variable(node, var, local);
    return var;
}

int name_is_string(const char* name)
{
    size_t length = strlen(name);
    return length > 0 && name[length - 1] == '$';
}

// ---- Qualification

char* make_qualified(const char* module, const char* name)
{
    size_t module_length = strlen(module);
    size_t name_length = strlen(name);
    char* text = static_cast<char*>(mem_alloc(module_length + name_length + 2));
    memcpy(text, module, module_length);
    text[module_length] = '.';
    memcpy(text + module_length + 1, name, name_length + 1);
    return text;
}

char* qualify_name(char* word)
{
    if (!word || strchr(word, '.'))
        return word;
    if (!g_parsing_module) {
        Module* module = find_public_module(word);
        return module ? make_qualified(module->name, word) : word;
    }
    if (g_in_procedure && strlist_contains(&g_local_names, word))
        return word;
    if (builtin_lookup(word) >= 0)
        return word;
    return make_qualified(g_parsing_module->name, word);
}

char* qualify_type_name(char* word)
{
    if (!word || strchr(word, '.'))
        return word;
    if (!g_parsing_module) {
        Module* module = find_public_module(word);
        return module ? make_qualified(module->name, word) : word;
    }
    char* qualified = make_qualified(g_parsing_module->name, word);
    if (type_find(qualified))
        return qualified;
    std::free(qualified);
    return word;
}

Module* find_public_module(const char* name)
{
    for (Module* module = g_modules; module; module = module->next)
        if (module->all_visible && strlist_contains(&module->public_names, name))
            return module;
    return nullptr;
}

// The tokens are rebuilt into a new array, so that an error leaves the old one whole and
// the position of the offending member still indexes it. The texts the join replaces are
// freed only once the new array is in place; on an error the joined texts go instead.
void qualify_module_names()
{
    std::vector<Token> joined;
    std::vector<char*> made, replaced;
    joined.reserve(g_tokens.size());
    try {
        for (size_t i = 0; i < g_tokens.size(); i++) {
            char* text = starts_member_access(i) ? joined_member_text(i) : nullptr;
            if (!text) {
                joined.push_back(g_tokens[i]);
                continue;
            }
            made.push_back(text);
            Token word = g_tokens[i];
            word.text = text;
            joined.push_back(word);
            for (size_t k = i; k <= i + 2; k++)
                replaced.push_back(g_tokens[k].text);
            i += 2;
        }
    } catch (const ErrorUnwind&) {
        for (char* text : made)
            std::free(text);
        throw;
    }
    g_tokens.swap(joined);
    for (char* text : replaced)
        std::free(text);
}

// ---- Procedures and built-ins

Procedure* find_procedure_exact(const char* name)
{
    for (Procedure* proc = g_procedures; proc; proc = proc->next)
        if (strcmp(proc->name, name) == 0)
            return proc;
    return nullptr;
}

Procedure* find_procedure(const char* name)
{
    if (!name)
        return nullptr;
    if (const char* dot = strchr(name, '.')) {
        if (Procedure* proc = find_procedure_exact(name))
            return proc;
        std::string prefix(name, static_cast<size_t>(dot - name));
        Module* module = module_of_alias(prefix.c_str());
        return module ? find_procedure_in(module, dot + 1) : nullptr;
    }
    if (Module* own = module_of_file(g_cur_file))
        if (Procedure* proc = find_procedure_in(own, name))
            return proc;
    if (Procedure* proc = find_procedure_exact(name))
        return proc;
    Module* exporter = find_public_module(name);
    return exporter ? find_procedure_in(exporter, name) : nullptr;
}

// The order matters: the program's own names win over overridable built-ins, core
// built-ins need no USE, and a module-class built-in without USE still runs but leaves
// a note for the start-up warning.
int builtin_lookup(const char* name)
{
    if (!name)
        return -1;
    if (const char* dot = strchr(name, '.'))
        return class_member_id(name, dot);
    int id = builtin_find(name);
    if (id < 0)
        return -1;
    if (builtin_is_overridable(id) && name_claimed_by_program(name))
        return -1;
    int32_t module_class = builtin_module_class(id);
    if (module_class == MOD_CORE || g_use_enabled[module_class])
        return id;
    if (strlist_contains(&g_program_names, name))
        return -1;
    note_use_needed(module_class, id);
    return id;
}

int resolve_call_node_first(Node* node)
{
    if (node->kind == NODE_CALL) {
        int id = builtin_lookup(node->name);
        if (id >= 0) {
            node->subkind = id;
            return node->resolved = RESOLVED_BUILTIN;
        }
    }
    if (Procedure* proc = find_procedure_exact(node->name)) {
        node->proc = proc;
        return node->resolved = RESOLVED_PROCEDURE;
    }
    return node->resolved = RESOLVED_NEITHER;
}

void const_guard(const char* text)
{
    if (g_consts.empty() || g_token_pos < 0 || static_cast<size_t>(g_token_pos) >= g_tokens.size())
        return;
    char* word = g_tokens[g_token_pos].text;
    if (g_tokens[g_token_pos].kind != TOK_WORD || !word)
        return;
    char* qualified = qualify_name(word);
    const ConstEntry* entry = const_find(qualified);
    if (qualified != word)
        std::free(qualified);
    if (entry)
        raise_parse_error("%s is a CONST (line %d) - it cannot %s", word, entry->line, text);
}

void check_external_visibility(const char* name)
{
    const Scope* scope = g_scope;
    if (!scope || scope->globals || scope->locals == &g_main_table || !scope->proc)
        return;
    if (!var_table_find(&g_main_table, name))
        return;
    const char* proc = scope->proc->name;
    raise_runtime_error("%s belongs to the main program - EXTERNAL %s does not see it. Pass it as "
                        "a parameter, add SHARED %s in %s, or remove EXTERNAL",
                        name, proc, name, proc);
}

// ---- Name lists

void note_assigned_name(const char* name)
{
    if (!name)
        return;
    const std::vector<char*>& items = g_assigned_names.items;
    size_t recent = items.size() < ASSIGNED_RECENT_WINDOW ? items.size() : ASSIGNED_RECENT_WINDOW;
    for (size_t i = items.size() - recent; i < items.size(); i++)
        if (strcmp(items[i], name) == 0)
            return;
    strlist_append_copy(&g_assigned_names, name);
}

int strlist_add_unique(StrList* list, const char* name)
{
    if (strlist_contains(list, name))
        return 0;
    strlist_append_copy(list, name);
    return 1;
}

bool strlist_contains(const StrList* list, const char* name)
{
    for (const char* item : list->items)
        if (strcmp(item, name) == 0)
            return true;
    return false;
}

void local_names_add(const char* name)
{
    strlist_append_copy(&g_local_names, name);
}

void call_node_list_add(Node* node)
{
    g_call_nodes.push_back(node);
}

int is_known_procedure_name(const char* name)
{
    return strlist_contains(&g_known_procedures, name) ? 1 : 0;
}
