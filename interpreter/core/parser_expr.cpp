// Parser, first part: the token cursor helpers every statement parser uses, and the
// expression grammar with its nine levels, from OR down to primaries and field access.
// Statements live in parser_stmt.cpp and parser_decl.cpp.
#include <cstring>
#include <vector>

#include "core/builtins.h"
#include "core/errors.h"
#include "core/parser_internal.h"
#include "core/stack_guard.h"
#include "core/symbols.h"

// Builds Node trees from the token list by recursive descent. Each grammar level parses its
// operands through the next tighter level and then looks for its own operators, so precedence
// comes from the call order alone. All of it shares the cursor g_token_pos: token_is_ tests look
// at an index without moving it, accept_ functions step over a match, and expect_ functions raise
// when there is none. Operator nodes take the line of their operator token, read before the cursor
// moves on. Lists such as arguments are chained through next, and errors leave through
// raise_parse_error with the cursor still at the offending token.
int32_t g_token_pos = 0;

namespace {

// Matched with strcmp, so case counts. MOD is not listed: parse_term takes it as an operator after
// an operand, and anywhere else it reads as a name.
const char* const RESERVED_WORDS[] = {
    "AND",    "OR",     "NOT",    "THEN",     "ELSE",   "ELSEIF",  "TO",      "STEP",   "IF",
    "END",    "LOOP",   "DO",     "WHILE",    "UNTIL",  "FOR",     "NEXT",    "LET",    "PRINT",
    "INPUT",  "SELECT", "CASE",   "IS",       "SUB",    "FUNCTION", "CALL",   "EXIT",   "DIM",
    "PROMPT", "STOP",   "DEF",    "LOCAL",    "OPTION", "EXTERNAL", "DECLARE", "RANDOMIZE", "CLS",
    "COLOR",  "LOCATE", "CLEAR",  "TAB",      "GOTO",   "GOSUB",   "RETURN",  "DATA",   "READ",
    "RESTORE", "TRY",   "CATCH",  "SHARED",   "REDIM",  "PRESERVE",
};

struct OperatorRow {
    const char* symbol;
    int32_t op;
};

// The order of the rows does not matter: operator_at_cursor compares the whole token text, so "<"
// cannot match a "<=" token.
const OperatorRow COMPARISONS[] = {
    {"=", OP_EQ}, {"<>", OP_NE}, {"<", OP_LT}, {">", OP_GT}, {"<=", OP_LE}, {">=", OP_GE},
};
const OperatorRow ADDITIVE[] = {{"+", OP_ADD}, {"-", OP_SUB}, {"&", OP_CONCAT}};
const OperatorRow MULTIPLICATIVE[] = {{"*", OP_MUL}, {"/", OP_DIV}, {"\\", OP_IDIV}};

// Looks without moving the cursor. The callers read 0 as "no operator here", so an OP_ code in
// these tables must not be 0.
int operator_at_cursor(const OperatorRow* rows, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (token_is_symbol(g_token_pos, rows[i].symbol))
            return rows[i].op;
    return 0;
}

// The line is passed in because new_node would take it from the cursor, which by now stands behind
// the right operand.
Node* binary_node(int32_t op, Node* left, Node* right, int32_t line)
{
    Node* node = new_node(NODE_BINARY);
    node->subkind = op;
    node->child1 = left;
    node->child2 = right;
    node->line = line;
    return node;
}

Node* unary_node(int32_t kind, Node* operand, int32_t line)
{
    Node* node = new_node(kind);
    node->child1 = operand;
    node->line = line;
    return node;
}

bool name_ends_with_dollar(const char* name)
{
    size_t length = strlen(name);
    return length > 0 && name[length - 1] == '$';
}

// text(from:to) once "(" and the first expression were read and ":" is current.
Node* finish_substring(Node* text, Node* from)
{
    expect_symbol(":");
    Node* node = new_node(NODE_SUBSTRING);
    // The cursor is already past ":", so the line is taken from the text being cut.
    node->line = text->line;
    node->child1 = text;
    node->child2 = from;
    node->child3 = parse_expression();
    expect_symbol(")");
    return node;
}

// A "(" after a text element or result cuts it: a$(i)(2:3).
Node* maybe_cut_text(Node* text, const char* name)
{
    // Without a trailing $ in the name the "(" is left alone, and the caller decides what it means
    // there.
    if (!token_is_symbol(g_token_pos, "(") || !name_ends_with_dollar(name))
        return text;
    g_token_pos++;
    Node* from = parse_expression();
    return finish_substring(text, from);
}

// A CONST is replaced by a fresh node at each use. Sharing the literal would break argument lists,
// since f(k, 1) and g(k, 2) would both write the next pointer of the same node. Children are not
// copied, so the literal has to be a leaf.
Node* literal_copy(const Node* literal)
{
    Node* node = new_node(literal->kind);
    node->number = literal->number;
    node->name = literal->name;
    return node;
}

// Reads what follows a name up to and including ")". An array element and a function call look
// alike at this point, so name(...) stays NODE_CALL for both, with the arguments chained from
// child1. A ":" after the first expression shows that the parentheses were a substring instead.
Node* parse_call_arguments(Node* call, char* name)
{
    g_token_pos++;  // "("
    if (accept_symbol(")"))
        return maybe_cut_text(call, name);
    Node* first = parse_expression();
    if (token_is_symbol(g_token_pos, ":")) {
        if (!name_ends_with_dollar(name))
            raise_parse_error("Substring (from:to) applies only to strings");
        // In a$(2:3) the cut applies to the variable a$ itself, so the node made as a call turns
        // into a variable. A built-in stays a call, without arguments, whose result is cut.
        if (builtin_lookup(name) < 0)
            call->kind = NODE_VARIABLE;
        return finish_substring(call, first);
    }
    call->child1 = first;
    Node* last = first;
    while (accept_symbol(",")) {
        last->next = parse_expression();
        last = last->next;
    }
    expect_symbol(")");
    return maybe_cut_text(call, name);
}

Node* parse_name(char* word)
{
    builtin_lookup(word);
    char* name = qualify_name(word);
    if (token_is_symbol(g_token_pos, "(")) {
        Node* call = new_node(NODE_CALL);
        call->name = name;
        call_node_list_add(call);
        return parse_call_arguments(call, name);
    }
    // A built-in written without parentheses still becomes a call node, with child1 null; other
    // bare names are variables.
    Node* node = new_node(builtin_lookup(name) >= 0 ? NODE_CALL : NODE_VARIABLE);
    node->name = name;
    call_node_list_add(node);
    return node;
}

// Each "." wraps everything read so far, so p.a.b becomes field b of (field a of p), with the
// outermost node being the last field. Without a "." the object comes back unchanged.
Node* parse_field_access(Node* object)
{
    while (token_is_symbol(g_token_pos, ".")) {
        g_token_pos++;
        if (!token_is_kind(g_token_pos, TOK_WORD))
            raise_parse_error("Expected a field name after '.', found: %s", token_description());
        Node* field = new_node(NODE_FIELD);
        field->name = current_token()->text;
        field->child1 = object;
        g_token_pos++;
        object = field;
        if (!accept_symbol("("))
            continue;
        Node* first = parse_expression();
        if (token_is_symbol(g_token_pos, ":")) {
            if (!name_ends_with_dollar(field->name))
                raise_parse_error("Substring (from:to) applies only to strings");
            return finish_substring(field, first);
        }
        // The flag tells an indexed field from a plain one; the index list hangs on child2,
        // because child1 holds the object. At least one index is needed: for p.a()
        // parse_expression meets ")" and raises.
        field->flag = 1;
        field->child2 = first;
        Node* last = first;
        while (accept_symbol(",")) {
            last->next = parse_expression();
            last = last->next;
        }
        expect_symbol(")");
        object = maybe_cut_text(field, field->name);
        // A different node means the field was cut into a substring, which ends the chain; a "."
        // after it is left to the caller.
        if (object != field)
            return object;
    }
    return object;
}

[[noreturn]] void raise_expected_expression()
{
    // In IF x == 1 the first "=" is taken as the comparison and the second is found where an
    // operand should start. The position test matters because token_at turns index -1 into the
    // last token.
    if (token_is_symbol(g_token_pos, "=") && g_token_pos > 0 &&
        token_is_symbol(g_token_pos - 1, "="))
        raise_parse_error("Expected an expression, found: = (compare with one =, e.g. IF x = 1)");
    raise_parse_error("Expected an expression, found: %s", token_description());
}

Node* parse_primary_base()
{
    Token* token = current_token();
    if (token->kind == TOK_NUMBER) {
        Node* node = new_node(NODE_NUMBER);
        node->number = token->number;
        g_token_pos++;
        return node;
    }
    if (token->kind == TOK_STRING) {
        Node* node = new_node(NODE_STRING);
        node->name = token->text;
        g_token_pos++;
        return node;
    }
    if (accept_symbol("(")) {
        Node* inner = parse_expression();
        expect_symbol(")");
        return inner;
    }
    // A "#" before an operand is dropped, so a channel argument written #1 reads as plain 1.
    if (accept_symbol("#"))
        return parse_primary();
    if (token->kind != TOK_WORD)
        raise_expected_expression();
    // This must come before the reserved word test, which would refuse END. The node is made
    // before the cursor moves, so it carries the line of the word.
    if ((token_is_word(g_token_pos, "MORE") || token_is_word(g_token_pos, "END")) &&
        token_is_symbol(g_token_pos + 1, "#")) {
        Node* node = new_node(token_is_word(g_token_pos, "MORE") ? NODE_MORE_DATA : NODE_AT_END);
        g_token_pos += 2;
        node->child1 = parse_primary();
        return node;
    }
    if (is_reserved_word(token->text))
        raise_parse_error("Expected an expression, found: %s", token->text);
    // A CONST name is replaced by its value while parsing. A name followed by "(" is not looked
    // up, so it goes on to parse_name as an element or call.
    if (!g_consts.empty() && !token_is_symbol(g_token_pos + 1, "(")) {
        char* name = qualify_name(token->text);
        if (const ConstEntry* entry = const_find(name)) {
            Node* node = literal_copy(entry->literal);
            g_token_pos++;
            return node;
        }
    }
    g_token_pos++;
    return parse_name(token->text);
}

}  // namespace

