// Lexer: turns the UTF-8 text of a program or module into one flat token array that
// the parser and the module pre-pass walk by index.
#pragma once

#include <cstdint>
#include <vector>

enum TokenKind : int32_t {
    TOK_NUMBER = 0,
    TOK_STRING = 1,
    TOK_WORD = 2,    // upper-cased, possibly ending in '$'
    TOK_SYMBOL = 3,
    TOK_EOL = 4,
    TOK_EOF = 5,
};

struct Token {
    int32_t kind;
    int32_t line;
    double number;
    char* text;  // heap, lives as long as the program; nullptr for numbers and line ends
};

// The array being filled; the module loader swaps in a fresh one per module.
extern std::vector<Token> g_tokens;

void tokenize(const char* text);
Token* token_add(int32_t kind, int32_t line, double number, char* text);
