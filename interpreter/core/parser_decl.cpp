// Parser, third part: the statements that declare names or move data and files - DIM,
// REDIM, LOCAL with their bounds and { } lists, TYPE, CONST, OPTION, DATA, READ, SWAP, the
// module statements and OPEN, CLOSE and the "#" channel statements. CONST, OPTION, DATA,
// TYPE, USE, PUBLIC, SHARE lists and DECLARE act here, at parse time, and leave no node.
#include <cstring>

#include "core/builtins.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/module.h"
#include "core/parser_internal.h"
#include "core/stack_guard.h"
#include "core/symbols.h"
#include "core/value.h"

// Bound nodes copy this value while they are parsed, so an OPTION BASE reaches the bounds parsed
// after it. With DIM A(5), then OPTION BASE 1, then DIM B(5), the node of A keeps 0 and the node
// of B holds 1.
int32_t g_option_base = 0;
int32_t g_angle_degrees = 0;
int32_t g_parse_check_stop = 0;
std::vector<ConstEntry> g_consts;
std::vector<DataItem> g_data;
size_t g_data_next = 0;

// First reservations for g_consts, g_data and a TYPE's field array. They set where growth starts
// and are no limit.
static constexpr size_t CONSTS_FIRST = 16;
static constexpr size_t DATA_FIRST = 64;
static constexpr int32_t TYPE_FIELDS_FIRST = 8;

// A word and the code it stands for after a statement word or an option.
struct ChoiceRow {
    const char* word;
    int32_t value;
};

// Consumes the current word when it is one of the rows; else the given error.
template <size_t N>
static int32_t choose(const ChoiceRow (&rows)[N], const char* error)
{
    // The rows are tried in order and the match is consumed, so the caller goes on with the token
    // after the word. N is deduced from the table, so a new row needs no change here.
    for (const ChoiceRow& row : rows)
        if (accept_word(row.word))
            return row.value;
    // No return follows, so this function relies on raise_parse_error not coming back. The error
    // goes through "%s", which keeps a percent sign in it from being read as a format.
    raise_parse_error("%s", error);
}

// ---- Small helpers

static const char* word_here()
{
    // Null stands for both no token and a token that is not a word, so callers need one test. The
    // cursor does not move.
    const Token* token = current_token();
    return token && token->kind == TOK_WORD ? token->text : nullptr;
}

// The word at the cursor when it may name something, else the error (no "%s" in it).
static char* declared_word(const char* error)
{
    // The cursor stays on the word, so that callers can run their other name checks first and then
    // step over it themselves.
    const char* word = word_here();
    if (!word || is_reserved_word(word))
        raise_parse_error("%s", error);
    return current_token()->text;
}

static Node* node_with_child(int32_t kind, Node* child1)
{
    Node* node = new_node(kind);
    node->child1 = child1;
    return node;
}

// Parses one or more expressions separated by commas, linked through next. The tail pointer moves
// one node at a time, so each parse_expression result has to be a single node and not a chain.
static Node* expression_list()
{
    Node* list = parse_expression();
    Node* last = list;
    while (accept_symbol(",")) {
        last->next = parse_expression();
        last = last->next;
    }
    return list;
}

// The same chain as expression_list, but of places that can receive a value, for statements that
// store into them.
static Node* target_list()
{
    Node* list = parse_target();
    Node* last = list;
    while (accept_symbol(",")) {
        last->next = parse_target();
        last = last->next;
    }
    return list;
}

// "name(,,)" in a list of names: the array marker is passed over.
static void skip_array_marker()
{
    if (!accept_symbol("("))
        return;
    // The loop body is empty because accept_symbol itself moves past each comma. Anything but
    // commas between the parentheses ends at the expect_symbol below.
    while (accept_symbol(",")) {
    }
    expect_symbol(")");
}

// ---- Bounds and initialisers

static Node* empty_list_bound()
{
    Node* bound = new_node(NODE_DIM_BOUND);
    // Flag 2 marks a list whose size was not written. parse_type_field tests for it to tell F()
    // from F(3).
    bound->flag = 2;
    bound->number = g_option_base;
    return bound;
}

// "upper" or "lower TO upper"; the base in number serves when no lower bound is written.
static Node* parse_dimension()
{
    Node* bound = new_node(NODE_DIM_BOUND);
    bound->number = g_option_base;
    Node* first = parse_expression();
    // What the first expression means is known only after looking for TO. With base 1, A(10) gives
    // number 1 and child2 10, while A(5 TO 10) gives child1 5 and child2 10, and child1 then takes
    // the place of number.
    if (accept_word("TO")) {
        bound->child1 = first;
        bound->child2 = parse_expression();
    } else {
        bound->child2 = first;
    }
    return bound;
}

static Node* parse_dimension_list()
{
    Node* bounds = nullptr;
    int count = 0;
    do {
        // The count goes up before the dimension is parsed, so exactly MAX_DIMS dimensions pass
        // and the next one raises before its expression is read.
        if (++count > MAX_DIMS)
            raise_parse_error("Too many dimensions (max %d)", MAX_DIMS);
        bounds = node_append(bounds, parse_dimension());
    } while (accept_symbol(","));
    return bounds;
}