// ---- Nodes and the token cursor

Node* new_node(int32_t kind)
{
    // Zeroing leaves every child and next pointer null and the flags 0, which the parsers count on
    // for the optional parts they do not set.
    Node* node = static_cast<Node*>(mem_alloc(sizeof(Node)));
    memset(node, 0, sizeof(Node));
    node->kind = kind;
    node->line = current_token() ? current_token()->line : 0;
    node->file = g_parse_file;
    return node;
}

// Walks the whole list on each call, so it suits short lists; parse_block keeps its own tail
// instead. The item may itself be a chain or null, and the result must be stored because an empty
// list gets its head from here.
Node* node_append(Node* list, Node* item)
{
    if (!list)
        return item;
    Node* last = list;
    while (last->next)
        last = last->next;
    last->next = item;
    return list;
}

// An index outside the list, negative ones included, gives the last token. Callers can therefore
// look one token ahead at the end of the program. Only an empty list gives null.
Token* token_at(int32_t index)
{
    if (g_tokens.empty())
        return nullptr;
    if (index < 0 || static_cast<size_t>(index) >= g_tokens.size())
        return &g_tokens.back();
    return &g_tokens[static_cast<size_t>(index)];
}

Token* current_token()
{
    return token_at(g_token_pos);
}

const char* token_description_at(int32_t index)
{
    const Token* token = token_at(index);
    if (!token)
        return "end of program";
    switch (token->kind) {
    case TOK_NUMBER: return "number";
    case TOK_STRING: return "string";
    case TOK_EOL: return "end of line";
    case TOK_EOF: return "end of program";
    default: return token->text;
    }
}

