// Statement executor: runs the program tree. exec_block runs a statement list and
// exec_statement one statement; block statements and procedure calls recurse into
// exec_block. A statement returns its block result (BlockResult).
#pragma once

#include "core/node.h"
#include "core/value.h"

enum BlockResult : int {
    BLOCK_NEXT = 0,
    BLOCK_EXIT_DO = 1,
    BLOCK_EXIT_FOR = 2,
    BLOCK_EXIT_SUB = 3,
    BLOCK_EXIT_FUNCTION = 4,
};

int exec_block(Node* first);
int exec_statement(Node* node);
void exec_dim_prepass(Node* first);
void assign_to_target(Node* target, const Value* value);
void rename_file_statement(Node* node);
void kill_statement(Node* expr);
int exec_command(const char* command, char** capture);

// Statement kinds served outside the executor's own files.
int exec_print(Node* node);
int exec_printer(Node* node);
int exec_lprint_end(Node* node);
int exec_input(Node* node);
int exec_line_input(Node* node);
int exec_cls(Node* node);
int exec_color(Node* node);
int exec_locate(Node* node);
int exec_clear_screen(Node* node);
