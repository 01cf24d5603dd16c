// Parser: recursive descent over the token array into the program tree. This header is
// what the run order, the module loader and the checker see of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/node.h"

struct ConstEntry {
    char* name;  // qualified
    Node* literal;  // NODE_NUMBER or NODE_STRING
    int32_t line;
};

struct DataItem {
    int32_t kind;  // 0 number, 1 text
    int32_t line;
    double number;
    char* text;
};

extern int32_t g_token_pos;
extern int32_t g_in_procedure;
extern int32_t g_option_base;
extern int32_t g_angle_degrees;
extern int32_t g_parse_check_stop;  // the program file turned out to be a MODULE
extern std::vector<ConstEntry> g_consts;
extern std::vector<DataItem> g_data;
extern size_t g_data_next;
extern Node* g_orphan_statements;

const ConstEntry* const_find(const char* qualified_name);

// The main program: statements up to a lone END, then only external procedures.
Node* parse_program();

// Statements of a list up to one of the stop phrases ("END IF", "LOOP" ...).
Node* parse_block(const char* const* stop_list);

int initializer_is_constant(const Node* list);