const char* token_description()
{
    return token_description_at(g_token_pos);
}

// With no tokens this is false even for TOK_EOF, so the loops that run until TOK_EOF need a token
// list that ends in one.
int token_is_kind(int32_t index, int32_t kind)
{
    const Token* token = token_at(index);
    return token && token->kind == kind;
}

int token_is_word(int32_t index, const char* word)
{
    const Token* token = token_at(index);
    return token && token->kind == TOK_WORD && strcmp(token->text, word) == 0;
}

int token_is_symbol(int32_t index, const char* text)
{
    const Token* token = token_at(index);
    return token && token->kind == TOK_SYMBOL && strcmp(token->text, text) == 0;
}

int accept_word(const char* word)
{
    if (!token_is_word(g_token_pos, word))
        return 0;
    g_token_pos++;
    return 1;
}

int accept_symbol(const char* text)
{
    if (!token_is_symbol(g_token_pos, text))
        return 0;
    g_token_pos++;
    return 1;
}

void expect_symbol(const char* text)
{
    if (!accept_symbol(text))
        raise_parse_error("Expected '%s', found: %s", text, token_description());
}

void expect_word(const char* word)
{
    if (!accept_word(word))
        raise_expected(word);
}

void raise_expected(const char* what)
{
    raise_parse_error("Expected %s, found: %s", what, token_description());
}

// ELSE counts as an end here, so that in IF a THEN PRINT ELSE PRINT 1 the first PRINT stops with
// no items. require_statement_end and end_statement do not accept it.
int token_is_statement_end(int32_t index)
{
    return token_is_kind(index, TOK_EOL) || token_is_kind(index, TOK_EOF) ||
           token_is_symbol(index, ":") || token_is_word(index, "ELSE");
}

int is_statement_end()
{
    return token_is_statement_end(g_token_pos);
}