// The cursor stands just after "(". The result is the chain of bounds, and *initializer receives
// the { } list or null, so callers can test it without setting it first. The name and statement
// word serve the error messages, which lets DIM and LOCAL share this code.
Node* parse_bounds(const char* name, Node** initializer, const char* statement_word)
{
    *initializer = nullptr;
    if (accept_symbol(")")) {
        Node* bound = empty_list_bound();
        // Values are taken after empty parentheses alone: A() = {1, 2} yields a bound with flag 2
        // plus a list of two items, and the size has to come from that list.
        if (accept_symbol("="))
            *initializer = parse_init_list(name);
        return bound;
    }
    Node* bounds = parse_dimension_list();
    expect_symbol(")");
    // Both tokens are looked at without consuming them, so the specific message is raised for A(3)
    // = {1, 2} and any other text after ")" is left to the caller.
    if (token_is_symbol(g_token_pos, "=") && token_is_symbol(g_token_pos + 1, "{"))
        raise_parse_error(
            "%s %s(...) = {...}: with { } the size comes from the values - %s %s() = {...}",
            statement_word, name, statement_word, name);
    return bounds;
}

// Builds a NODE_INIT_LIST with the items chained in child1 and their count in number. Nested
// braces call it again, so {1, {2, 3}} gives an outer list with number 2 whose second item is a
// list with number 2.
Node* parse_init_list(const char* name)
{
    // Each nested "{" costs one more level of native stack, so the depth is checked before
    // anything is consumed.
    check_parse_depth();
    if (!token_is_symbol(g_token_pos, "{"))
        raise_parse_error("%s() = ...: the values go in { }, e.g. DIM %s() = {1, 2, 3}", name,
                          name);
    Node* list = new_node(NODE_INIT_LIST);
    g_token_pos++;
    // A list may span lines: line ends and ":" around items are not statement ends here.
    skip_statement_separators();
    // An empty { } is accepted here and returns a list without items. Inside the loop "}" is
    // looked for after an item, so once a comma is read another item has to follow.
    if (accept_symbol("}"))
        return list;
    for (;;) {
        Node* item = token_is_symbol(g_token_pos, "{") ? parse_init_list(name) : parse_expression();
        list->child1 = node_append(list->child1, item);
        list->number++;
        skip_statement_separators();
        if (accept_symbol("}"))
            return list;
        if (!accept_symbol(","))
            raise_parse_error("%s() = {...}: expected , or } - found %s", name, token_description());
        skip_statement_separators();
    }
}

// Works on the shape of the node and evaluates nothing: 5, "x" and -5 count as constant, while a
// sum such as 2 + 3 falls to the default even though its value is fixed.
static bool init_item_is_constant(const Node* item)
{
    switch (item->kind) {
    case NODE_NUMBER:
    case NODE_STRING:
        return true;
    case NODE_NEG:
        // A negative number arrives as a negation around a literal. The operand must be the
        // literal itself, so a negated variable or a negated sum does not pass.
        return item->child1 && item->child1->kind == NODE_NUMBER;
    case NODE_INIT_LIST:
        return initializer_is_constant(item) != 0;
    default:
        return false;
    }
}

// Calls init_item_is_constant for each item, which calls back here for nested lists, so one
// variable at any depth makes the whole list non-constant. A null list and an empty one both give
// 1.
int initializer_is_constant(const Node* list)
{
    if (!list)
        return 1;
    for (const Node* item = list->child1; item; item = item->next)
        if (!init_item_is_constant(item))
            return 0;
    return 1;
}

// ---- DIM, REDIM, LOCAL

// The type after AS of a declared name; the cursor stands after AS.
static Node* parse_as_type(const char* declared)
{
    const char* type = word_here();
    if (!type || is_reserved_word(type))
        raise_parse_error("Expected a type name after AS");
    // A name ending in $ holds text, so it cannot also stand for a structure.
    if (name_is_string(declared))
        raise_parse_error("A structure name cannot end with $: %s", declared);
    // The variable node is just a carrier for the qualified type name. The type is not looked up
    // in this function.
    Node* type_node = new_node(NODE_VARIABLE);
    type_node->name = qualify_type_name(current_token()->text);
    g_token_pos++;
    return type_node;
}

// Handles one name of DIM, REDIM or the array form of SHARE. The item keeps the bounds in child1,
// the type after AS in child2 and the { } list in child3. Flag 1 marks P AS T, a single structure
// without bounds.
static Node* parse_dim_item()
{
    char* word = declared_word("Expected an array name");
    // Runs while the cursor is still on the name, since the call passes the tail of the message
    // and not the name. Moving it below the increment would put the cursor on the wrong token.
    const_guard("be an array or a structure");
    Node* item = new_node(NODE_DIM_ITEM);
    item->name = qualify_name(word);
    g_token_pos++;
    if (accept_word("AS")) {
        item->flag = 1;
        item->child2 = parse_as_type(word);
        return item;
    }
    expect_symbol("(");
    item->child1 = parse_bounds(word, &item->child3, "DIM");
    if (!accept_word("AS"))
        return item;
    if (item->child3)
        raise_parse_error(
            "DIM %s() AS ...: a list of records starts empty - DIM %s() AS Type, then APPEND",
            word, word);
    item->child2 = parse_as_type(word);
    return item;
}

