// Module loader: before the main program is parsed, finds every file named by USE "file.bas"
// (each module's own USE lines too), parses it completely into its Module, registers its
// names, enables the built-in classes named by USE GUI ..., and pre-scans the definitions so
// that the parser and the built-in lookup know which names the program claims for itself.
#include "core/module.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/builtins.h"
#include "core/errors.h"
#include "core/lexer.h"
#include "core/pack.h"
#include "core/parser.h"
#include "core/parser_internal.h"
#include "core/run.h"
#include "core/symbols.h"

// A module that uses itself, directly or through others, is caught by this limit, since a
// module joins g_modules only after its own parse is complete.
static constexpr int32_t MODULE_DEPTH_MAX = 20;
static constexpr size_t EXE_PATH_MAX = 899;

static const char* const END_MODULE_LIST[] = {"END MODULE", nullptr};

static int32_t g_load_depth = 0;

// What one USE "file.bas" [AS short] [ALL] line asks for.
struct UseRequest {
    int32_t line;
    const char* name;        // as written
    const char* short_name;  // nullptr without AS
    bool all;
};

// The parser's state around the parse of one module.
struct SavedParse {
    std::vector<Token> tokens;
    int32_t token_pos;
    int32_t in_procedure;
    size_t local_count;
    Module* parsing_module;
    const char* parse_file;
    const char* cur_file;
};

// ---- The search

static bool name_is_absolute(const char* name)
{
    return strchr(name, ':') != nullptr || name[0] == '/';
}

// The program's folder with its final "/" (or ":"), empty when its name has none.
static std::string program_folder()
{
    size_t cut = g_program_name.rfind('/');
    if (cut == std::string::npos)
        cut = g_program_name.rfind(':');
    return cut == std::string::npos ? std::string() : g_program_name.substr(0, cut + 1);
}

// False when the interpreter's own path cannot be had.
static bool exe_folder(std::string* folder)
{
    const char* exe = own_exe_path();
    if (!exe || strlen(exe) > EXE_PATH_MAX)
        return false;
    std::string path = exe;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    size_t cut = path.rfind('/');
    *folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    return true;
}

static std::vector<std::string> module_search_paths(const char* name)
{
    std::vector<std::string> paths;
    std::string beside_program = program_folder();
    // Beside the program first: a stray file in the folder the user stands in must not
    // replace a module that lies next to the program.
    if (!name_is_absolute(name) && !beside_program.empty())
        paths.push_back(beside_program + name);
    paths.push_back(name);
    std::string interpreter;
    if (exe_folder(&interpreter)) {
        paths.push_back(interpreter + name);
        paths.push_back(interpreter + "lib/" + name);
    } else {
        paths.push_back(std::string("lib/") + name);
    }
    return paths;
}

char* find_module_file(const char* name, char** found_path)
{
    *found_path = nullptr;
    // A packed program finds its modules in its payload only by the name as written.
    for (int32_t i = 1; i < g_pack_count; i++) {
        if (strcmp(g_pack_table[i].name, name) != 0)
            continue;
        *found_path = mem_strdup(name);
        return mem_strdup(g_pack_table[i].text);
    }
    std::string text;
    for (const std::string& path : module_search_paths(name)) {
        if (!load_text_file(path.c_str(), text))
            continue;
        *found_path = mem_strdup(path.c_str());
        return mem_strdup(text.c_str());
    }
    return nullptr;
}

// ---- Names

// Runtime errors of the loader belong to the USE line of the file being read.
static void place_error_at(int32_t line)
{
    g_cur_line = line;
    g_cur_file = g_parse_file;
}

static bool is_class_name(const char* name)
{
    return module_class_of_name(name) > MOD_CORE;
}

void alias_register(const char* name, Module* module, int32_t line)
{
    if (is_class_name(name)) {
        place_error_at(line);
        raise_runtime_error("%s is a built-in module name - choose another name after AS", name);
    }
    Module* existing = module_of_alias(name);
    if (existing == module)
        return;
    if (existing) {
        place_error_at(line);
        raise_runtime_error("Name %s is already used for module %s - choose another name with AS",
                            name, existing->name);
    }
    ModuleAlias* alias = static_cast<ModuleAlias*>(mem_alloc(sizeof(ModuleAlias)));
    alias->name = mem_strdup(name);
    alias->module = module;
    alias->next = g_aliases;
    g_aliases = alias;
}

static Module* other_module_exporting(const Module* module, const char* name)
{
    for (Module* other = g_modules; other; other = other->next)
        if (other != module && other->all_visible && strlist_contains(&other->public_names, name))
            return other;
    return nullptr;
}

