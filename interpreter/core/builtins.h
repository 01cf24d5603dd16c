// The table of built-in functions: one row per built-in, the row number being the id
// that call nodes carry; the class ranges, the overridable names and the ERRCODE
// class of each id.
#pragma once

#include <cstdint>

struct BuiltinInfo {
    const char* name;
    int32_t min_args;
    int32_t max_args;
};

constexpr int BUILTIN_COUNT = 385;

extern const BuiltinInfo g_builtins[BUILTIN_COUNT + 1];  // ends with a null name

int builtin_find(const char* name);  // exact table name -> id, or -1
int builtin_module_class(int id);
int builtin_is_overridable(int id);
int builtin_errcode_class(int id);
int builtin_name_reserved(const char* name);