// The cursor stands on DIM, REDIM or SHARE (whose array form is a DIM).
Node* parse_dim()
{
    // Read before the cursor moves on, because the choice of node depends on the statement word.
    // SHARE is not REDIM and therefore becomes a NODE_DIM.
    bool is_redim = token_is_word(g_token_pos, "REDIM");
    Node* node = new_node(is_redim ? NODE_REDIM : NODE_DIM);
    g_token_pos++;
    // PRESERVE is looked for after REDIM alone. After DIM the test stops at is_redim, and the word
    // is left to be parsed as a name.
    if (is_redim && accept_word("PRESERVE"))
        node->flag = 1;
    do {
        node->child1 = node_append(node->child1, parse_dim_item());
    } while (accept_symbol(","));
    return node;
}

// The slots match those of a DIM item: bounds in child1, type in child2, values in child3. Here
// flag 1 means the array form, and the name is stored as written, without qualify_name.
static Node* parse_local_item()
{
    char* word = declared_word("Expected a variable name after LOCAL");
    const_guard("be a LOCAL variable - choose another name");
    if (builtin_name_reserved(word))
        raise_parse_error("%s is the name of a built-in function - choose another name", word);
    Node* item = new_node(NODE_VARIABLE);
    item->name = word;
    // Inside a module procedure the name must stay unqualified, as parameters do.
    if (g_parsing_module && g_in_procedure)
        local_names_add(word);
    g_token_pos++;
    if (accept_symbol("(")) {
        item->flag = 1;
        item->child1 = parse_bounds(word, &item->child3, "LOCAL");
        // parse_bounds has already consumed the { } list, so an AS here would give one name both
        // values and a record type.
        if (item->child3 && token_is_word(g_token_pos, "AS"))
            raise_parse_error("LOCAL %s() AS ...: a list of records starts empty - then APPEND",
                              word);
    }
    if (accept_word("AS"))
        item->child2 = parse_as_type(word);
    return item;
}

static Node* parse_local()
{
    Node* node = new_node(NODE_LOCAL);
    g_token_pos++;
    do {
        node->child1 = node_append(node->child1, parse_local_item());
    } while (accept_symbol(","));
    return node;
}

// ---- TYPE ... END TYPE

[[noreturn]] static void raise_without_end_type(int32_t type_line, const char* type_word)
{
    // The parser has reached the end of the file by now. Setting the current line and file back to
    // the TYPE statement makes the error point at the block that was left open.
    g_cur_line = type_line;
    g_cur_file = g_parse_file;
    raise_runtime_error("TYPE %s without END TYPE", type_word);
}

static bool type_has_field(const TypeDesc* type, const char* name)
{
    for (int32_t i = 0; i < type->field_count; i++)
        if (strcmp(type->fields[i].name, name) == 0)
            return true;
    return false;
}

// Appends a copy of the field and doubles the array when it is full: 0, 8, 16, 32 and so on. The
// capacity lives with the caller because TypeDesc keeps just the count. Growth can move the array,
// so a pointer to a field must not be held across this call.
static void type_add_field(TypeDesc* type, const TypeField& field, int32_t* capacity)
{
    if (type->field_count == *capacity) {
        *capacity = *capacity ? *capacity * 2 : TYPE_FIELDS_FIRST;
        type->fields = static_cast<TypeField*>(
            mem_realloc(type->fields, static_cast<size_t>(*capacity) * sizeof(TypeField)));
    }
    type->fields[type->field_count++] = field;
}

// The cursor stands just after "(". Bounds follow the same rules as in DIM, but a field takes no {
// } values.
static Node* parse_field_dims()
{
    if (accept_symbol(")"))
        return empty_list_bound();
    Node* dims = parse_dimension_list();
    expect_symbol(")");
    return dims;
}

// The type of a field; the cursor stands after AS.
static char* parse_field_type(const char* field_name, const TypeDesc* type, const char* type_word)
{
    const char* word = word_here();
    if (!word || is_reserved_word(word))
        raise_parse_error("Expected a type name after AS");
    if (name_is_string(field_name))
        raise_parse_error("A structure field cannot end with $: %s", field_name);
    char* text = current_token()->text;
    g_token_pos++;
    // The TYPE joins the list only at END TYPE, so its own name would not qualify yet.
    if (strcmp(text, type_word) == 0)
        return type->name;
    return qualify_type_name(text);
}