void require_statement_end()
{
    if (token_is_kind(g_token_pos, TOK_EOL) || token_is_kind(g_token_pos, TOK_EOF) ||
        token_is_symbol(g_token_pos, ":"))
        return;
    raise_unexpected_text();
}

void end_statement()
{
    // TOK_EOF is not stepped over, so the enclosing loops still see it and stop. Otherwise exactly
    // one separator is taken.
    if (token_is_kind(g_token_pos, TOK_EOF))
        return;
    if (token_is_kind(g_token_pos, TOK_EOL) || token_is_symbol(g_token_pos, ":")) {
        g_token_pos++;
        return;
    }
    raise_unexpected_text();
}

void skip_statement_separators()
{
    while (token_is_kind(g_token_pos, TOK_EOL) || token_is_symbol(g_token_pos, ":"))
        g_token_pos++;
}

void raise_unexpected_text()
{
    if (token_is_word(g_token_pos, "IF") && token_is_word(g_token_pos - 1, "ELSE"))
        raise_parse_error("Unexpected text: IF - write ELSEIF (one word) for another condition");
    // For x = 12,5 the expression ends after 12 and the cursor stands on "," between two numbers,
    // which is the pattern tested here.
    if (token_is_symbol(g_token_pos, ",") && token_is_kind(g_token_pos - 1, TOK_NUMBER) &&
        token_is_kind(g_token_pos + 1, TOK_NUMBER))
        raise_parse_error("Unexpected text: , - the decimal point in numbers is . (12.5)");
    raise_parse_error("Unexpected text: %s", token_description());
}

int comparison_operator()
{
    return operator_at_cursor(COMPARISONS, sizeof COMPARISONS / sizeof COMPARISONS[0]);
}

int is_reserved_word(const char* word)
{
    for (const char* reserved : RESERVED_WORDS)
        if (strcmp(reserved, word) == 0)
            return 1;
    return 0;
}

// ---- Expressions, loosest level first

Node* parse_expression()
{
    // Parentheses, arguments and substring bounds all come back through this function, so one
    // check here limits how deep they may nest.
    check_parse_depth();
    Node* left = parse_and();
    while (token_is_word(g_token_pos, "OR")) {
        int32_t line = current_token()->line;
        g_token_pos++;
        Node* node = new_node(NODE_OR);
        node->line = line;
        node->child1 = left;
        node->child2 = parse_and();
        // The finished node becomes the left operand of the next one, so a OR b OR c groups as (a
        // OR b) OR c.
        left = node;
    }
    return left;
}

Node* parse_and()
{
    Node* left = parse_not();
    while (token_is_word(g_token_pos, "AND")) {
        int32_t line = current_token()->line;
        g_token_pos++;
        Node* node = new_node(NODE_AND);
        node->line = line;
        node->child1 = left;
        node->child2 = parse_not();
        left = node;
    }
    return left;
}

// A run of prefix operators is read in a loop and wrapped around its operand from the
// inside out, so that a long run costs no parser recursion.
static Node* wrap_prefix_run(Node* operand, int32_t kind, int32_t first, int32_t count)
{
    // Goes from the last prefix to the first: for NOT NOT x with first 4 and count 2, token 5
    // wraps x and token 4 wraps that. With count 0 the operand is returned as it is.
    for (int32_t k = count - 1; k >= 0; k--)
        operand = unary_node(kind, operand, g_tokens[first + k].line);
    return operand;
}

// Takes at most one comparison. In a = b = c the second "=" is left at the cursor for the caller,
// so comparisons chain only with parentheses.
static Node* parse_comparison()
{
    Node* left = parse_additive();
    if (int32_t op = comparison_operator()) {
        int32_t line = current_token()->line;
        g_token_pos++;
        left = binary_node(op, left, parse_additive(), line);
    }
    return left;
}

// NOT is looser than a comparison, so NOT a = b means NOT (a = b). After a comparison or
// arithmetic operator it is not looked for and fails as a reserved word.
Node* parse_not()
{
    int32_t first = g_token_pos;
    while (token_is_word(g_token_pos, "NOT"))
        g_token_pos++;
    int32_t count = g_token_pos - first;
    return wrap_prefix_run(parse_comparison(), NODE_NOT, first, count);
}

// "&" shares this level with "+" and "-", and all three group from the left: 10 - 3 - 2 is (10 -
// 3) - 2 = 5.
Node* parse_additive()
{
    Node* left = parse_term();
    while (int32_t op = operator_at_cursor(ADDITIVE, sizeof ADDITIVE / sizeof ADDITIVE[0])) {
        int32_t line = current_token()->line;
        g_token_pos++;
        left = binary_node(op, left, parse_term(), line);
    }
    return left;
}

