// The module records every part of the interpreter reads: the loaded modules, the names
// they are reached by, and the two lookups on them. Loading itself lives in module_load.cpp.
#include "core/module.h"

#include <cstring>

Module* g_modules = nullptr;
ModuleAlias* g_aliases = nullptr;

// An AS name or the module's own name.
Module* module_of_alias(const char* name)
{
    if (!name)
        return nullptr;
    for (ModuleAlias* alias = g_aliases; alias; alias = alias->next)
        if (strcmp(alias->name, name) == 0)
            return alias->module;
    for (Module* module = g_modules; module; module = module->next)
        if (module->name && strcmp(module->name, name) == 0)
            return module;
    return nullptr;
}

Module* module_of_file(const char* file)
{
    if (!file)
        return nullptr;
    for (Module* module = g_modules; module; module = module->next)
        if (module->file && strcmp(module->file, file) == 0)
            return module;
    return nullptr;
}