// Parses one field: a name, optional parentheses, an optional AS type. The checks on the name come
// before the cursor moves, and the field is added last, when all its parts are known.
static void parse_type_field(TypeDesc* type, const char* type_word, int32_t* capacity)
{
    const Token* token = current_token();
    if (token->kind != TOK_WORD || is_reserved_word(token->text))
        raise_parse_error("Expected a field name, found: %s", token_description());
    TypeField field{token->text, nullptr, nullptr};
    if (type_has_field(type, field.name))
        raise_parse_error("Duplicate field %s in TYPE %s", field.name, type_word);
    g_token_pos++;
    if (accept_symbol("("))
        field.dims = parse_field_dims();
    if (accept_word("AS"))
        field.type_name = parse_field_type(field.name, type, type_word);
    // A record that held itself directly, or in an array of fixed size, would have no finite size.
    // In TYPE T, a field KIDS() AS T is allowed because the list starts empty, while NEXT AS T and
    // KIDS(3) AS T raise.
    bool empty_list = field.dims && field.dims->flag == 2;
    if (field.type_name && strcmp(field.type_name, type->name) == 0 && !empty_list)
        raise_parse_error("TYPE %s cannot contain itself", type_word);
    type_add_field(type, field, capacity);
}

// The cursor stands after the TYPE line. Fields may stand one to a line or several with commas
// between them. Blank lines are skipped before the test for the end of the block, so they can
// stand before END TYPE too.
static void parse_type_fields(TypeDesc* type, const char* type_word)
{
    int32_t capacity = 0;
    for (;;) {
        skip_statement_separators();
        if (matches_block_end("END TYPE")) {
            // matches_block_end leaves the cursor on END, so both words are passed over here.
            g_token_pos += 2;
            return;
        }
        if (token_is_kind(g_token_pos, TOK_EOF))
            raise_without_end_type(type->line, type_word);
        do {
            parse_type_field(type, type_word, &capacity);
        } while (accept_symbol(","));
        require_statement_end();
    }
}

// Relies on name_and_end_follow having seen a word and a statement end after TYPE, which is why
// the next token's text is used without a check of its kind. The finished type goes into g_types,
// and no node is returned.
static Node* parse_type()
{
    int32_t line = current_token()->line;
    if (g_in_procedure)
        raise_parse_error("TYPE cannot be inside a SUB or FUNCTION");
    g_token_pos++;
    char* word = current_token()->text;
    if (is_reserved_word(word) || name_is_string(word))
        raise_parse_error("Invalid type name: %s", word);
    // In a module the name is stored in qualified form, so two modules can each have a type of the
    // same short name. Error messages keep the short word that the source shows.
    char* name = g_parsing_module ? make_qualified(g_parsing_module->name, word) : word;
    if (type_find(name))
        raise_parse_error("Type %s is already defined", word);
    TypeDesc* type = static_cast<TypeDesc*>(mem_alloc(sizeof(TypeDesc)));
    // The zeroes matter: type_add_field starts from a field_count of 0 and a null fields pointer.
    memset(type, 0, sizeof(TypeDesc));
    type->name = name;
    type->line = line;
    g_token_pos++;
    require_statement_end();
    parse_type_fields(type, word);
    if (type->field_count == 0)
        raise_parse_error("TYPE %s has no fields", word);
    // Linked in at the head only after the fields have been parsed and counted, so a search of
    // g_types does not meet a half-built type.
    type->next = g_types;
    g_types = type;
    return nullptr;
}

// ---- CONST, OPTION, DATA

static void check_const_kind(const char* word, const Node* literal)
{
    // The name and the value must agree in both directions: CONST N$ = 5 and CONST N = "x" each
    // raise. It runs after folding, when the literal's kind is known.
    bool string_name = name_is_string(word) != 0;
    if (string_name && literal->kind != NODE_STRING)
        raise_parse_error("CONST %s: a name with $ needs a string", word);
    if (!string_name && literal->kind == NODE_STRING)
        raise_parse_error("CONST %s: a string needs a name with $ (%s$)", word, word);
}

// Checks the name against built-ins, procedures and existing constants, folds the value to a
// literal and adds the entry.
static void parse_const_item()
{
    const Token* token = current_token();
    if (token->kind != TOK_WORD || is_reserved_word(token->text))
        raise_parse_error("Expected a name after CONST, found: %s", token_description());
    char* word = token->text;
    int32_t line = token->line;
    if (builtin_name_reserved(word))
        raise_parse_error(
            "%s is the name of a built-in function - choose another name for the CONST", word);
    char* name = qualify_name(word);
    if (find_procedure_exact(name))
        raise_parse_error("%s is a procedure - choose another name for the CONST", word);
    const_guard("be defined again");
    g_token_pos++;
    expect_symbol("=");
    // The entry is added after its value is folded, so a constant is not yet in the table while
    // its own expression is parsed. In CONST A = 2, B = A * 3, however, A is already there when B
    // is reached.
    Node* literal = const_fold(parse_expression(), word);
    check_const_kind(word, literal);
    if (g_consts.empty())
        g_consts.reserve(CONSTS_FIRST);
    g_consts.push_back(ConstEntry{name, literal, line});
}

static Node* parse_const()
{
    if (g_in_procedure)
        raise_parse_error(
            "CONST goes outside SUB and FUNCTION - at the top of the program or module");
    g_token_pos++;
    do {
        parse_const_item();
    } while (accept_symbol(","));
    return nullptr;
}