Node* parse_term()
{
    Node* left = parse_unary();
    for (;;) {
        int32_t op = operator_at_cursor(MULTIPLICATIVE, sizeof MULTIPLICATIVE / sizeof MULTIPLICATIVE[0]);
        // MOD arrives as a word token, so the symbol table cannot find it. It ranks with "*" and
        // "/": 17 MOD 5 * 2 is (17 MOD 5) * 2 = 4.
        if (!op && token_is_word(g_token_pos, "MOD"))
            op = OP_MOD;
        if (!op)
            return left;
        int32_t line = current_token()->line;
        g_token_pos++;
        left = binary_node(op, left, parse_unary(), line);
    }
}

// Groups from the left, so 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2 = 64. It sits below parse_unary, so -2 ^ 2 is
// -(2 ^ 2) = -4. One sign may follow "^" and covers just the next primary, as in 2 ^ -1.
static Node* parse_power()
{
    Node* left = parse_primary();
    while (token_is_symbol(g_token_pos, "^")) {
        int32_t line = current_token()->line;
        g_token_pos++;
        Node* right;
        if (accept_symbol("+")) {
            right = parse_primary();
        } else if (token_is_symbol(g_token_pos, "-")) {
            int32_t sign_line = current_token()->line;
            g_token_pos++;
            right = unary_node(NODE_NEG, parse_primary(), sign_line);
        } else {
            right = parse_primary();
        }
        left = binary_node(OP_POW, left, right, line);
    }
    return left;
}

// Signs before an operand: "+" is dropped, each "-" negates. Mixed runs such as
// "- + -" keep their minus signs in order.
Node* parse_unary()
{
    // Keeps a line for each minus, because dropped "+" signs between them rule out finding the
    // tokens by counting from the first.
    std::vector<int32_t> minus_lines;
    for (;;) {
        if (accept_symbol("+"))
            continue;
        if (!token_is_symbol(g_token_pos, "-"))
            break;
        minus_lines.push_back(current_token()->line);
        g_token_pos++;
    }
    Node* operand = parse_power();
    for (size_t k = minus_lines.size(); k-- > 0;)
        operand = unary_node(NODE_NEG, operand, minus_lines[k]);
    return operand;
}

Node* parse_primary()
{
    return parse_field_access(parse_primary_base());
}

// Expects the cursor just after "(". An empty list gives null; otherwise the first argument is
// returned with the rest chained through next.
Node* parse_argument_list()
{
    if (accept_symbol(")"))
        return nullptr;
    Node* first = parse_expression();
    Node* last = first;
    while (accept_symbol(",")) {
        last->next = parse_expression();
        last = last->next;
    }
    expect_symbol(")");
    return first;
}

Node* parse_target()
{
    Token* token = current_token();
    if (token->kind != TOK_WORD || is_reserved_word(token->text))
        raise_parse_error("Expected a variable name, found: %s", token_description());
    // const_guard is called while the name is still at the cursor, since parse_primary would put a
    // copy of the literal in place of a CONST.
    const_guard("be changed");
    if (!token_is_symbol(g_token_pos + 1, ".") && builtin_name_reserved(token->text))
        raise_parse_error(
            "%s is the name of a built-in function - choose another name for the variable",
            token->text);
    Node* target = parse_primary();
    // parse_primary accepts more than targets: MORE #1, for example, starts with a word that is
    // not reserved but yields NODE_MORE_DATA.
    if (target->kind != NODE_VARIABLE && target->kind != NODE_CALL &&
        target->kind != NODE_SUBSTRING && target->kind != NODE_FIELD)
        raise_parse_error("A variable is required here");
    // Goes down through cuts and fields to the name that is being changed: a$(2:3) notes a$ and
    // p.x notes p. An element such as a(i) is a NODE_CALL and is not noted.
    Node* base = target;
    while (base->kind == NODE_SUBSTRING || base->kind == NODE_FIELD)
        base = base->child1;
    if (base->kind == NODE_VARIABLE)
        note_assigned_name(base->name);
    return target;
}

Node* parse_channel_prefix()
{
    if (!accept_symbol("#"))
        return nullptr;
    Node* channel = parse_expression();
    // Tested before is_statement_end, because ":" also separates statements. In PRINT #1: x the
    // colon belongs to the channel, and x is an item rather than a new statement.
    if (accept_symbol(":") || accept_symbol(","))
        return channel;
    if (is_statement_end())
        return channel;
    raise_parse_error("Expected ':' or ',' after the channel number");
}