// USE ... ALL in the main program: the module's PUBLIC names become reachable unqualified.
static void expose_public_names(Module* module, int32_t line)
{
    for (const char* name : module->public_names.items) {
        if (Module* other = other_module_exporting(module, name)) {
            place_error_at(line);
            raise_runtime_error("%s is PUBLIC in both %s and %s - use the module names (%s.%s)",
                                name, other->name, module->name, module->name, name);
        }
        if (strlist_contains(&g_program_names, name)) {
            place_error_at(line);
            raise_runtime_error("%s from module %s has the same name as a procedure in the program",
                                name, module->name);
        }
    }
    module->all_visible = 1;
}

// ---- Pre-scan of definitions

static bool starts_line(int32_t index)
{
    return index == 0 || token_is_kind(index - 1, TOK_EOL);
}

static bool starts_statement(int32_t index)
{
    return starts_line(index) || token_is_symbol(index - 1, ":");
}

static bool starts_assignment(int32_t index)
{
    return starts_statement(index) || token_is_word(index - 1, "LET") ||
           token_is_word(index - 1, "FOR");
}

static bool is_assignment_symbol(int32_t index)
{
    static const char* const SYMBOLS[] = {"=", "+=", "-=", "*=", "/=", "&=", nullptr};
    for (const char* const* symbol = SYMBOLS; *symbol; symbol++)
        if (token_is_symbol(index, *symbol))
            return true;
    return false;
}

// A built-in the program may take for itself: the overridable ones and those of a class.
static void claim_builtin_name(const char* name)
{
    int id = builtin_find(name);
    if (id >= 0 && (builtin_is_overridable(id) || builtin_module_class(id) != MOD_CORE))
        strlist_add_unique(&g_program_names, name);
}

static void note_definition(int32_t index)
{
    if (token_is_word(index, "EXTERNAL"))
        index++;
    if (!token_is_word(index, "SUB") && !token_is_word(index, "FUNCTION") &&
        !token_is_word(index, "DEF"))
        return;
    if (!token_is_kind(index + 1, TOK_WORD))
        return;
    const char* name = token_at(index + 1)->text;
    if (g_parsing_module)
        strlist_add_unique(&g_parsing_module->defined_names, name);
    else
        strlist_add_unique(&g_program_names, name);
}

static bool is_symbol_text(const Token* token, const char* text)
{
    return token->kind == TOK_SYMBOL && strcmp(token->text, text) == 0;
}

// The names a DIM, LOCAL or REDIM declares: first, or after a "," at nesting depth 0.
static void note_declared_names(int32_t index)
{
    int32_t depth = 0;
    bool expect_name = true;
    for (;; index++) {
        const Token* token = token_at(index);
        if (token->kind == TOK_EOL || token->kind == TOK_EOF)
            return;
        if (token->kind == TOK_SYMBOL) {
            if (depth == 0 && is_symbol_text(token, ":"))
                return;
            if (is_symbol_text(token, "(") || is_symbol_text(token, "{"))
                depth++;
            else if ((is_symbol_text(token, ")") || is_symbol_text(token, "}")) && depth > 0)
                depth--;
            else if (depth == 0 && is_symbol_text(token, ","))
                expect_name = true;
            continue;
        }
        if (depth != 0 || token->kind != TOK_WORD)
            continue;
        if (strcmp(token->text, "AS") == 0) {
            if (token_is_kind(index + 1, TOK_WORD))
                index++;  // the type
            continue;
        }
        if (!expect_name || strcmp(token->text, "PRESERVE") == 0 ||
            strcmp(token->text, "SHARED") == 0)
            continue;
        claim_builtin_name(token->text);
        expect_name = false;
    }
}

static bool is_declaration_word(int32_t index)
{
    return token_is_word(index, "DIM") || token_is_word(index, "LOCAL") ||
           token_is_word(index, "REDIM");
}

static void prescan_definitions()
{
    int32_t count = static_cast<int32_t>(g_tokens.size());
    for (int32_t i = 0; i < count; i++) {
        if (!token_is_kind(i, TOK_WORD))
            continue;
        if (starts_line(i))
            note_definition(i);
        if (g_parsing_module)
            continue;
        if (starts_assignment(i) && is_assignment_symbol(i + 1))
            claim_builtin_name(token_at(i)->text);
        if (starts_statement(i) && is_declaration_word(i))
            note_declared_names(i + 1);
    }
}

// ---- Loading one module file

static void save_parse_state(SavedParse* saved)
{
    std::swap(saved->tokens, g_tokens);
    saved->token_pos = g_token_pos;
    saved->in_procedure = g_in_procedure;
    saved->local_count = g_local_names.items.size();
    saved->parsing_module = g_parsing_module;
    saved->parse_file = g_parse_file;
    saved->cur_file = g_cur_file;
}

// The module keeps its tokens and the caller's array is back. The current file is the
// caller's business: after an error it must still name the module.
static void restore_parse_state(SavedParse* saved, Module* module)
{
    std::swap(module->tokens, g_tokens);
    std::swap(saved->tokens, g_tokens);
    g_token_pos = saved->token_pos;
    g_in_procedure = saved->in_procedure;
    if (g_local_names.items.size() > saved->local_count)
        g_local_names.items.resize(saved->local_count);
    g_parsing_module = saved->parsing_module;
    g_parse_file = saved->parse_file;
}