// Takes the qualified name and compares it exactly; null means there is no such constant. The
// result points into the vector, and a later push_back may move the entries, so do not keep it
// while more constants can be added.
const ConstEntry* const_find(const char* qualified_name)
{
    for (const ConstEntry& entry : g_consts)
        if (strcmp(entry.name, qualified_name) == 0)
            return &entry;
    return nullptr;
}

static void option_base()
{
    const Token* token = current_token();
    // The token must be the literal 0 or 1, so a value such as 0.5 is refused before the cast
    // could cut it to 0.
    if (token->kind != TOK_NUMBER || (token->number != 0 && token->number != 1))
        raise_parse_error("Allowed: OPTION BASE 0 or 1");
    g_option_base = static_cast<int32_t>(token->number);
    g_token_pos++;
}

// The setting is made while parsing and leaves no node, so an IF around the statement does not
// make it conditional.
static void option_angle()
{
    static const ChoiceRow UNITS[] = {{"DEGREES", 1}, {"RADIANS", 0}};
    g_angle_degrees = choose(UNITS, "Allowed: OPTION ANGLE DEGREES or RADIANS");
}

// The handler is called with the option word already consumed, so it starts at the word or number
// that follows.
struct OptionRow {
    const char* word;
    void (*apply)();
};

static const OptionRow OPTIONS[] = {{"BASE", option_base}, {"ANGLE", option_angle}};

static Node* parse_option()
{
    g_token_pos++;
    for (const OptionRow& row : OPTIONS)
        if (accept_word(row.word)) {
            row.apply();
            return nullptr;
        }
    raise_parse_error("Unknown option: %s", token_description());
}

// Reads one value with an optional sign and appends it to g_data in source order. DATA -3, "x"
// gives an item of kind 0 with number -3, then one of kind 1 with the text.
static void parse_data_value()
{
    DataItem item{};
    item.line = current_token()->line;
    bool negative = accept_symbol("-");
    if (!negative)
        accept_symbol("+");
    const Token* token = current_token();
    if (token->kind == TOK_NUMBER) {
        item.kind = 0;
        // The sign is a token of its own, so it is applied here. Text after a minus fails the next
        // test and ends in the error.
        item.number = negative ? -token->number : token->number;
    } else if (token->kind == TOK_STRING && !negative) {
        item.kind = 1;
        item.text = token->text;
    } else {
        raise_parse_error("DATA: expected a number or text in quotes, found: %s",
                          token_description());
    }
    g_token_pos++;
    if (g_data.empty())
        g_data.reserve(DATA_FIRST);
    g_data.push_back(item);
}

static Node* parse_data()
{
    // The items of all DATA statements go into the single list g_data, so those of a module would
    // land among the program's.
    if (g_parsing_module)
        raise_parse_error("DATA cannot be used in a MODULE (READ in the program would mix them)");
    g_token_pos++;
    if (is_statement_end())
        raise_parse_error("DATA needs at least one value");
    // Each comma demands a value after it, so DATA 1,,2 raises and does not supply an empty item.
    do {
        parse_data_value();
    } while (accept_symbol(","));
    return nullptr;
}

static Node* parse_read()
{
    g_token_pos++;
    return node_with_child(NODE_READ, target_list());
}

static Node* parse_restore()
{
    g_token_pos++;
    return new_node(NODE_RESTORE);
}

// ---- SWAP, DECLARE

static Node* parse_swap_operand()
{
    Node* target = parse_target();
    // parse_target also accepts a part of a string, which is no variable, element or field of its
    // own to exchange.
    if (target->kind == NODE_SUBSTRING)
        raise_parse_error("SWAP works on variables, array elements and fields");
    return target;
}

static Node* parse_swap()
{
    Node* node = new_node(NODE_SWAP);
    g_token_pos++;
    node->child1 = parse_swap_operand();
    expect_symbol(",");
    node->child2 = parse_swap_operand();
    return node;
}

// The loop passes over DECLARE and the rest of the statement. Nothing is checked or recorded.
static Node* parse_declare()
{
    while (!is_statement_end())
        g_token_pos++;
    return nullptr;
}

// ---- USE, MODULE, PUBLIC, SHARE

// The modules were loaded before the parse; only the form of the line is checked here.
static Node* parse_use()
{
    g_token_pos++;
    if (token_is_kind(g_token_pos, TOK_STRING)) {
        g_token_pos++;
        // AS with its word and ALL are both optional after the file name. The word after AS is
        // stepped over without a look at it, and the result of the test for ALL is dropped because
        // either answer is fine.
        if (accept_word("AS") && !is_statement_end())
            g_token_pos++;
        accept_word("ALL");
        return nullptr;
    }
    do {
        if (!word_here())
            raise_parse_error("Expected a module name after USE: GUI, GAME, GPIO or \"file.bas\"");
        g_token_pos++;
    } while (accept_symbol(","));
    return nullptr;
}

static Node* parse_module_statement()
{
    if (g_parsing_module)
        raise_parse_error("Only one MODULE per file");
    // Must be set before the raise, which does not return. It is how the code that started the
    // parse can tell a module file from an ordinary error.
    g_parse_check_stop = 1;
    raise_parse_error(
        "This file is a MODULE (library) - load it from a program with USE \"file.bas\"");
}

