// What the three parser files share among themselves: the token cursor helpers and
// the statement parsers each of them offers the others. Not for the rest of the
// interpreter.
#pragma once

#include "core/lexer.h"
#include "core/node.h"
#include "core/parser.h"

// ---- Token cursor (parser_expr.cpp)
Token* current_token();
Token* token_at(int32_t index);  // past the end: the final TOK_EOF
const char* token_description();
const char* token_description_at(int32_t index);
int token_is_word(int32_t index, const char* word);
int token_is_symbol(int32_t index, const char* text);
int token_is_kind(int32_t index, int32_t kind);
int accept_word(const char* word);
int accept_symbol(const char* text);
void expect_symbol(const char* text);
void expect_word(const char* word);  // "Expected %s, found: %s"
[[noreturn]] void raise_expected(const char* what);
int is_statement_end();
int token_is_statement_end(int32_t index);
void require_statement_end();
void end_statement();
void skip_statement_separators();
[[noreturn]] void raise_unexpected_text();
int comparison_operator();
int is_reserved_word(const char* word);
Node* node_append(Node* list, Node* item);  // returns the list head

// ---- Expressions (parser_expr.cpp)
Node* parse_expression();
Node* parse_and();
Node* parse_not();
Node* parse_additive();
Node* parse_term();
Node* parse_unary();
Node* parse_primary();
Node* parse_target();
Node* parse_channel_prefix();
Node* parse_argument_list();  // after "(": arguments up to and including ")"

// ---- Statements and blocks (parser_stmt.cpp)
Node* parse_statement();
Node* parse_statement_line();
void skip_rest_of_line();
int matches_block_end(const char* phrase);

// ---- Declarations, data and file statements (parser_decl.cpp)
// Parses the statement at the cursor when its first word starts one of them under
// that statement's own conditions; *out gets the node (nullptr for the statements
// that act at parse time). False leaves the cursor alone.
bool parse_declaration_statement(Node** out);
Node* parse_dim();
Node* parse_bounds(const char* name, Node** initializer, const char* statement_word);
Node* parse_init_list(const char* name);
Node* parse_open();
Node* parse_channel_io(int32_t kind);
