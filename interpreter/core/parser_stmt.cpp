// Parser, second part: which word starts which statement, the block statements and
// how each finds its end, SUB/FUNCTION/DEF definitions, the frame of a program, and the
// recovery that lets -check go on after a parse error. Declarations and the file
// statements are in parser_decl.cpp.
#include <cstring>

#include "core/builtins.h"
#include "core/errors.h"
#include "core/module.h"
#include "core/parser_internal.h"
#include "core/run.h"
#include "core/stack_guard.h"
#include "core/symbols.h"

// Reads a program as nested blocks. parse_block sends each statement through
// parse_statement_guarded to parse_statement, which tries declarations, then keywords, then
// assignments and calls. A block statement calls parse_block again with the phrases that may end
// it, then checks and consumes the ending itself. Procedures are linked onto g_procedures instead
// of being returned as statements. g_in_procedure is 1 while a procedure body or DEF expression is
// read; it permits RETURN and forbids nested definitions. With g_check_only set, an error is
// reported, the broken statement or block is skipped, and parsing goes on.
int32_t g_in_procedure = 0;
// Statements that skip_block read from blocks whose own frame failed to parse. They belong to no
// node in the program tree and are chained here instead.
Node* g_orphan_statements = nullptr;

namespace {

// Phrases at which parse_block stops, each list closed by nullptr. The cursor is left on the
// phrase, so the caller can tell which one it was.
const char* const IF_LIST[] = {"ELSEIF", "ELSE", "END IF", nullptr};
// ELSE and ELSEIF are left out, so a second one after ELSE is read as a statement and raises an
// error.
const char* const ELSE_LIST[] = {"END IF", nullptr};
const char* const SELECT_LIST[] = {"CASE", "END SELECT", nullptr};
const char* const DO_LIST[] = {"LOOP", nullptr};
const char* const FOR_LIST[] = {"NEXT", nullptr};
const char* const TRY_LIST[] = {"CATCH", "END TRY", nullptr};
const char* const CATCH_LIST[] = {"END TRY", nullptr};
const char* const SUB_LIST[] = {"END SUB", nullptr};
const char* const FUNCTION_LIST[] = {"END FUNCTION", nullptr};
const char* const MAIN_LIST[] = {"END", nullptr};

// What may follow a name, or the ")" closing its parentheses, when an assignment begins: "("
// covers a$(1)(2:3) = x$ and "." covers p(1).x = 2.
const char* const ASSIGNMENT_FOLLOWERS[] = {"=", "(", ".", "+=", "-=", "*=", "/=", "&="};
// Runs parallel to COMPOUND_OPS: the index found here picks the operator there, so both must
// change together.
const char* const COMPOUND_SYMBOLS[] = {"+=", "-=", "*=", "/=", "&="};
const int32_t COMPOUND_OPS[] = {OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_CONCAT};

constexpr int INPUT_TARGETS_MAX = 64;

using StatementParser = Node* (*)();

struct GroupEndRow {
    const char* word;
    int32_t kind;
};

const GroupEndRow GROUP_ENDS[] = {
    {"ROW", GROUP_ROW},           {"FRAME", GROUP_FRAME},       {"GRID", GROUP_GRID},
    {"TABS", GROUP_TABS},         {"SCROLLBOX", GROUP_SCROLLBOX}, {"SPLITTER", GROUP_SPLITTER},
    {"TOOLBAR", GROUP_TOOLBAR},
};

Node* parse_statement_guarded(StatementParser parser);
Node* parse_procedure(int is_external);

// ---- Small helpers

const char* word_at(int32_t index)
{
    // Null stands for any token that is not a word, so callers test the pointer before comparing
    // text.
    const Token* token = token_at(index);
    return token && token->kind == TOK_WORD ? token->text : nullptr;
}

bool symbol_in(int32_t index, const char* const* symbols, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (token_is_symbol(index, symbols[i]))
            return true;
    return false;
}

int32_t compound_operator_at(int32_t index)
{
    for (size_t i = 0; i < sizeof COMPOUND_SYMBOLS / sizeof COMPOUND_SYMBOLS[0]; i++)
        if (token_is_symbol(index, COMPOUND_SYMBOLS[i]))
            return COMPOUND_OPS[i];
    return 0;
}

bool followed_by_assignment(int32_t index)
{
    return symbol_in(index, ASSIGNMENT_FOLLOWERS,
                     sizeof ASSIGNMENT_FOLLOWERS / sizeof ASSIGNMENT_FOLLOWERS[0]);
}

bool at_line_end(int32_t index)
{
    return token_is_kind(index, TOK_EOL) || token_is_kind(index, TOK_EOF);
}

// Unlike is_statement_end this does not accept ELSE, which parse_if needs to recognise IF a THEN
// ELSE b as the one-line form.
bool at_hard_statement_end(int32_t index)
{
    return at_line_end(index) || token_is_symbol(index, ":");
}

// Block-end errors that the parser reports as runtime errors carry the block's line.
[[noreturn]] void raise_block_error(int32_t line, const char* format, const char* word)
{
    g_cur_line = line;
    g_cur_file = g_parse_file;
    raise_runtime_error(format, word);
}

Node* node_with_child(int32_t kind, Node* child1)
{
    Node* node = new_node(kind);
    node->child1 = child1;
    return node;
}

Node* optional_expression()
{
    return is_statement_end() ? nullptr : parse_expression();
}

// Only the first use is kept: once a line is stored, later calls return at once. The word is
// stored as a pointer, so its text must outlive the parse of the statement.
void note_use_of_gui(const char* word, int32_t line)
{
    if (g_use_enabled[MOD_GUI] || g_use_needed[MOD_GUI])
        return;
    g_use_needed[MOD_GUI] = line;
    g_use_needed_name[MOD_GUI] = word;
}

void expect_block_end(const char* word, int32_t line)
{
    if (token_is_word(g_token_pos, "END") && token_is_word(g_token_pos + 1, word)) {
        g_token_pos += 2;
        return;
    }
    // At the end of the program the cursor says nothing useful, so the error names the line that
    // opened the block. Any other token is reported where it stands.
    if (token_is_kind(g_token_pos, TOK_EOF))
        raise_block_error(line, "Missing END %s for the block started on this line", word);
    raise_parse_error("Expected END %s, found: %s", word, token_description());
}

bool matches_any(const char* const* stop_list)
{
    for (const char* const* phrase = stop_list; *phrase; phrase++)
        if (matches_block_end(*phrase))
            return true;
    return false;
}

// ---- Assignments and calls

Node* parse_assignment()
{
    Node* node = new_node(NODE_ASSIGN);
    int32_t target_start = g_token_pos;
    Node* target = parse_target();
    if (int32_t op = compound_operator_at(g_token_pos)) {
        // x += 1 becomes x = x + 1. The target is parsed a second time to get a separate tree, so
        // an index expression in it appears twice. For a(i) += 2 starting at token 0, operator_pos
        // is 4; the cursor returns to 0 for the second parse and then goes to 5, behind the
        // operator.
        int32_t operator_pos = g_token_pos;
        g_token_pos = target_start;
        Node* again = parse_target();
        g_token_pos = operator_pos + 1;
        node->child1 = target;
        Node* value = new_node(NODE_BINARY);
        value->subkind = op;
        value->child1 = again;
        // The whole right side is one operand, so x *= a + 1 means x * (a + 1).
        value->child2 = parse_expression();
        node->child2 = value;
        return node;
    }
    node->child1 = target;
    // Several targets may share one right side, as in a, b = expression; they are chained through
    // next and exactly one expression is read after "=".
    Node* last = target;
    while (accept_symbol(",")) {
        last->next = parse_target();
        last = last->next;
    }
    expect_symbol("=");
    node->child2 = parse_expression();
    return node;
}

// Index of the ")" that closes the "(" at open, or -1 when the line ends first.
int32_t matching_parenthesis(int32_t open)
{
    int depth = 0;
    for (int32_t i = open; !at_line_end(i); i++) {
        if (token_is_symbol(i, "("))
            depth++;
        else if (token_is_symbol(i, ")") && --depth == 0)
            return i;
    }
    return -1;
}

// The cursor must still be on the word. A built-in is read like an expression and wrapped in a
// statement node; any other name becomes a procedure call, whose parentheses may be left out when
// there are no arguments.
Node* builtin_or_call_statement(const char* word)
{
    if (builtin_lookup(word) >= 0)
        return node_with_child(NODE_BUILTIN_STMT, parse_primary());
    Node* call = new_node(NODE_CALL_STMT);
    call->name = qualify_name(current_token()->text);
    call_node_list_add(call);
    g_token_pos++;
    if (accept_symbol("("))
        call->child1 = parse_argument_list();
    return call;
}

Node* parse_general_statement(const char* word)
{
    if (!is_reserved_word(word)) {
        if (token_is_symbol(g_token_pos + 1, "(")) {
            // a(1) = 5 and a(1) begin alike, so the token after the matching ")" decides between
            // assignment and call. When the ")" is missing, parse_assignment is used and raises
            // the error as it reads the target.
            int32_t close = matching_parenthesis(g_token_pos + 1);
            if (close < 0 || followed_by_assignment(close + 1))
                return parse_assignment();
            return builtin_or_call_statement(word);
        }
        // A word alone in its statement is a call without arguments.
        if (token_is_statement_end(g_token_pos + 1))
            return builtin_or_call_statement(word);
        if (token_is_symbol(g_token_pos + 1, ",") || followed_by_assignment(g_token_pos + 1))
            return parse_assignment();
    }
    if (builtin_find(word) >= 0)
        raise_parse_error("%s is written with parentheses: %s(...)", word, word);
    raise_parse_error("Unknown statement: %s", word);
}

// ---- PRINT, INPUT

Node* parse_print_items()
{
    Node* items = nullptr;
    bool needs_separator = false;
    while (!is_statement_end()) {
        Node* item;
        // Separators become nodes of their own, so a trailing ";" survives in the list. Several
        // may follow each other, but two expressions need at least one between them.
        if (token_is_symbol(g_token_pos, ";") || token_is_symbol(g_token_pos, ",")) {
            item = new_node(token_is_symbol(g_token_pos, ";") ? NODE_PRINT_SEMI : NODE_PRINT_COMMA);
            g_token_pos++;
            needs_separator = false;
        } else {
            if (needs_separator)
                raise_parse_error("Missing ';' or ',' between PRINT items");
            // TAB is a reserved word, which parse_expression would refuse, so it has to be
            // recognised here.
            if (token_is_word(g_token_pos, "TAB") && token_is_symbol(g_token_pos + 1, "(")) {
                item = new_node(NODE_PRINT_TAB);
                g_token_pos += 2;
                item->child1 = parse_expression();
                expect_symbol(")");
            } else {
                item = node_with_child(NODE_PRINT_EXPR, parse_expression());
            }
            needs_separator = true;
        }
        items = node_append(items, item);
    }
    return items;
}

// Flag 0 is PRINT and allows a channel, kept in child4. parse_lprint passes 2 after refusing "#"
// itself.
Node* parse_print(int32_t flag)
{
    Node* node = new_node(NODE_PRINT);
    node->flag = flag;
    if (flag == 0)
        node->child4 = parse_channel_prefix();
    node->child1 = parse_print_items();
    return node;
}

Node* parse_input(int32_t kind)
{
    Node* node = new_node(kind);
    node->child4 = parse_channel_prefix();
    // A prompt is accepted only when no channel was given. The ":" after it is required, as in
    // INPUT PROMPT "Age": n.
    if (!node->child4 && accept_word("PROMPT")) {
        node->child1 = parse_expression();
        expect_symbol(":");
    }
    // Starts at 1 for the first target, so 64 variables pass and the 65th raises the error.
    int count = 1;
    Node* last = node->child2 = parse_target();
    while (accept_symbol(",")) {
        if (++count > INPUT_TARGETS_MAX)
            raise_parse_error("Too many variables in INPUT");
        last->next = parse_target();
        last = last->next;
    }
    return node;
}

Node* parse_lprint()
{
    // END ends the print job only when nothing else follows in the statement; LPRINT END #1 is
    // read as an expression to print.
    if (token_is_word(g_token_pos, "END") && at_hard_statement_end(g_token_pos + 1)) {
        g_token_pos++;
        return new_node(NODE_LPRINT_END);
    }
    if (token_is_symbol(g_token_pos, "#"))
        raise_parse_error("LPRINT goes to the printer - for a file use PRINT #n");
    return parse_print(2);
}

Node* parse_printer()
{
    if (is_statement_end())
        raise_parse_error(
            "PRINTER needs a printer: PRINTER \"\" (the default), PRINTER \"name\", "
            "\"socket://address\", \"ipp://address\" or \"file:name.pdf\"");
    return node_with_child(NODE_PRINTER, parse_expression());
}

// ---- IF, SELECT, DO, TRY, FOR

Node* parse_inline_statements()
{
    Node* list = nullptr;
    for (;;) {
        // Stops in front of the line end or ELSE without consuming it. That is why this calls
        // parse_statement and not parse_statement_line, which would step over the line end. In
        // nested one-line IFs the inner one sees ELSE first and takes it.
        if (at_line_end(g_token_pos) || token_is_word(g_token_pos, "ELSE"))
            return list;
        if (accept_symbol(":"))
            continue;
        // Null means a statement that left no node, such as a declaration that acts while parsing.
        if (Node* statement = parse_statement())
            list = node_append(list, statement);
        if (!token_is_symbol(g_token_pos, ":") && !at_line_end(g_token_pos) &&
            !token_is_word(g_token_pos, "ELSE"))
            raise_unexpected_text();
    }
}

Node* parse_if_rest(Node* node, int32_t block_line);

Node* parse_if()
{
    int32_t line = current_token()->line;
    Node* node = new_node(NODE_IF);
    g_token_pos++;
    node->child1 = parse_expression();
    expect_word("THEN");
    // What follows THEN picks the form: a line end or ":" opens a block closed by END IF, and
    // anything else makes a one-line IF without END IF.
    if (!at_hard_statement_end(g_token_pos)) {
        node->child2 = parse_inline_statements();
        if (accept_word("ELSE"))
            node->child3 = parse_inline_statements();
        return node;
    }
    return parse_if_rest(node, line);
}

Node* parse_if_rest(Node* node, int32_t block_line)
{
    node->child2 = parse_block(IF_LIST);
    // Each ELSEIF is a new NODE_IF placed in child3 of the one before, and open points to the last
    // of them. ELSE therefore lands on the innermost condition, and a single END IF closes the
    // whole chain.
    Node* open = node;
    while (token_is_word(g_token_pos, "ELSEIF")) {
        Node* elseif = new_node(NODE_IF);
        g_token_pos++;
        elseif->child1 = parse_expression();
        expect_word("THEN");
        require_statement_end();
        elseif->child2 = parse_block(IF_LIST);
        open->child3 = elseif;
        open = elseif;
    }
    if (accept_word("ELSE")) {
        require_statement_end();
        open->child3 = parse_block(ELSE_LIST);
    }
    expect_block_end("IF", block_line);
    return node;
}

Node* parse_case_item()
{
    if (accept_word("IS")) {
        int32_t op = comparison_operator();
        if (!op)
            raise_parse_error("Expected a comparison operator after IS");
        // comparison_operator only looks at the token, so the cursor has to be moved past it here.
        g_token_pos++;
        Node* item = node_with_child(NODE_CASE_IS, parse_additive());
        item->subkind = op;
        return item;
    }
    // Values are read at the additive level, so a comparison, NOT, AND or OR inside a CASE item
    // needs parentheses. A following TO turns the value into the lower bound of a range.
    Node* value = parse_additive();
    if (!accept_word("TO"))
        return node_with_child(NODE_CASE_VALUE, value);
    Node* range = node_with_child(NODE_CASE_RANGE, value);
    range->child2 = parse_additive();
    return range;
}

Node* parse_case()
{
    Node* clause = new_node(NODE_CASE);
    g_token_pos++;
    if (accept_word("ELSE")) {
        // The flag marks CASE ELSE, which has no items in child1.
        clause->flag = 1;
    } else {
        Node* last = clause->child1 = parse_case_item();
        while (accept_symbol(",")) {
            last->next = parse_case_item();
            last = last->next;
        }
    }
    require_statement_end();
    // Stops on the next CASE or on END SELECT, which parse_select then handles.
    clause->child2 = parse_block(SELECT_LIST);
    return clause;
}

Node* parse_select()
{
    int32_t line = current_token()->line;
    Node* node = new_node(NODE_SELECT);
    g_token_pos++;
    expect_word("CASE");
    node->child1 = parse_expression();
    require_statement_end();
    for (;;) {
        // Between SELECT CASE and the first CASE only separators may stand; any statement there
        // raises the error below.
        skip_statement_separators();
        if (token_is_word(g_token_pos, "END") && token_is_word(g_token_pos + 1, "SELECT")) {
            g_token_pos += 2;
            return node;
        }
        if (token_is_word(g_token_pos, "CASE"))
            node->child2 = node_append(node->child2, parse_case());
        else if (token_is_kind(g_token_pos, TOK_EOF))
            raise_block_error(line, "%s", "Missing END SELECT");
        else
            raise_parse_error("Expected CASE, found: %s", token_description());
    }
}

// Gives 1 for WHILE, 2 for UNTIL and 0 for no test. With 0 the condition is not written and keeps
// the null that new_node put there.
int32_t parse_loop_test(Node** condition)
{
    int32_t test = accept_word("WHILE") ? 1 : accept_word("UNTIL") ? 2 : 0;
    if (test)
        *condition = parse_expression();
    return test;
}

Node* parse_do()
{
    int32_t line = current_token()->line;
    Node* node = new_node(NODE_DO);
    g_token_pos++;
    // The test after DO goes into flag and child1, the one after LOOP into subkind and child3.
    // Either, both or neither may be given.
    node->flag = parse_loop_test(&node->child1);
    require_statement_end();
    node->child2 = parse_block(DO_LIST);
    // The block stops only at LOOP or at the end of the program, so a failure here means the end
    // was reached; the error is put on the line of the DO.
    if (!accept_word("LOOP"))
        raise_block_error(line, "%s", "Missing LOOP for this DO");
    node->subkind = parse_loop_test(&node->child3);
    return node;
}

Node* parse_try()
{
    int32_t line = current_token()->line;
    Node* node = new_node(NODE_TRY);
    g_token_pos++;
    require_statement_end();
    // END TRY is in the stop list so that a TRY without CATCH ends here and fails at expect_word,
    // before it can swallow the code after it.
    node->child1 = parse_block(TRY_LIST);
    expect_word("CATCH");
    require_statement_end();
    node->child2 = parse_block(CATCH_LIST);
    expect_block_end("TRY", line);
    return node;
}

Node* parse_for()
{
    int32_t line = current_token()->line;
    Node* node = new_node(NODE_FOR);
    g_token_pos++;
    const char* word = word_at(g_token_pos);
    if (!word || is_reserved_word(word))
        raise_parse_error("Expected a variable name after FOR");
    // Called while the cursor is on the name. The names are qualified the same way here and after
    // NEXT, so the later comparison holds inside a module too.
    const_guard("be a FOR variable");
    node->name = qualify_name(current_token()->text);
    note_assigned_name(node->name);
    if (name_is_string(node->name))
        raise_parse_error("FOR loop variable must be numeric");
    g_token_pos++;
    expect_symbol("=");
    node->child1 = parse_expression();
    expect_word("TO");
    node->child2 = parse_expression();
    if (accept_word("STEP"))
        node->child3 = parse_expression();
    require_statement_end();
    node->child4 = parse_block(FOR_LIST);
    if (!accept_word("NEXT"))
        raise_block_error(line, "%s", "Missing NEXT for this FOR");
    // The name after NEXT is optional, but when given it must match this FOR. One NEXT closes one
    // loop, so NEXT i, j fails at the comma.
    if (const char* next_word = word_at(g_token_pos)) {
        if (strcmp(qualify_name(current_token()->text), node->name) != 0)
            raise_parse_error("NEXT %s does not match FOR %s", next_word, word);
        g_token_pos++;
    }
    return node;
}

// ---- Other statements

Node* parse_shared()
{
    Node* node = new_node(NODE_SHARED);
    g_token_pos++;
    do {
        const char* word = word_at(g_token_pos);
        if (!word || is_reserved_word(word))
            raise_parse_error("Expected a variable name after SHARED");
        const_guard("be SHARED - a CONST is seen everywhere already");
        Node* item = new_node(NODE_VARIABLE);
        item->name = qualify_name(current_token()->text);
        g_token_pos++;
        // An array is written a() and marked by the flag. Both tokens are checked before the
        // cursor moves, so a(1) leaves the "(" to be reported as unexpected text.
        if (token_is_symbol(g_token_pos, "(") && token_is_symbol(g_token_pos + 1, ")")) {
            item->flag = 1;
            g_token_pos += 2;
        }
        node->child1 = node_append(node->child1, item);
    } while (accept_symbol(","));
    return node;
}

Node* parse_exit()
{
    // The position sets the flag stored in the node: DO gives 1, FOR 2, SUB 3 and FUNCTION 4.
    // Reordering the list changes the meaning of the nodes.
    static const char* const TARGETS[] = {"DO", "FOR", "SUB", "FUNCTION"};
    Node* node = new_node(NODE_EXIT);
    g_token_pos++;
    for (int i = 0; i < 4; i++)
        if (accept_word(TARGETS[i])) {
            node->flag = i + 1;
            return node;
        }
    raise_parse_error("Expected DO, FOR, SUB or FUNCTION after EXIT");
}

Node* parse_call()
{
    Node* node = new_node(NODE_CALL_STMT);
    g_token_pos++;
    const Token* token = current_token();
    // CALL has two forms. With a string or a string name the target is an expression in child2,
    // marked by flag 1, and its arguments follow after commas: CALL "draw", 1, 2. Otherwise the
    // name is fixed and the arguments stand in parentheses: CALL draw(1, 2).
    if (token->kind == TOK_STRING || (token->kind == TOK_WORD && name_is_string(token->text))) {
        node->flag = 1;
        node->child2 = parse_expression();
        Node* last = nullptr;
        while (accept_symbol(",")) {
            Node* argument = parse_expression();
            if (last)
                last->next = argument;
            else
                node->child1 = argument;
            last = argument;
        }
        return node;
    }
    if (token->kind != TOK_WORD || is_reserved_word(token->text))
        raise_parse_error("Expected a procedure name after CALL");
    node->name = qualify_name(token->text);
    call_node_list_add(node);
    g_token_pos++;
    if (accept_symbol("("))
        node->child1 = parse_argument_list();
    return node;
}

// Steps over the keyword and reads one expression if the statement has not ended; child1 is null
// otherwise.
Node* parse_optional_argument(int32_t kind)
{
    g_token_pos++;
    return node_with_child(kind, optional_expression());
}

Node* parse_return()
{
    if (!g_in_procedure)
        raise_parse_error("RETURN can only be used in a SUB or FUNCTION (GOSUB is not supported)");
    return parse_optional_argument(NODE_RETURN);
}

// COLOR and LOCATE, written with or without parentheses.
Node* parse_screen_statement(int32_t kind, int min_args, int max_args)
{
    const char* word = current_token()->text;
    Node* node = new_node(kind);
    g_token_pos++;
    // A "(" right after the word is taken to open the whole argument list, so the closing ")" must
    // come after the last argument. To begin with a parenthesised value, the list needs its own
    // pair: LOCATE ((a + b) * 2, 3).
    bool parenthesised = accept_symbol("(");
    int count = 0;
    Node* last = nullptr;
    if (!(parenthesised ? token_is_symbol(g_token_pos, ")") : is_statement_end())) {
        do {
            Node* argument = parse_expression();
            if (last)
                last->next = argument;
            else
                node->child1 = argument;
            last = argument;
            count++;
        } while (accept_symbol(","));
    }
    if (parenthesised)
        expect_symbol(")");
    // Counted after parsing, so an empty list gives count 0 and fails here for both COLOR (1 to 2
    // arguments) and LOCATE (exactly 2).
    if (count < min_args || count > max_args)
        raise_parse_error("Wrong number of arguments for %s", word);
    return node;
}

// Gets the END that no enclosing block recognised as its own ending. END with a group word becomes
// a node holding the group in number; anything else, including a bare END inside a block, is an
// error.
Node* parse_end_group()
{
    const char* group = word_at(g_token_pos + 1);
    for (const GroupEndRow& row : GROUP_ENDS)
        if (group && strcmp(group, row.word) == 0) {
            note_use_of_gui("END", current_token()->line);
            Node* node = new_node(NODE_END_GROUP);
            node->number = row.kind;
            g_token_pos += 2;
            return node;
        }
    raise_parse_error("END may only appear at the end of the main program; use STOP to stop");
}

Node* parse_group_word(int32_t kind)
{
    note_use_of_gui(current_token()->text, current_token()->line);
    Node* node = new_node(kind);
    g_token_pos++;
    return node;
}

Node* parse_definition()
{
    if (g_in_procedure)
        raise_parse_error("Procedures cannot be nested");
    // The procedure is linked onto g_procedures, so there is nothing to run at this place;
    // parse_block skips the null.
    parse_procedure(0);
    return nullptr;
}

bool next_is(const char* symbol)
{
    return token_is_symbol(g_token_pos + 1, symbol);
}

bool program_claims(const char* word)
{
    return strlist_contains(&g_program_names, word);
}

// The statements that a word starts, in the order of the tests; a word that is not
// taken here is an assignment, a call or an error (parse_general_statement).
bool parse_keyword_statement(const char* word, Node** out)
{
    // ONSTOP, LPRINT, PRINTER, LINE, ERROR, ROW and PAGE are not reserved words, so the token
    // after them is tested too. ERROR = 5, for instance, falls through to an assignment, and LINE
    // counts only in front of INPUT.
    auto is = [word](const char* keyword) { return strcmp(word, keyword) == 0; };
    if (is("ONSTOP") && !next_is("=") && !next_is("(")) {
        g_token_pos++;
        *out = node_with_child(NODE_ONSTOP, parse_expression());
    } else if ((is("LPRINT") || is("PRINTER")) && !next_is("=") && !program_claims(word)) {
        g_token_pos++;
        *out = is("LPRINT") ? parse_lprint() : parse_printer();
    } else if (is("LET")) {
        g_token_pos++;
        *out = parse_assignment();
    } else if (is("PRINT")) {
        g_token_pos++;
        *out = parse_print(0);
    } else if (is("INPUT")) {
        g_token_pos++;
        *out = parse_input(NODE_INPUT);
    } else if (is("LINE") && token_is_word(g_token_pos + 1, "INPUT")) {
        g_token_pos += 2;
        *out = parse_input(NODE_LINE_INPUT);
    } else if (is("IF")) {
        *out = parse_if();
    } else if (is("SELECT")) {
        *out = parse_select();
    } else if (is("DO")) {
        *out = parse_do();
    } else if (is("TRY")) {
        *out = parse_try();
    } else if (is("ERROR") && !next_is("=")) {
        g_token_pos++;
        Node* node = node_with_child(NODE_ERROR, parse_expression());
        if (accept_symbol(","))
            node->child2 = parse_expression();
        *out = node;
    } else if (is("SHARED")) {
        *out = parse_shared();
    } else if (is("FOR")) {
        *out = parse_for();
    } else if (is("EXIT")) {
        *out = parse_exit();
    } else if (is("CALL")) {
        *out = parse_call();
    } else if (is("STOP")) {
        *out = parse_optional_argument(NODE_STOP);
    } else if (is("CLS")) {
        *out = parse_optional_argument(NODE_CLS);
    } else if (is("RETURN")) {
        *out = parse_return();
    } else if (is("RANDOMIZE") || is("CLEAR")) {
        *out = new_node(is("RANDOMIZE") ? NODE_RANDOMIZE : NODE_CLEAR);
        // The node is made before the cursor moves, so that it carries the line of the keyword.
        g_token_pos++;
    } else if (is("COLOR")) {
        *out = parse_screen_statement(NODE_COLOR, 1, 2);
    } else if (is("LOCATE")) {
        *out = parse_screen_statement(NODE_LOCATE, 2, 2);
    } else if (is("EXEC")) {
        g_token_pos++;
        *out = node_with_child(NODE_EXEC, parse_expression());
    } else if (is("SUB") || is("FUNCTION") || is("DEF")) {
        *out = parse_definition();
    } else if (is("EXTERNAL")) {
        raise_parse_error("EXTERNAL procedures go after the END of the main program");
    } else if ((is("ROW") || is("PAGE")) && token_is_statement_end(g_token_pos + 1)) {
        *out = parse_group_word(is("ROW") ? NODE_ROW : NODE_PAGE);
    } else if (is("END")) {
        *out = parse_end_group();
    } else if (is("GOTO") || is("GOSUB")) {
        raise_parse_error("%s is not supported - use loops and procedures", word);
    } else {
        // The cursor has not moved on this path; parse_general_statement depends on finding it
        // still on the word.
        return false;
    }
    return true;
}

// ---- Procedures

void parse_parameter_type(Node* param)
{
    const char* type = word_at(g_token_pos);
    if (!type || is_reserved_word(type))
        raise_parse_error("Expected a type name after AS");
    if (name_is_string(param->name))
        raise_parse_error("A structure name cannot end with $: %s", param->name);
    // The type is kept as a name node in child2, which also tells parse_parameter that no default
    // value is allowed.
    Node* type_node = new_node(NODE_VARIABLE);
    type_node->name = qualify_type_name(current_token()->text);
    g_token_pos++;
    param->child2 = type_node;
}

Node* parse_parameter(Node* earlier, bool* defaults_started)
{
    const char* word = word_at(g_token_pos);
    if (!word || is_reserved_word(word))
        raise_parse_error("Expected a parameter name");
    const_guard("be a parameter - choose another name");
    if (builtin_name_reserved(word))
        raise_parse_error("%s is the name of a built-in function - choose another parameter name",
                          word);
    Node* param = new_node(NODE_PARAM);
    param->name = current_token()->text;
    // parse_procedure emptied this list before the first parameter, so in a module it holds the
    // names of the current procedure.
    if (g_parsing_module)
        local_names_add(param->name);
    g_token_pos++;
    if (accept_symbol("(")) {
        // Commas inside the parentheses, as in a(,), are accepted, but their number is not kept:
        // flag 1 says only that the parameter is an array.
        while (accept_symbol(",")) {
        }
        expect_symbol(")");
        param->flag = 1;
    }
    if (accept_word("AS"))
        parse_parameter_type(param);
    if (accept_symbol("=")) {
        if (param->flag || param->child2)
            raise_parse_error("Only a number or string parameter can have a default value: %s",
                              param->name);
        // Once one parameter has a default, the rest need one too: f(a, b = 2, c) raises the error
        // at c.
        param->child3 = parse_expression();
        *defaults_started = true;
    } else if (*defaults_started) {
        raise_parse_error(
            "Parameter %s needs a default value too (parameters with defaults go at the end)",
            param->name);
    }
    // The new parameter is not in the list yet, so it cannot match itself.
    for (Node* other = earlier; other; other = other->next)
        if (strcmp(other->name, param->name) == 0)
            raise_parse_error("Duplicate parameter %s", param->name);
    return param;
}

Node* parse_parameters()
{
    // A missing list and an empty "()" both give null, meaning no parameters.
    if (!accept_symbol("(") || accept_symbol(")"))
        return nullptr;
    Node* params = nullptr;
    bool defaults_started = false;
    do {
        params = node_append(params, parse_parameter(params, &defaults_started));
    } while (accept_symbol(","));
    expect_symbol(")");
    return params;
}

char* procedure_name(const char* word)
{
    if (!g_parsing_module)
        return current_token()->text;
    return make_qualified(g_parsing_module->name, word);
}

void check_procedure_name(const char* word, const char* name)
{
    // In a module the name is already qualified, so the bare word is tested as well; otherwise a
    // built-in's name would slip through behind the module prefix.
    if (builtin_lookup(name) >= 0 || (g_parsing_module && builtin_lookup(word) >= 0))
        raise_parse_error("%s is the name of a built-in function", name);
    if (find_procedure_exact(name))
        raise_parse_error("Procedure %s is already defined", name);
}

Node* parse_procedure_body(Procedure* proc, bool is_sub)
{
    require_statement_end();
    // When the body raises an error the reset below is not reached; under -check
    // parse_statement_guarded puts the old value back.
    g_in_procedure = 1;
    proc->body = parse_block(is_sub ? SUB_LIST : FUNCTION_LIST);
    expect_block_end(is_sub ? "SUB" : "FUNCTION", proc->line);
    g_in_procedure = 0;
    return proc->body;
}

Node* parse_procedure(int is_external)
{
    Procedure* proc = static_cast<Procedure*>(mem_alloc(sizeof(Procedure)));
    memset(proc, 0, sizeof(Procedure));
    const char* keyword = current_token()->text;
    bool is_sub = strcmp(keyword, "SUB") == 0;
    proc->is_def = strcmp(keyword, "DEF") == 0;
    // DEF counts as a function. is_def tells the two apart, because the body of a DEF is a single
    // expression and not a list of statements.
    proc->is_function = !is_sub;
    proc->is_external = is_external;
    proc->line = current_token()->line;
    proc->file = g_parse_file;
    g_token_pos++;
    const char* word = word_at(g_token_pos);
    if (!word || is_reserved_word(word))
        raise_parse_error("Expected a procedure name");
    proc->name = procedure_name(word);
    proc->result_kind = proc->is_function && name_is_string(proc->name) ? VAL_STRING : VAL_NUMBER;
    // Has to run before the procedure is linked below, so that the search for a duplicate does not
    // meet the new entry.
    check_procedure_name(word, proc->name);
    g_local_names.items.clear();
    g_token_pos++;
    proc->params = parse_parameters();
    // Linked before the body is read, so the procedure is already in the list while its own body
    // is parsed, and stays there if the body fails.
    proc->next = g_procedures;
    g_procedures = proc;
    if (proc->is_def) {
        expect_symbol("=");
        g_in_procedure = 1;
        proc->body = parse_expression();
        g_in_procedure = 0;
        return nullptr;
    }
    parse_procedure_body(proc, is_sub);
    return nullptr;
}

Node* parse_after_end()
{
    // EXTERNAL is optional: a plain SUB, FUNCTION or DEF after END is accepted too, with
    // is_external 0.
    int is_external = accept_word("EXTERNAL");
    if (!token_is_word(g_token_pos, "SUB") && !token_is_word(g_token_pos, "FUNCTION") &&
        !token_is_word(g_token_pos, "DEF"))
        raise_parse_error("Only external procedures (SUB, FUNCTION) may follow END");
    parse_procedure(is_external);
    end_statement();
    return nullptr;
}

// ---- Recovery under -check

struct RecoveryBlock {
    const char* const* stop_list;  // nullptr: TYPE, skipped line by line
    const char* end_phrase;
    bool is_procedure;
};

bool line_ends_with_then(int32_t start)
{
    // Finds the last token of the line. IF x THEN gives THEN and so opens a block; IF x THEN PRINT
    // 1 ends in a number and does not.
    int32_t i = start;
    while (!at_line_end(i + 1))
        i++;
    return token_is_word(i, "THEN");
}

// Which block the statement at start opened, when it opened one.
bool recovery_block_of(int32_t start, RecoveryBlock* block)
{
    // Steps over the prefix so that the word tested below is SUB or FUNCTION itself.
    if (token_is_word(start, "EXTERNAL"))
        start++;
    const char* word = word_at(start);
    if (!word)
        return false;
    auto is = [word](const char* keyword) { return strcmp(word, keyword) == 0; };
    if (is("IF") && line_ends_with_then(start))
        *block = {IF_LIST, "END IF", false};
    else if (is("FOR"))
        *block = {FOR_LIST, "NEXT", false};
    else if (is("DO"))
        *block = {DO_LIST, "LOOP", false};
    else if (is("SELECT"))
        *block = {SELECT_LIST, "END SELECT", false};
    else if (is("TRY"))
        *block = {TRY_LIST, "END TRY", false};
    else if (is("SUB") || is("FUNCTION")) {
        *block = {is("SUB") ? SUB_LIST : FUNCTION_LIST, is("SUB") ? "END SUB" : "END FUNCTION", true};
        // Records the name although its definition failed, so that it is still known as a
        // procedure to the rest of the check.
        if (const char* name = word_at(start + 1)) {
            char* qualified = g_parsing_module ? make_qualified(g_parsing_module->name, name)
                                               : mem_strdup(name);
            strlist_add_unique(&g_known_procedures, qualified);
        }
    } else if (is("TYPE") && word_at(start + 1) && token_is_statement_end(start + 2))
        *block = {nullptr, "END TYPE", false};
    else
        return false;
    return true;
}

void skip_type_block()
{
    while (!token_is_kind(g_token_pos, TOK_EOF)) {
        // Tested before the line is skipped, because skipping moves the cursor off the phrase; the
        // END TYPE line itself is consumed as well.
        bool end = matches_block_end("END TYPE");
        skip_rest_of_line();
        if (end)
            return;
    }
}

void skip_block(const RecoveryBlock& block)
{
    // The rest of the faulty line is dropped, but the body is still parsed, so errors inside it
    // are reported as well.
    skip_rest_of_line();
    if (!block.stop_list) {
        skip_type_block();
        return;
    }
    int32_t saved_in_procedure = g_in_procedure;
    // Lets RETURN in the body pass, although the SUB or FUNCTION line itself failed.
    if (block.is_procedure)
        g_in_procedure = 1;
    // Each round reads up to the next phrase in the stop list. For a broken SELECT this stops at
    // every CASE, drops that line and reads on, until END SELECT or the end of the program.
    for (;;) {
        g_orphan_statements = node_append(g_orphan_statements, parse_block(block.stop_list));
        if (token_is_kind(g_token_pos, TOK_EOF))
            break;
        if (matches_block_end(block.end_phrase)) {
            skip_rest_of_line();
            break;
        }
        skip_rest_of_line();  // a middle phrase: ELSE, CASE, CATCH ...
    }
    g_in_procedure = saved_in_procedure;
}

void recover_statement(int32_t start, int32_t error_pos)
{
    RecoveryBlock block{};
    bool opened_block = recovery_block_of(start, &block);
    // The cursor is already at the end, so the loop in parse_block stops by itself. The block
    // lookup above still runs first, because it records the procedure name.
    if (token_is_kind(error_pos, TOK_EOF))
        return;
    // Errors in statements of a nested block are handled by their own guard, so an error lines
    // below the start lies in the frame of the block. Parsing resumes at the beginning of the line
    // with the error: with start 10, line ends at 15 and 26 and the error at 30, the cursor goes
    // to 27.
    if (error_pos > start) {
        int32_t eol = -1;
        for (int32_t i = error_pos - 1; i >= start; i--)
            if (token_is_kind(i, TOK_EOL)) {
                eol = i;
                break;
            }
        g_token_pos = eol >= 0 ? eol + 1 : start;
        // If that line already holds the closing phrase, the body has been read and only this line
        // is left to skip. Otherwise skip_block reads on to the end of the block.
        if (opened_block && !(eol >= 0 && matches_block_end(block.end_phrase)))
            skip_block(block);
        else
            skip_rest_of_line();
        return;
    }
    g_token_pos = start;
    if (opened_block)
        skip_block(block);
    else
        skip_rest_of_line();
}

Node* parse_statement_guarded(StatementParser parser)
{
    // Outside -check nothing is caught here, so the first error ends the parse.
    if (!g_check_only)
        return parser();
    int32_t start = g_token_pos;
    int32_t saved_in_procedure = g_in_procedure;
    size_t saved_locals = g_local_names.items.size();
    // The previous target is put back on both ways out, so that errors raised later reach the
    // outer handler.
    ErrorTarget saved_target = g_error_jmp;
    ErrorTarget target = error_target_new();
    g_error_jmp = target;
    g_cur_file = g_parse_file;
    try {
        Node* node = parser();
        g_error_jmp = saved_target;
        return node;
    } catch (const ErrorUnwind& unwind) {
        g_error_jmp = saved_target;
        // An unwind meant for another target is passed on; only errors raised under this guard are
        // recovered from.
        if (unwind.target != target)
            throw;
        // Past an overflow the rest of the construct cannot be read either, and every
        // statement after it at that depth would fail the same way: the check stops.
        bool overflow = stack_guard_tripped();
        stack_guard_rearm();
        int32_t error_pos = g_token_pos;
        g_in_procedure = saved_in_procedure;
        // Only ever shrinks the list. With 3 names saved and 5 now it goes back to 3; if
        // parse_procedure cleared it and added 1, it stays at 1, where a plain resize to 3 would
        // add empty names.
        g_local_names.items.resize(saved_locals < g_local_names.items.size()
                                       ? saved_locals
                                       : g_local_names.items.size());
        if (!g_cur_file)
            g_cur_file = g_parse_file;
        report_collected_error();
        if (g_parse_check_stop || overflow)
            throw ErrorUnwind{g_toplevel_jmp};
        recover_statement(start, error_pos);
        return nullptr;
    }
}

}  // namespace