static Node* parse_public()
{
    g_token_pos++;
    do {
        if (!word_here())
            raise_parse_error("Expected a name after PUBLIC");
        // Uses g_parsing_module without a null test; the inside_module condition in DECLARATIONS
        // guarantees it. The name goes in as written, not qualified, and a repeated name is stored
        // once.
        strlist_add_unique(&g_parsing_module->public_names, current_token()->text);
        g_token_pos++;
        skip_array_marker();
    } while (accept_symbol(","));
    return nullptr;
}

// Looks ahead from SHARE without moving. SHARE A(10) is a declaration, while SHARE A() and SHARE
// A(,) are names in a list. The first name decides for the whole statement.
static bool share_declares_array()
{
    return token_is_kind(g_token_pos + 1, TOK_WORD) && token_is_symbol(g_token_pos + 2, "(") &&
           !token_is_symbol(g_token_pos + 3, ")") && !token_is_symbol(g_token_pos + 3, ",");
}

static Node* parse_share()
{
    if (share_declares_array())
        return parse_dim();
    g_token_pos++;
    do {
        if (!word_here())
            raise_parse_error("Expected a name after SHARE");
        g_token_pos++;
        skip_array_marker();
    } while (accept_symbol(","));
    return nullptr;
}

// ---- OPEN

static void open_access(Node* open)
{
    static const ChoiceRow ACCESS[] = {{"INPUT", 1}, {"OUTPUT", 2}, {"OUTIN", 3}};
    open->subkind = choose(ACCESS, "Expected INPUT, OUTPUT or OUTIN after ACCESS");
}

static void open_create(Node* open)
{
    static const ChoiceRow CREATE[] = {{"NEW", 1}, {"OLD", 0}, {"NEWOLD", 2}};
    open->flag = choose(CREATE, "Expected NEW, OLD or NEWOLD after CREATE");
}

static void open_organization(Node* open)
{
    static const ChoiceRow ORGANIZATION[] = {{"SEQUENTIAL", 0}, {"STREAM", 0}, {"RELATIVE", 1}};
    // The code goes into number because subkind and flag already hold the access and create codes.
    // SEQUENTIAL and STREAM share 0, so they cannot be told apart later.
    open->number = choose(ORGANIZATION, "Expected SEQUENTIAL or RELATIVE after ORGANIZATION");
}

static void open_rectype(Node* open)
{
    static const ChoiceRow RECTYPE[] = {{"DISPLAY", 0}, {"INTERNAL", 0}};
    // The result is dropped on purpose of form: the word is checked and consumed, but both choices
    // mean 0 and nothing is stored in the node.
    choose(RECTYPE, "Expected DISPLAY or INTERNAL after RECTYPE");
}

static void open_recsize(Node* open)
{
    // VARIABLE may be written or left out and makes no difference to the node. The size lands in
    // child3, where the other form of OPEN puts its LEN.
    accept_word("VARIABLE");
    open->child3 = parse_expression();
}

// Each handler starts after its option word and writes its result into the OPEN node. The options
// may come in any order, and a repeated one overwrites the earlier value.
struct OpenOptionRow {
    const char* word;
    void (*apply)(Node* open);
};

static const OpenOptionRow OPEN_OPTIONS[] = {
    {"ACCESS", open_access},   {"CREATE", open_create}, {"ORGANIZATION", open_organization},
    {"RECTYPE", open_rectype}, {"RECSIZE", open_recsize},
};

static void parse_open_option(Node* open)
{
    for (const OpenOptionRow& row : OPEN_OPTIONS)
        if (accept_word(row.word)) {
            row.apply(open);
            return;
        }
    raise_parse_error("Unknown OPEN option: %s", token_description());
}

// OPEN #channel: NAME name [, option ...]; the cursor stands on "#".
static void parse_open_channel_form(Node* open)
{
    g_token_pos++;
    // 3 is the code of OUTIN, so it is the access when no ACCESS option follows. It has to be set
    // before the options are read, or it would overwrite them.
    open->subkind = 3;
    open->child1 = parse_expression();
    expect_symbol(":");
    expect_word("NAME");
    open->child2 = parse_expression();
    while (accept_symbol(","))
        parse_open_option(open);
}

// OPEN name FOR mode AS [#]channel [LEN = size].
static void parse_open_for_form(Node* open)
{
    // These codes begin at 10, apart from the 1 to 3 of ACCESS, so subkind alone tells which form
    // of OPEN was written.
    static const ChoiceRow MODES[] = {{"INPUT", 10}, {"OUTPUT", 11}, {"APPEND", 12}, {"RANDOM", 13}};
    // The name comes first in this form, yet it still goes into child2 and the channel into
    // child1, as in the other form. OPEN "a.txt" FOR APPEND AS #2 gives child2 "a.txt", subkind 12
    // and child1 2.
    open->child2 = parse_expression();
    expect_word("FOR");
    open->subkind = choose(MODES, "Expected INPUT, OUTPUT, APPEND or RANDOM after FOR");
    expect_word("AS");
    accept_symbol("#");
    open->child1 = parse_expression();
    if (accept_word("LEN")) {
        expect_symbol("=");
        open->child3 = parse_expression();
    }
}