// Leaves the cursor on the module's name.
static void read_module_header(Module* module)
{
    g_token_pos = 0;
    skip_statement_separators();
    if (!token_is_word(g_token_pos, "MODULE") || !token_is_kind(g_token_pos + 1, TOK_WORD))
        raise_parse_error("A library must start with MODULE name");
    g_token_pos++;
    const char* name = current_token()->text;
    if (is_class_name(name))
        raise_parse_error("%s is a built-in module name", name);
    module->name = mem_strdup(name);
}

static void parse_module_body(Module* module)
{
    int32_t name_pos = g_token_pos;
    g_parsing_module = module;
    load_modules();
    qualify_module_names();
    g_token_pos = name_pos + 1;
    require_statement_end();
    g_in_procedure = 0;
    module->statements = parse_block(END_MODULE_LIST);
    if (!token_is_word(g_token_pos, "END"))
        raise_parse_error("MODULE %s without END MODULE", module->name);
    g_token_pos += 2;
    skip_statement_separators();
    if (!token_is_kind(g_token_pos, TOK_EOF))
        raise_parse_error("Nothing may follow END MODULE");
}

static void append_module(Module* module)
{
    Module** link = &g_modules;
    while (*link)
        link = &(*link)->next;
    module->next = nullptr;
    *link = module;
}

static Module* parse_module_file(char* found_path, const char* text)
{
    Module* module = new (mem_alloc(sizeof(Module))) Module();
    module->file = found_path;
    SavedParse saved{};
    save_parse_state(&saved);
    g_parse_file = module->file;
    g_cur_file = module->file;
    try {
        tokenize(text);
        read_module_header(module);
        parse_module_body(module);
    } catch (...) {
        restore_parse_state(&saved, module);
        g_load_depth--;
        throw;
    }
    append_module(module);
    g_load_depth--;
    restore_parse_state(&saved, module);
    g_cur_file = saved.cur_file;
    return module;
}

static Module* module_for_use(const UseRequest& use)
{
    char* found_path = nullptr;
    char* text = find_module_file(use.name, &found_path);
    if (!text) {
        place_error_at(use.line);
        raise_runtime_error("Module file not found: %s", use.name);
    }
    Module* module = module_of_file(found_path);
    if (module) {
        free(found_path);
    } else {
        if (++g_load_depth > MODULE_DEPTH_MAX) {
            g_load_depth--;
            place_error_at(use.line);
            raise_runtime_error("Modules use each other in a loop (%s)", use.name);
        }
        module = parse_module_file(found_path, text);
    }
    free(text);
    return module;
}

// ---- USE lines

// The cursor stands on the file name; it is moved only to point an error at its token.
static UseRequest read_use_request(int32_t index)
{
    UseRequest use{token_at(index)->line, token_at(index)->text, nullptr, false};
    index++;
    if (token_is_word(index, "AS")) {
        index++;
        if (!token_is_kind(index, TOK_WORD)) {
            g_token_pos = index;
            raise_parse_error("Expected a short name after AS");
        }
        use.short_name = token_at(index)->text;
        index++;
    }
    use.all = token_is_word(index, "ALL");
    return use;
}

static void use_module_file(int32_t index)
{
    UseRequest use = read_use_request(index);
    Module* module = module_for_use(use);
    if (use.short_name)
        alias_register(use.short_name, module, use.line);
    alias_register(module->name, module, use.line);
    // Also for a module that an earlier USE loaded without ALL.
    if (use.all && !g_parsing_module)
        expose_public_names(module, use.line);
}

static void use_classes(int32_t index)
{
    for (;;) {
        const char* word = token_at(index)->text;
        int32_t module_class = module_class_of_name(word);
        if (module_class <= MOD_CORE) {
            g_token_pos = index;
            raise_parse_error("Unknown module %s (available: GUI, GAME, GPIO or \"file.bas\")",
                              word);
        }
        g_use_enabled[module_class] = 1;
        if (module_class == MOD_GAME)
            g_use_enabled[MOD_GUI] = 1;
        if (!token_is_symbol(index + 1, ",") || !token_is_kind(index + 2, TOK_WORD))
            return;
        index += 2;
    }
}

static void handle_use_lines()
{
    for (int32_t i = 0; i < static_cast<int32_t>(g_tokens.size()); i++) {
        if (!starts_line(i) || !token_is_word(i, "USE"))
            continue;
        if (token_is_kind(i + 1, TOK_STRING))
            use_module_file(i + 1);
        else if (token_is_kind(i + 1, TOK_WORD))
            use_classes(i + 1);
    }
}

void load_modules()
{
    int32_t saved_pos = g_token_pos;
    prescan_definitions();
    handle_use_lines();
    g_token_pos = saved_pos;
}