// ---- Entrances

int matches_block_end(const char* phrase)
{
    // Two-word phrases are split at the space and compared with two tokens: "END IF" needs the
    // word END followed by IF. The cursor does not move.
    const char* space = strchr(phrase, ' ');
    if (space) {
        char first[16];
        size_t length = static_cast<size_t>(space - phrase);
        // The first word and its terminator must fit the buffer, so a phrase whose first word has
        // 16 or more letters would never match.
        if (length >= sizeof first)
            return 0;
        memcpy(first, phrase, length);
        first[length] = '\0';
        return token_is_word(g_token_pos, first) && token_is_word(g_token_pos + 1, space + 1);
    }
    if (!token_is_word(g_token_pos, phrase))
        return 0;
    // A bare END closes the main program only when it is alone at the end of its line. END ROW and
    // its kind therefore remain statements.
    if (strcmp(phrase, "END") == 0)
        return at_line_end(g_token_pos + 1);
    return 1;
}

// The tail is kept, so a long block is read in linear time.
Node* parse_block(const char* const* stop_list)
{
    Node* list = nullptr;
    Node* tail = nullptr;
    for (;;) {
        skip_statement_separators();
        // Returns with the cursor on the stop phrase or at the end of the program, so callers must
        // check which it was.
        if (token_is_kind(g_token_pos, TOK_EOF) || matches_any(stop_list))
            return list;
        Node* statement = parse_statement_guarded(parse_statement_line);
        // Null comes from definitions, declarations that leave no node, and statements given up
        // during recovery.
        if (!statement)
            continue;
        if (tail)
            tail->next = statement;
        else
            list = statement;
        tail = statement;
        // A statement may come back as a chain, so the tail moves on to the last node of it.
        while (tail->next)
            tail = tail->next;
    }
}