// The cursor stands on OPEN.
Node* parse_open()
{
    Node* open = new_node(NODE_OPEN);
    g_token_pos++;
    if (token_is_symbol(g_token_pos, "#"))
        parse_open_channel_form(open);
    else
        parse_open_for_form(open);
    return open;
}

// ---- CLOSE, KILL, NAME

static Node* parse_close()
{
    Node* node = new_node(NODE_CLOSE);
    g_token_pos++;
    // CLOSE on its own returns a node with no channel list, which is a different case from a list
    // of channels. In a list the "#" is optional before each channel.
    if (is_statement_end())
        return node;
    do {
        accept_symbol("#");
        node->child1 = node_append(node->child1, parse_expression());
    } while (accept_symbol(","));
    return node;
}

static Node* parse_kill()
{
    g_token_pos++;
    return node_with_child(NODE_KILL, parse_expression());
}

static Node* parse_name_statement()
{
    Node* node = new_node(NODE_NAME);
    g_token_pos++;
    node->child1 = parse_expression();
    expect_word("AS");
    node->child2 = parse_expression();
    return node;
}

// ---- Channel statements: the statement word, then "#" and the channel

static Node* channel_statement(int32_t kind)
{
    Node* node = new_node(kind);
    // Steps over the statement word and the "#" without testing them. The table rows for these
    // statements use hash_follows, and a direct caller of parse_channel_io must make sure of the
    // same.
    g_token_pos += 2;
    node->child1 = parse_expression();
    return node;
}

// The cursor stands on WRITE or READ, "#" after it.
Node* parse_channel_io(int32_t kind)
{
    bool is_read = kind == NODE_READ_CH;
    Node* node = channel_statement(kind);
    // Two tokens are checked before either is consumed, so in WRITE #1, X the comma is still there
    // for the separator test below. READ #1, RECORD 5: A$ gives child1 1, child2 5 and child3 A$.
    if (token_is_symbol(g_token_pos, ",") && token_is_word(g_token_pos + 1, "RECORD")) {
        g_token_pos += 2;
        node->child2 = parse_expression();
    }
    // The separator is taken before the test for a statement end, because ":" also separates
    // statements and would otherwise cut the values off from their channel.
    bool separated = accept_symbol(":") || accept_symbol(",");
    if (!separated && !is_statement_end())
        raise_parse_error("Expected ':' or ',' after the channel number");
    if (is_statement_end()) {
        // WRITE without values is a complete statement, but READ without a variable has nowhere to
        // put what it reads.
        if (is_read)
            raise_parse_error("READ # needs at least one variable");
        return node;
    }
    node->child3 = is_read ? target_list() : expression_list();
    return node;
}

static Node* parse_write_channel()
{
    return parse_channel_io(NODE_WRITE_CH);
}

static Node* parse_read_channel()
{
    return parse_channel_io(NODE_READ_CH);
}

// One part of a FIELD statement: in 20 AS N$ the expression 20 goes into child1 and the variable's
// qualified name into name.
static Node* parse_field_item()
{
    Node* item = node_with_child(NODE_CH_ITEM, parse_expression());
    expect_word("AS");
    char* word = declared_word("Expected a variable name after AS");
    item->name = qualify_name(word);
    // No "=" appears in this statement, so the name has to be reported as assigned explicitly.
    note_assigned_name(item->name);
    g_token_pos++;
    return item;
}

static Node* parse_field_channel()
{
    Node* node = channel_statement(NODE_FIELD_CH);
    if (!accept_symbol(":"))
        expect_symbol(",");
    do {
        node->child2 = node_append(node->child2, parse_field_item());
    } while (accept_symbol(","));
    return node;
}

// The record number is optional: GET #1, 5 puts 5 into child2, and GET #1 leaves child2 out.
static Node* parse_record_statement(int32_t kind)
{
    Node* node = channel_statement(kind);
    if (accept_symbol(","))
        node->child2 = parse_expression();
    return node;
}

static Node* parse_get()
{
    return parse_record_statement(NODE_GET);
}

static Node* parse_put()
{
    return parse_record_statement(NODE_PUT);
}

static Node* parse_erase()
{
    return channel_statement(NODE_ERASE);
}

// SET and ASK write ":" after the channel; "," or nothing is taken too.
static void skip_channel_separator()
{
    if (!accept_symbol(":"))
        accept_symbol(",");
}

static Node* parse_set()
{
    static const ChoiceRow WHAT[] = {{"POINTER", 0}, {"RECORD", 3}};
    static const ChoiceRow ENDS[] = {{"BEGIN", 1}, {"END", 2}};
    Node* node = channel_statement(NODE_SET);
    skip_channel_separator();
    // The flag is used in two steps. RECORD gives its final value 3 at once and takes an
    // expression, while POINTER gives a passing 0 that BEGIN or END replaces with 1 or 2. SET #1:
    // POINTER END thus ends with flag 2.
    node->flag = choose(WHAT, "Expected POINTER or RECORD after SET #");
    if (node->flag == 3)
        node->child2 = parse_expression();
    else
        node->flag = choose(ENDS, "Expected BEGIN or END after POINTER");
    return node;
}

