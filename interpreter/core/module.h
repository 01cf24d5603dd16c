// Module records: the libraries a program names with USE "file.bas". The loader fills
// them before the program is parsed; the symbol layer reads their PUBLIC lists and
// aliases to qualify names.
#pragma once

#include <cstdint>
#include <vector>

#include "core/lexer.h"
#include "core/symbols.h"

struct Module {
    char* name;  // the word after MODULE
    char* file;  // the path under which the file was found
    StrList public_names;
    int32_t all_visible;  // USE ... ALL in the main program
    Node* statements;     // top-level statements
    StrList defined_names;
    std::vector<Token> tokens;
    Module* next;
};

struct ModuleAlias {
    char* name;
    Module* module;
    ModuleAlias* next;
};

extern Module* g_modules;  // load order
extern ModuleAlias* g_aliases;  // newest first

Module* module_of_alias(const char* name);
Module* module_of_file(const char* file);

// The loader
void load_modules();
char* find_module_file(const char* name, char** found_path);
void alias_register(const char* name, Module* module, int32_t line);