Node* parse_statement_line()
{
    Node* node = parse_statement();
    end_statement();
    return node;
}

Node* parse_statement()
{
    // A one-line IF inside another reaches this function again without passing through
    // parse_block, so the depth is checked here.
    check_parse_depth();
    const char* word = word_at(g_token_pos);
    if (!word)
        raise_parse_error("Expected a statement, found: %s", token_description());
    Node* node = nullptr;
    // Declarations get the first chance; when none applies the cursor has not moved, and the
    // keyword tests start from the same word.
    if (parse_declaration_statement(&node))
        return node;
    if (parse_keyword_statement(word, &node))
        return node;
    return parse_general_statement(word);
}

void skip_rest_of_line()
{
    while (!token_is_kind(g_token_pos, TOK_EOF)) {
        const Token* token = current_token();
        g_token_pos++;
        if (token->kind == TOK_EOL)
            return;
        // Names on a skipped line count as assigned, since the line may have held their only
        // assignment.
        if (token->kind == TOK_WORD && !is_reserved_word(token->text))
            note_assigned_name(qualify_name(token->text));
    }
}

Node* parse_program()
{
    Node* main = parse_block(MAIN_LIST);
    // Without END the block stopped at the end of the program, and the loop below returns at once.
    // After END only procedure definitions are accepted.
    if (token_is_word(g_token_pos, "END")) {
        g_token_pos++;
        end_statement();
    }
    for (;;) {
        skip_statement_separators();
        if (token_is_kind(g_token_pos, TOK_EOF))
            return main;
        // The result is always null; what was read is found through g_procedures.
        parse_statement_guarded(parse_after_end);
    }
}