// Each item pairs a code for what is asked with the target that receives the answer. ASK #1:
// FILESIZE N, RECORD R gives two items, with flags 1 and 2 and the targets N and R in child1.
static Node* parse_ask()
{
    static const ChoiceRow ITEMS[] = {{"FILESIZE", 1}, {"RECORD", 2}, {"POINTER", 3}};
    Node* node = channel_statement(NODE_ASK);
    skip_channel_separator();
    do {
        Node* item = new_node(NODE_CH_ITEM);
        item->flag = choose(ITEMS, "Expected FILESIZE, RECORD or POINTER after ASK #");
        item->child1 = parse_target();
        node->child2 = node_append(node->child2, item);
    } while (accept_symbol(","));
    return node;
}

// ---- Which word starts which statement

static bool next_is_symbol(const char* text)
{
    return token_is_symbol(g_token_pos + 1, text);
}

// For words that start their statement whatever follows them, so a line cannot begin with a
// variable of that name.
static bool always()
{
    return true;
}

// Tells CONST X = 5 from a line such as CONST = 5, where the word is a variable.
static bool word_and_equals_follow()
{
    return token_is_kind(g_token_pos + 1, TOK_WORD) && token_is_symbol(g_token_pos + 2, "=");
}

// TYPE opens a block when one name and nothing else follows it. parse_type depends on this test
// for the token it reads as the type name.
static bool name_and_end_follow()
{
    return token_is_kind(g_token_pos + 1, TOK_WORD) && token_is_statement_end(g_token_pos + 2);
}

// Used for OPEN, where a parenthesis may still begin the file name expression; an "=" means an
// assignment to a variable of that name.
static bool no_equals_follows()
{
    return !next_is_symbol("=");
}

// Stricter than no_equals_follows: "(" is refused too, so CLOSE(1) = 5 is left for the code that
// handles arrays and calls.
static bool no_equals_or_parenthesis_follows()
{
    return !next_is_symbol("=") && !next_is_symbol("(");
}

static bool hash_follows()
{
    return next_is_symbol("#");
}

static bool word_follows()
{
    return token_is_kind(g_token_pos + 1, TOK_WORD);
}

// A program with a SUB or variable named SWAP keeps the word for itself.
static bool swap_applies()
{
    // The list of program names is consulted only when a word follows, since without one the
    // statement form is ruled out already.
    return word_follows() && !strlist_contains(&g_program_names, "SWAP");
}

// Besides choosing the statement, this guards parse_public, which uses g_parsing_module without
// testing it.
static bool inside_module()
{
    return g_parsing_module != nullptr;
}

// The condition must look ahead without moving the cursor, because when it fails the later rows
// are tried from the same place.
struct DeclarationRow {
    const char* word;
    bool (*applies)();
    Node* (*parse)();  // the cursor on the word; nullptr for a parse-time statement
};

// The first row whose word and condition match takes the statement; READ with "#"
// comes before the READ of DATA.
static const DeclarationRow DECLARATIONS[] = {
    {"CONST", word_and_equals_follow, parse_const},
    {"DIM", always, parse_dim},
    {"REDIM", always, parse_dim},
    {"LOCAL", always, parse_local},
    {"TYPE", name_and_end_follow, parse_type},
    {"OPTION", always, parse_option},
    {"DATA", always, parse_data},
    {"READ", hash_follows, parse_read_channel},
    {"READ", always, parse_read},
    {"RESTORE", always, parse_restore},
    {"SWAP", swap_applies, parse_swap},
    {"DECLARE", always, parse_declare},
    {"USE", no_equals_or_parenthesis_follows, parse_use},
    {"MODULE", word_follows, parse_module_statement},
    {"PUBLIC", inside_module, parse_public},
    {"SHARE", inside_module, parse_share},
    {"OPEN", no_equals_follows, parse_open},
    {"CLOSE", no_equals_or_parenthesis_follows, parse_close},
    {"KILL", no_equals_or_parenthesis_follows, parse_kill},
    {"NAME", no_equals_or_parenthesis_follows, parse_name_statement},
    {"WRITE", hash_follows, parse_write_channel},
    {"FIELD", hash_follows, parse_field_channel},
    {"GET", hash_follows, parse_get},
    {"PUT", hash_follows, parse_put},
    {"ERASE", hash_follows, parse_erase},
    {"SET", hash_follows, parse_set},
    {"ASK", hash_follows, parse_ask},
};

// True means the statement was consumed, and *out may still be null for one that acted during the
// parse, so callers must go by the result and not by the node. On false neither the cursor nor
// *out has changed, and the word can be tried as another kind of statement.
bool parse_declaration_statement(Node** out)
{
    const char* word = word_here();
    if (!word)
        return false;
    for (const DeclarationRow& row : DECLARATIONS)
        if (strcmp(word, row.word) == 0 && row.applies()) {
            *out = row.parse();
            return true;
        }
    return false;
}
