// Parser tests for the declaration, data and file statements: the tree they leave, the
// parse-time tables they fill (CONST, DATA, TYPE, OPTION) and the errors they stop at.
#include <gtest/gtest.h>

#include "program_state.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/lexer.h"
#include "core/module.h"
#include "core/parser.h"
#include "core/run.h"
#include "core/symbols.h"
#include "core/value.h"
#include "tree_dump.h"

namespace {

// The parser keeps its tables in globals, so each helper below clears them before it parses, not
// afterwards. A test can thus still read g_consts, g_data, g_types or the option settings left by
// the latest parse, and must do so before it starts the next one.
void decl_reset()
{
    reset_program_state();
}

// Joins the message and the line that the failed parse left in the globals. It has to be called
// before anything resets the program state.
std::string decl_error_text()
{
    return std::string("error: ") + g_error_text + " @" + std::to_string(g_cur_line);
}

// The main program's statements as text, or "error: <message> @<line>".
std::string decl_parse(const char* source)
{
    decl_reset();
    // The block covers the earlier passes as well as the parse, so an error from the tokenizer or
    // the module loader comes back in the same form.
    try {
        tokenize(source);
        load_modules();
        qualify_module_names();
        // Parsing has to start at the first token, wherever the passes before it left the
        // position.
        g_token_pos = 0;
        return dump_statements(parse_program());
    } catch (const ErrorUnwind&) {
        return decl_error_text();
    }
}

// USE "file" lines would load the file before the parse; this leaves the loader out, so
// only the parser's own check of the line's form runs.
std::string decl_parse_without_loading(const char* source)
{
    decl_reset();
    try {
        // Neither load_modules nor qualify_module_names runs here, so a USE line may name a file
        // that does not exist.
        tokenize(source);
        g_token_pos = 0;
        return dump_statements(parse_program());
    } catch (const ErrorUnwind&) {
        return decl_error_text();
    }
}

// The statements as the body of module LIB would parse them.
Module* g_decl_module = nullptr;

std::string decl_parse_in_module(const char* source)
{
    decl_reset();
    // Each call gets a new module. It is held in a global so that a test can look at its
    // public_names after the parse.
    g_decl_module = new Module();
    g_decl_module->name = const_cast<char*>("LIB");
    try {
        tokenize(source);
        // This is what makes the parser treat the statements as a module body. It must go back to
        // null on the normal path and in the handler, or the next plain parse would qualify its
        // names with LIB.
        g_parsing_module = g_decl_module;
        g_token_pos = 0;
        std::string text = dump_statements(parse_program());
        g_parsing_module = nullptr;
        return text;
    } catch (const ErrorUnwind&) {
        g_parsing_module = nullptr;
        return decl_error_text();
    }
}

struct DeclCase {
    const char* source;
    const char* expected;
};

// Runs a table through one of the parse helpers, decl_parse unless another is given. The source is
// put in the trace, so a failure shows which row it came from, and the remaining rows still run.
void decl_run(const std::vector<DeclCase>& cases, std::string (*parse)(const char*) = decl_parse)
{
    for (const DeclCase& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(parse(c.source), c.expected);
    }
}

// LOCAL items are NODE_VARIABLE nodes, which the tree text shows by name only.
std::string local_items_text(const char* source)
{
    decl_reset();
    Node* program = nullptr;
    try {
        tokenize(source);
        load_modules();
        qualify_module_names();
        g_token_pos = 0;
        program = parse_program();
    } catch (const ErrorUnwind&) {
        return decl_error_text();
    }
    // Exactly one LOCAL must be left. OPTION BASE in front of it does no harm, because it leaves
    // no node in the tree.
    if (!program || program->kind != NODE_LOCAL || program->next)
        return "not one LOCAL: " + dump_statements(program);
    std::string text;
    // For a LOCAL item child1 holds the bounds, child2 the type name and child3 the initialiser.
    // Parts that are absent are left out of the text, so a plain variable shows as its name alone.
    for (const Node* item = program->child1; item; item = item->next) {
        if (!text.empty())
            text += "; ";
        text += item->kind == NODE_VARIABLE ? item->name : "?";
        if (item->flag)
            text += " flag=" + std::to_string(item->flag);
        // Several bounds are a linked list and are dumped in square brackets; a single one is
        // dumped bare. This matches the form the DIM cases show.
        if (item->child1)
            text += " bounds=" + (item->child1->next ? dump_statements(item->child1)
                                                      : dump_tree(item->child1));
        if (item->child2)
            text += " as=" + dump_tree(item->child2);
        if (item->child3)
            text += " init=" + dump_tree(item->child3);
    }
    return text;
}

// Writes a type as name, line and fields, such as POINT@1{X; Y}. A field with bounds or a type
// shows them after its name, as in CHILDREN (BOUND flag=2) AS NODE.
std::string type_text(const TypeDesc* type)
{
    std::string text = std::string(type->name) + "@" + std::to_string(type->line) + "{";
    for (int32_t i = 0; i < type->field_count; i++) {
        const TypeField& field = type->fields[i];
        if (i)
            text += "; ";
        text += field.name;
        // A linked list of bounds needs the list dump; a single bound is shown without brackets.
        if (field.dims)
            text += " " + (field.dims->next ? dump_statements(field.dims) : dump_tree(field.dims));
        if (field.type_name)
            text += std::string(" AS ") + field.type_name;
    }
    return text + "}";
}

// Every type of the list, head first.
std::string types_text()
{
    std::string text;
    // A new type goes to the head of the list, so the type declared last is printed first.
    for (const TypeDesc* type = g_types; type; type = type->next) {
        if (!text.empty())
            text += " | ";
        text += type_text(type);
    }
    return text;
}

std::string data_text()
{
    std::string text;
    for (const DataItem& item : g_data) {
        if (!text.empty())
            text += " ";
        // Kind 0 is a number and the other kind is text, which is printed in quotes. DATA 1 and
        // DATA "1" therefore look different in the result.
        if (item.kind == 0) {
            char buffer[40];
            // %.15g prints whole numbers without a fraction and keeps the sign of a negative zero,
            // which one of the DATA cases relies on.
            snprintf(buffer, sizeof buffer, "%.15g", item.number);
            text += buffer;
        } else {
            text += std::string("\"") + (item.text ? item.text : "(null)") + "\"";
        }
        text += "@" + std::to_string(item.line);
    }
    return text;
}

// Shows each constant as name=value@line. The value is dumped as a tree, so an expression that was
// not folded would show up as an operator: A=-3 stands for one number, not for a negation of 3.
std::string consts_text()
{
    std::string text;
    for (const ConstEntry& entry : g_consts) {
        if (!text.empty())
            text += " ";
        text += std::string(entry.name) + "=" + dump_tree(entry.literal) + "@" +
                std::to_string(entry.line);
    }
    return text;
}

TEST(ParserDecl, dim_and_redim_items_and_bounds)
{
    // A BOUND has a lower and an upper child, and "_" marks a missing one. flag=2 is the empty (),
    // flag=1 on a DIMITEM is a single structure, and flag=1 on REDIM is PRESERVE. num=1 is the
    // OPTION BASE in force when the bound was parsed: in the last row a(2) comes before the option
    // and keeps base 0, while b(2) gets 1. It is recorded even when a lower bound is given.
    decl_run({
        {"DIM a(10)", "[(DIM (DIMITEM .A (BOUND _ 10)))]"},
        {"DIM b(0 TO 9)", "[(DIM (DIMITEM .B (BOUND 0 9)))]"},
        {"DIM g(2, 1 TO n + 1)", "[(DIM (DIMITEM .G [(BOUND _ 2) (BOUND 1 (+ N 1))]))]"},
        {"DIM m(1, 2, 3, 4)",
         "[(DIM (DIMITEM .M [(BOUND _ 1) (BOUND _ 2) (BOUND _ 3) (BOUND _ 4)]))]"},
        {"DIM a(1), b$(2)", "[(DIM [(DIMITEM .A (BOUND _ 1)) (DIMITEM .B$ (BOUND _ 2))])]"},
        {"DIM l()", "[(DIM (DIMITEM .L (BOUND flag=2)))]"},
        {"DIM p AS point", "[(DIM (DIMITEM .P flag=1 _ POINT))]"},
        {"DIM ps(5) AS point", "[(DIM (DIMITEM .PS (BOUND _ 5) POINT))]"},
        {"DIM ps() AS point", "[(DIM (DIMITEM .PS (BOUND flag=2) POINT))]"},
        {"DIM p AS point, a(3)", "[(DIM [(DIMITEM .P flag=1 _ POINT) (DIMITEM .A (BOUND _ 3))])]"},
        {"REDIM a(20)", "[(REDIM (DIMITEM .A (BOUND _ 20)))]"},
        {"REDIM PRESERVE a(20), b(1 TO 2)",
         "[(REDIM flag=1 [(DIMITEM .A (BOUND _ 20)) (DIMITEM .B (BOUND 1 2))])]"},
        {"OPTION BASE 1\nDIM a(10)", "[(DIM (DIMITEM .A (BOUND num=1 _ 10)))]"},
        {"OPTION BASE 1\nDIM b(0 TO 9)", "[(DIM (DIMITEM .B (BOUND num=1 0 9)))]"},
        {"OPTION BASE 1\nDIM l()", "[(DIM (DIMITEM .L (BOUND flag=2 num=1)))]"},
        {"OPTION BASE 1\nOPTION BASE 0\nDIM a(3)", "[(DIM (DIMITEM .A (BOUND _ 3)))]"},
        {"DIM a(2)\nOPTION BASE 1\nDIM b(2)",
         "[(DIM (DIMITEM .A (BOUND _ 2))) (DIM (DIMITEM .B (BOUND num=1 _ 2)))]"},
    });
}

TEST(ParserDecl, dim_initialisers)
{
    // INIT holds the values and its num is their count; a zero count is not printed, so {} shows
    // as (INIT). An inner brace pair is a nested INIT. Inside the braces line ends and colons may
    // stand beside a comma, yet after the closing brace a new line starts a new statement, as x =
    // 1 shows.
    decl_run({
        {"DIM a() = {1, 2, 3}", "[(DIM (DIMITEM .A (BOUND flag=2) _ (INIT num=3 [1 2 3])))]"},
        {"DIM a() = {}", "[(DIM (DIMITEM .A (BOUND flag=2) _ (INIT)))]"},
        {"DIM s$() = {\"x\", -1, n + 1}",
         "[(DIM (DIMITEM .S$ (BOUND flag=2) _ (INIT num=3 [\"x\" (NEG 1) (+ N 1)])))]"},
        {"DIM grid() = {\n{1, 2},\n{3, 4}\n}",
         "[(DIM (DIMITEM .GRID (BOUND flag=2) _ (INIT num=2 [(INIT num=2 [1 2]) (INIT num=2 [3 4])])))]"},
        {"DIM grid() = {{1, 2}\n, {3, 4}}\nx = 1",
         "[(DIM (DIMITEM .GRID (BOUND flag=2) _ (INIT num=2 [(INIT num=2 [1 2]) (INIT num=2 [3 4])]))) "
         "(ASSIGN X 1)]"},
        {"DIM a() = {1, : 2}", "[(DIM (DIMITEM .A (BOUND flag=2) _ (INIT num=2 [1 2])))]"},
        {"DIM a() = {{}, {1}}", "[(DIM (DIMITEM .A (BOUND flag=2) _ (INIT num=2 [(INIT) (INIT num=1 1)])))]"},
        {"DIM a() = {1}, b(2)",
         "[(DIM [(DIMITEM .A (BOUND flag=2) _ (INIT num=1 1)) (DIMITEM .B (BOUND _ 2))])]"},
    });
}

TEST(ParserDecl, dim_errors)
{
    decl_run({
        {"DIM 5", "error: Expected an array name @1"},
        {"DIM THEN(3)", "error: Expected an array name @1"},
        {"DIM a(1),", "error: Expected an array name @1"},
        {"CONST n = 3\nDIM n(3)", "error: N is a CONST (line 1) - it cannot be an array or a structure @2"},
        {"DIM a", "error: Expected '(', found: end of line @1"},
        {"DIM a = 5", "error: Expected '(', found: = @1"},
        {"DIM a(3", "error: Expected ')', found: end of line @1"},
        {"DIM m(3, 3, 3, 3, 3)", "error: Too many dimensions (max 4) @1"},
        {"x = 1\nREDIM m(1, 2, 3, 4, 5)", "error: Too many dimensions (max 4) @2"},
        {"DIM a(3) = {1, 2, 3}",
         "error: DIM A(...) = {...}: with { } the size comes from the values - DIM A() = {...} @1"},
        {"DIM a() = 5", "error: A() = ...: the values go in { }, e.g. DIM A() = {1, 2, 3} @1"},
        {"DIM grid() =\n{1, 2}",
         "error: GRID() = ...: the values go in { }, e.g. DIM GRID() = {1, 2, 3} @1"},
        {"DIM a() = {1 2}", "error: A() = {...}: expected , or } - found number @1"},
        {"DIM a() = {1, 2;", "error: A() = {...}: expected , or } - found ; @1"},
        {"DIM a() = {{1}\n{2}}", "error: A() = {...}: expected , or } - found { @2"},
        {"DIM a() = {1} AS point",
         "error: DIM A() AS ...: a list of records starts empty - DIM A() AS Type, then APPEND @1"},
        {"DIM p AS 5", "error: Expected a type name after AS @1"},
        {"DIM p AS THEN", "error: Expected a type name after AS @1"},
        {"DIM p(2) AS", "error: Expected a type name after AS @1"},
        {"DIM p$ AS point", "error: A structure name cannot end with $: P$ @1"},
        {"DIM p$(3) AS point", "error: A structure name cannot end with $: P$ @1"},
        {"REDIM PRESERVE", "error: Expected an array name @1"},
    });
}

TEST(ParserDecl, initialiser_constancy)
{
    struct ConstancyCase {
        const char* source;
        int expected;
    };
    // Only literals, literals with one minus sign and nested lists of these count as constant. The
    // check does not calculate: 1 + 2, -(-1) and PI give 0 although their values never change. One
    // variable deep inside a nested list is enough to make the whole initialiser non-constant.
    const ConstancyCase cases[] = {
        {"DIM a() = {1, -2, \"s\"}", 1},
        {"DIM a() = {{1, 2}, {-3, \"x\"}, {}}", 1},
        {"DIM a() = {}", 1},
        {"DIM a() = {x}", 0},
        {"DIM a() = {-x}", 0},
        {"DIM a() = {1 + 2}", 0},
        {"DIM a() = {-(-1)}", 0},
        {"DIM a() = {{1}, {y}}", 0},
        {"DIM a() = {PI}", 0},
    };
    for (const ConstancyCase& c : cases) {
        SCOPED_TRACE(c.source);
        decl_reset();
        // There is no handler here, so a row that does not parse ends the test with an exception
        // instead of an error text.
        tokenize(c.source);
        g_token_pos = 0;
        Node* program = parse_program();
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(program->kind, NODE_DIM);
        // For a DIM statement child1 is the first DIMITEM, and the child3 of that item is its
        // initialiser.
        EXPECT_EQ(initializer_is_constant(program->child1->child3), c.expected);
    }
    // An item without an initialiser counts as constant, so callers need not test for null first.
    EXPECT_EQ(initializer_is_constant(nullptr), 1);
}

TEST(ParserDecl, local_items)
{
    struct LocalCase {
        const char* source;
        const char* expected;
    };
    // flag=1 marks an array or list here, whereas on a DIMITEM it marks a single structure. Bounds
    // record the OPTION BASE just as for DIM. A name that belongs to a CONST or to a built-in
    // function is refused, and a list of records cannot be given starting values.
    const LocalCase cases[] = {
        {"LOCAL a, b$", "A; B$"},
        {"LOCAL a(3), b(1 TO 2, 4)", "A flag=1 bounds=(BOUND _ 3); B flag=1 bounds=[(BOUND 1 2) (BOUND _ 4)]"},
        {"LOCAL l()", "L flag=1 bounds=(BOUND flag=2)"},
        {"LOCAL v() = {1, 2}", "V flag=1 bounds=(BOUND flag=2) init=(INIT num=2 [1 2])"},
        {"LOCAL p AS point", "P as=POINT"},
        {"LOCAL ps() AS point", "PS flag=1 bounds=(BOUND flag=2) as=POINT"},
        {"LOCAL ps(4) AS point", "PS flag=1 bounds=(BOUND _ 4) as=POINT"},
        {"OPTION BASE 1\nLOCAL a(3), l()", "A flag=1 bounds=(BOUND num=1 _ 3); L flag=1 bounds=(BOUND flag=2 num=1)"},
        {"LOCAL 5", "error: Expected a variable name after LOCAL @1"},
        {"LOCAL a, TO", "error: Expected a variable name after LOCAL @1"},
        {"CONST k = 1\nLOCAL k",
         "error: K is a CONST (line 1) - it cannot be a LOCAL variable - choose another name @2"},
        {"LOCAL len", "error: LEN is the name of a built-in function - choose another name @1"},
        {"LOCAL a(3) = {1, 2, 3}",
         "error: LOCAL A(...) = {...}: with { } the size comes from the values - LOCAL A() = {...} @1"},
        {"LOCAL a() = 3", "error: A() = ...: the values go in { }, e.g. DIM A() = {1, 2, 3} @1"},
        {"LOCAL a() = {1} AS point",
         "error: LOCAL A() AS ...: a list of records starts empty - then APPEND @1"},
        {"LOCAL a(1, 2, 3, 4, 5)", "error: Too many dimensions (max 4) @1"},
        {"LOCAL p AS 1", "error: Expected a type name after AS @1"},
        {"LOCAL p$ AS point", "error: A structure name cannot end with $: P$ @1"},
    };
    for (const LocalCase& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(local_items_text(c.source), c.expected);
    }
}

TEST(ParserDecl, type_records)
{
    struct TypeCase {
        const char* source;
        const char* tree;
        const char* types;
    };
    // A TYPE leaves no statement in the tree, only an entry in g_types with the line of its TYPE
    // keyword. Fields may be separated by commas, colons, line ends or blank lines. A type may
    // refer to itself through an empty list such as children() AS node. In the last row B comes
    // before A because the list starts with the newest type.
    const TypeCase cases[] = {
        {"TYPE point\n x, y\nEND TYPE", "[]", "POINT@1{X; Y}"},
        {"x = 1\n\nTYPE point\n x\n y AS other\nEND TYPE\nPRINT x", "[(ASSIGN X 1) (PRINT (EXPR X))]",
         "POINT@3{X; Y AS OTHER}"},
        {"TYPE t\n v(3), w(1 TO 2, 5)\n l()\n m(1, 2, 3, 4)\nEND TYPE", "[]",
         "T@1{V (BOUND _ 3); W [(BOUND 1 2) (BOUND _ 5)]; L (BOUND flag=2); "
         "M [(BOUND _ 1) (BOUND _ 2) (BOUND _ 3) (BOUND _ 4)]}"},
        {"OPTION BASE 1\nTYPE t\n v(3)\n l()\nEND TYPE", "[]",
         "T@2{V (BOUND num=1 _ 3); L (BOUND flag=2 num=1)}"},
        {"TYPE node\n value\n children() AS node\nEND TYPE", "[]",
         "NODE@1{VALUE; CHILDREN (BOUND flag=2) AS NODE}"},
        {"TYPE t\n a$, b : c\n\n d(2) AS point\nEND TYPE", "[]", "T@1{A$; B; C; D (BOUND _ 2) AS POINT}"},
        {"TYPE a\n x\nEND TYPE\nTYPE b\n p AS a\nEND TYPE", "[]", "B@4{P AS A} | A@1{X}"},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.source);
        // The parse has to come first, since types_text only prints what it left in g_types.
        EXPECT_EQ(decl_parse(c.source), c.tree);
        EXPECT_EQ(types_text(), c.types);
    }
}

TEST(ParserDecl, type_errors)
{
    // A field of the type's own kind is refused both alone and as a fixed array, because the
    // record would have to contain itself; only the empty list form gets through. A missing END
    // TYPE is reported at the line of the TYPE, but a type without fields at the line of its END
    // TYPE.
    decl_run({
        {"SUB s\n TYPE t\n  x\n END TYPE\nEND SUB", "error: TYPE cannot be inside a SUB or FUNCTION @2"},
        {"TYPE t$\n x\nEND TYPE", "error: Invalid type name: T$ @1"},
        {"TYPE THEN\n x\nEND TYPE", "error: Invalid type name: THEN @1"},
        {"TYPE p\n x\nEND TYPE\nTYPE p\n y\nEND TYPE", "error: Type P is already defined @4"},
        {"x = 1\nTYPE p\n x\n", "error: TYPE P without END TYPE @2"},
        {"TYPE p\n x, 5\nEND TYPE", "error: Expected a field name, found: number @2"},
        {"TYPE p\n \"s\"\nEND TYPE", "error: Expected a field name, found: string @2"},
        {"TYPE p\n x,\nEND TYPE", "error: Expected a field name, found: end of line @2"},
                {"TYPE p\n NEXT\nEND TYPE", "error: Expected a field name, found: NEXT @2"},
        {"TYPE p\n x, x\nEND TYPE", "error: Duplicate field X in TYPE P @2"},
        {"TYPE p\n x\n y, x\nEND TYPE", "error: Duplicate field X in TYPE P @3"},
        {"TYPE p\n v(1, 2, 3, 4, 5)\nEND TYPE", "error: Too many dimensions (max 4) @2"},
        {"TYPE p\n v(3\nEND TYPE", "error: Expected ')', found: end of line @2"},
        {"TYPE p\n q AS 5\nEND TYPE", "error: Expected a type name after AS @2"},
        {"TYPE p\n q AS LOOP\nEND TYPE", "error: Expected a type name after AS @2"},
        {"TYPE p\n n$ AS point\nEND TYPE", "error: A structure field cannot end with $: N$ @2"},
        {"TYPE node\n nxt AS node\nEND TYPE", "error: TYPE NODE cannot contain itself @2"},
        {"TYPE node\n kids(3) AS node\nEND TYPE", "error: TYPE NODE cannot contain itself @2"},
        {"TYPE p\nEND TYPE", "error: TYPE P has no fields @2"},
        {"TYPE p\n x y\nEND TYPE", "error: Unexpected text: Y @2"},
    });
}

TEST(ParserDecl, type_in_a_module_gets_the_module_name)
{
    ASSERT_EQ(decl_parse_in_module("TYPE point\n x\nEND TYPE\nTYPE shape\n p AS point\n s() AS shape\nEND TYPE"),
              "[]");
    // The prefix goes on the type names and also on the field types that refer to them, including
    // the reference of SHAPE to itself. Field names stay as written.
    EXPECT_EQ(types_text(), "LIB.SHAPE@4{P AS LIB.POINT; S (BOUND flag=2) AS LIB.SHAPE} | LIB.POINT@1{X}");
    // Messages show the name as the programmer wrote it, without the LIB prefix. The
    // self-reference and duplicate checks still have to work on the qualified names.
    EXPECT_EQ(decl_parse_in_module("TYPE node\n nxt AS node\nEND TYPE"),
              "error: TYPE NODE cannot contain itself @2");
    EXPECT_EQ(decl_parse_in_module("TYPE p\n x\nEND TYPE\nTYPE p\n y\nEND TYPE"),
              "error: Type P is already defined @4");
}

TEST(ParserDecl, const_values_are_folded_and_replace_later_uses)
{
    struct ConstCase {
        const char* source;
        const char* tree;
        const char* consts;
    };
    // The value is worked out during the parse and put in place of the name, so only later uses
    // change: x = a before the CONST line keeps the variable A. A name followed by parentheses is
    // left alone, as a(2) shows. Constants may build on earlier ones in the same statement, so b =
    // a + 1 gives 2, and 2 ^ 3 + 1 is stored as 9.
    const ConstCase cases[] = {
        {"CONST a = 5\nx = a", "[(ASSIGN X 5)]", "A=5@1"},
        {"CONST m = 10\nDIM a(m)", "[(DIM (DIMITEM .A (BOUND _ 10)))]", "M=10@1"},
        {"CONST s$ = \"hi\"\nPRINT s$", "[(PRINT (EXPR \"hi\"))]", "S$=\"hi\"@1"},
        {"CONST s$ = \"a\" & \"b\"", "[]", "S$=\"ab\"@1"},
        {"CONST a = 1, b = a + 1\nx = b", "[(ASSIGN X 2)]", "A=1@1 B=2@1"},
        {"CONST a = -3", "[]", "A=-3@1"},
        {"CONST a = 2 ^ 3 + 1 : x = a", "[(ASSIGN X 9)]", "A=9@1"},
        {"x = 0\nCONST a = 1\n\nCONST b = 2", "[(ASSIGN X 0)]", "A=1@2 B=2@4"},
        {"x = a\nCONST a = 1", "[(ASSIGN X A)]", "A=1@2"},
        {"CONST a = 1\nx = a(2)", "[(ASSIGN X A(2))]", "A=1@1"},
    };
    for (const ConstCase& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(decl_parse(c.source), c.tree);
        EXPECT_EQ(consts_text(), c.consts);
    }
}

// A call of a foldable built-in is folded as well.
TEST(ParserDecl, const_folds_a_builtin_call)
{
    // LEN("abc") is 3, so the stored value and the one put in place of a are both 6.
    EXPECT_EQ(decl_parse("CONST a = LEN(\"abc\") * 2\nx = a"), "[(ASSIGN X 6)]");
    EXPECT_EQ(consts_text(), "A=6@1");
}

TEST(ParserDecl, const_errors)
{
    // A constant exists as soon as its value has been read, so the second a in CONST a = 1, a = 2
    // is already a redefinition. The text names the line of the first definition, and the number
    // after @ is the line of the second. The $ in the name must agree with the folded value, which
    // is why "a" & "b" is refused for a plain n.
    decl_run({
        {"SUB s\n CONST a = 1\nEND SUB",
         "error: CONST goes outside SUB and FUNCTION - at the top of the program or module @2"},
        {"CONST THEN = 1", "error: Expected a name after CONST, found: THEN @1"},
        {"CONST a = 1, 5", "error: Expected a name after CONST, found: number @1"},
        {"CONST a = 1,", "error: Expected a name after CONST, found: end of line @1"},
        {"CONST a = 1, TO = 2", "error: Expected a name after CONST, found: TO @1"},
        {"CONST len = 1", "error: LEN is the name of a built-in function - choose another name for the CONST @1"},
        {"SUB s\nEND SUB\nCONST s = 1", "error: S is a procedure - choose another name for the CONST @3"},
        {"CONST a = 1\nCONST a = 2", "error: A is a CONST (line 1) - it cannot be defined again @2"},
        {"CONST a = 1, a = 2", "error: A is a CONST (line 1) - it cannot be defined again @1"},
        {"CONST a = 1, b", "error: Expected '=', found: end of line @1"},
        {"CONST a = 1, b 2", "error: Expected '=', found: number @1"},
        {"CONST n$ = 5", "error: CONST N$: a name with $ needs a string @1"},
        {"CONST n = \"x\"", "error: CONST N: a string needs a name with $ (N$) @1"},
        {"x = 1\nCONST n = \"a\" & \"b\"", "error: CONST N: a string needs a name with $ (N$) @2"},
    });
}

TEST(ParserDecl, option_settings)
{
    struct OptionCase {
        const char* source;
        const char* tree;
        int base;
        int degrees;
    };
    // The last option of its kind wins, and the two kinds do not affect each other. In the error
    // rows the two numbers are only fillers and are not compared.
    const OptionCase cases[] = {
        {"OPTION BASE 1", "[]", 1, 0},
        {"OPTION BASE 1\nOPTION BASE 0", "[]", 0, 0},
        {"OPTION ANGLE DEGREES", "[]", 0, 1},
        {"OPTION ANGLE DEGREES\nOPTION ANGLE RADIANS", "[]", 0, 0},
        {"OPTION ANGLE RADIANS\nOPTION ANGLE DEGREES : OPTION BASE 1", "[]", 1, 1},
        {"OPTION BASE 2", "error: Allowed: OPTION BASE 0 or 1 @1", 0, 0},
        {"OPTION BASE 0.5", "error: Allowed: OPTION BASE 0 or 1 @1", 0, 0},
        {"OPTION BASE x", "error: Allowed: OPTION BASE 0 or 1 @1", 0, 0},
        {"OPTION BASE", "error: Allowed: OPTION BASE 0 or 1 @1", 0, 0},
        {"x = 1\nOPTION ANGLE GRADS", "error: Allowed: OPTION ANGLE DEGREES or RADIANS @2", 0, 0},
        {"OPTION ANGLE", "error: Allowed: OPTION ANGLE DEGREES or RADIANS @1", 0, 0},
        {"OPTION EXPLICIT", "error: Unknown option: EXPLICIT @1", 0, 0},
        {"OPTION 1", "error: Unknown option: number @1", 0, 0},
        {"OPTION", "error: Unknown option: end of line @1", 0, 0},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(decl_parse(c.source), c.tree);
        // A successful parse gives a list that starts with a bracket, while an error text starts
        // with the word error. The settings are compared only after success.
        if (c.tree[0] == '[') {
            EXPECT_EQ(g_option_base, c.base);
            EXPECT_EQ(g_angle_degrees, c.degrees);
        }
    }
}

TEST(ParserDecl, data_values_fill_the_list)
{
    struct DataCase {
        const char* source;
        const char* data;
    };
    // The values of separate DATA lines run together in source order, each with its own line. One
    // sign may stand before a number, even with a space after it, and a plus before a string is
    // accepted and dropped. Minus zero keeps its sign.
    const DataCase cases[] = {
        {"DATA 1, -2, \"Two words\"", "1@1 -2@1 \"Two words\"@1"},
        {"DATA +3, +\"s\", - 4.5, 1e3", "3@1 \"s\"@1 -4.5@1 1000@1"},
        {"x = 1\nDATA 1\nPRINT x\nDATA \"a\", 2", "1@2 \"a\"@4 2@4"},
        {"DATA \"\"", "\"\"@1"},
        {"DATA 0, -0", "0@1 -0@1"},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.source);
        std::string tree = decl_parse(c.source);
        // An error would leave a list that is empty or cut short; this check shows the message
        // itself instead of a puzzling difference in the data.
        EXPECT_TRUE(tree.rfind("error:", 0) != 0) << tree;
        EXPECT_EQ(data_text(), c.data);
    }
    // DATA lines leave no nodes, so only the assignment between them remains in the tree.
    EXPECT_EQ(decl_parse("DATA 1\nx = 2\nDATA 3"), "[(ASSIGN X 2)]");
    ASSERT_EQ(g_data.size(), 2u);
    EXPECT_EQ(g_data[0].kind, 0);
    EXPECT_EQ(g_data[1].kind, 0);
    // The new parse starts with an empty list: one item is left, not three.
    EXPECT_EQ(decl_parse("DATA \"q\""), "[]");
    ASSERT_EQ(g_data.size(), 1u);
    EXPECT_EQ(g_data[0].kind, 1);
}

TEST(ParserDecl, data_errors)
{
    // ELSE ends a DATA statement just as a colon or a line end does, so the IF row has no values.
    // A trailing comma does not carry on to the next line. Only one sign is taken, and expressions
    // are not allowed, not even in parentheses.
    decl_run({
        {"DATA", "error: DATA needs at least one value @1"},
        {"x = 1\nDATA : x = 2", "error: DATA needs at least one value @2"},
        {"IF x THEN DATA ELSE y = 1", "error: DATA needs at least one value @1"},
        {"DATA -\"s\"", "error: DATA: expected a number or text in quotes, found: string @1"},
        {"DATA x", "error: DATA: expected a number or text in quotes, found: X @1"},
        {"DATA 1,\nx = 1", "error: DATA: expected a number or text in quotes, found: end of line @1"},
        {"DATA --5", "error: DATA: expected a number or text in quotes, found: - @1"},
        {"DATA (1)", "error: DATA: expected a number or text in quotes, found: ( @1"},
        {"DATA 1 2", "error: Unexpected text: number @1"},
    });
    // The values of a module would join the single list that READ in the program uses, so a module
    // may not contain DATA.
    EXPECT_EQ(decl_parse_in_module("DATA 1"),
              "error: DATA cannot be used in a MODULE (READ in the program would mix them) @1");
}

TEST(ParserDecl, read_restore_swap_and_declare)
{
    // A string slice such as a$(1:2) parses as a target but is refused by SWAP, also after an
    // element index. SWAP followed by an equals sign is an assignment to a variable of that name.
    // DECLARE is skipped up to the end of its statement and leaves no node, so only what comes
    // after it is seen in the tree.
    decl_run({
        {"READ a", "[(READ A)]"},
        {"READ a, b$, c(1), p.x", "[(READ [A B$ C(1) (FIELD .X P)])]"},
        {"READ 5", "error: Expected a variable name, found: number @1"},
        {"READ a,", "error: Expected a variable name, found: end of line @1"},
        {"RESTORE", "[(RESTORE)]"},
        {"RESTORE 10", "error: Unexpected text: number @1"},
        {"SWAP a, b(1)", "[(SWAP A B(1))]"},
        {"SWAP p.x, q.y$", "[(SWAP (FIELD .X P) (FIELD .Y$ Q))]"},
        {"SWAP a$(1:2), b$", "error: SWAP works on variables, array elements and fields @1"},
        {"SWAP a$, b$(i)(1:2)", "error: SWAP works on variables, array elements and fields @1"},
        {"SWAP a b", "error: Expected ',', found: B @1"},
        {"SWAP a, 1", "error: Expected a variable name, found: number @1"},
        {"SWAP = 1", "[(ASSIGN SWAP 1)]"},
        {"DECLARE SUB foo(a, b)\nx = 1", "[(ASSIGN X 1)]"},
        {"DECLARE FUNCTION f$(x) AS STRING : y = 2", "[(ASSIGN Y 2)]"},
    });
}

TEST(ParserDecl, use_and_module_statements)
{
    // The built-in modules leave nothing in the tree. A file that begins with MODULE is a library,
    // so parsing it as the main program is an error that tells the user how to load it.
    decl_run({
        {"USE GUI", "[]"},
        {"USE GUI, GPIO\nx = 1", "[(ASSIGN X 1)]"},
        {"USE GUI, 5", "error: Expected a module name after USE: GUI, GAME, GPIO or \"file.bas\" @1"},
        {"USE 5", "error: Expected a module name after USE: GUI, GAME, GPIO or \"file.bas\" @1"},
        {"MODULE lib", "error: This file is a MODULE (library) - load it from a program with USE \"file.bas\" @1"},
    });
    // These rows name a file that the loader would try to open, so they run through the helper
    // that leaves the loader out. Only the order of file name, AS and ALL is checked.
    decl_run(
        {
            {"USE \"lib.bas\"", "[]"},
            {"USE \"lib.bas\" AS l", "[]"},
            {"USE \"lib.bas\" AS l ALL", "[]"},
            {"USE \"lib.bas\" ALL\nx = 1", "[(ASSIGN X 1)]"},
            {"USE \"lib.bas\" AS l ALL x", "error: Unexpected text: X @1"},
        },
        decl_parse_without_loading);
    EXPECT_EQ(decl_parse("x = 1\nMODULE lib"),
              "error: This file is a MODULE (library) - load it from a program with USE \"file.bas\" @2");
    // Apart from the message, the MODULE error sets this flag. It is read here right after the
    // parse, because the next helper call resets the state.
    EXPECT_EQ(g_parse_check_stop, 1);
    // With a module already being parsed, the same keyword gives a different error, since its one
    // MODULE line has been dealt with.
    EXPECT_EQ(decl_parse_in_module("MODULE other"), "error: Only one MODULE per file @1");
}

TEST(ParserDecl, public_and_share_inside_a_module)
{
    // SHARE with a size acts as a DIM of the qualified name, while SHARE with bare names or empty
    // parentheses leaves no node. DIM and FIELD put the module's name in front of their variables
    // as well. The type POINT stays bare here, as this module declares no type of that name.
    decl_run(
        {
            {"PUBLIC a, b(), c(,)", "[]"},
            {"PUBLIC 5", "error: Expected a name after PUBLIC @1"},
            {"PUBLIC a,", "error: Expected a name after PUBLIC @1"},
            {"SHARE x(10)", "[(DIM (DIMITEM .LIB.X (BOUND _ 10)))]"},
            {"SHARE a, b(), c(,)", "[]"},
            {"SHARE 5", "error: Expected a name after SHARE @1"},
            {"DIM a(3), p AS point", "[(DIM [(DIMITEM .LIB.A (BOUND _ 3)) (DIMITEM .LIB.P flag=1 _ POINT)])]"},
            {"FIELD #1, 10 AS a$", "[(FIELD# 1 (CHITEM .LIB.A$ 10))]"},
        },
        decl_parse_in_module);
    // The second PUBLIC adds to the list instead of replacing it.
    ASSERT_EQ(decl_parse_in_module("PUBLIC a, b()\nPUBLIC c"), "[]");
    std::string names;
    for (const char* name : g_decl_module->public_names.items)
        names += std::string(name) + " ";
    // The names are stored in capitals, in source order, without parentheses and without the LIB
    // prefix.
    EXPECT_EQ(names, "A B C ");
}

// Inside a module procedure a LOCAL name stays unqualified where it is used later.
TEST(ParserDecl, local_names_of_a_module_procedure_stay_unqualified)
{
    // The whole source is a procedure, so the program's own statement list is empty; the body has
    // to be fetched from the procedure.
    ASSERT_EQ(decl_parse_in_module("SUB s\n LOCAL x, v(2)\n x = 1\n v(1) = 2\n y = 3\nEND SUB"), "[]");
    // The procedure is registered under its qualified name, so an exact look-up needs the prefix.
    Procedure* proc = find_procedure_exact("LIB.S");
    ASSERT_NE(proc, nullptr);
    // x and v are declared by LOCAL and stay bare, as a variable and as an array. y is not, so it
    // belongs to the module and becomes LIB.Y.
    EXPECT_EQ(dump_statements(proc->body), "[(LOCAL [X V]) (ASSIGN X 1) (ASSIGN V(1) 2) (ASSIGN LIB.Y 3)]");
}

TEST(ParserDecl, open_statements)
{
    // The children are the channel, the file name and an optional record length, in this order
    // whatever the source order. FOR gives sub 10 to 13 for INPUT, OUTPUT, APPEND and RANDOM; the
    // NAME form gives 1 to 3 for INPUT, OUTPUT and OUTIN, with 3 when ACCESS is absent. flag is 1
    // for CREATE NEW and 2 for NEWOLD, and num=1 is RELATIVE. STREAM and RECTYPE are accepted but
    // leave no mark, so those rows equal the plain one.
    decl_run({
        {"OPEN \"a.txt\" FOR INPUT AS #1", "[(OPEN sub=10 1 \"a.txt\")]"},
        {"OPEN f$ FOR OUTPUT AS 2", "[(OPEN sub=11 2 F$)]"},
        {"OPEN f$ FOR APPEND AS #n + 1", "[(OPEN sub=12 (+ N 1) F$)]"},
        {"OPEN f$ FOR RANDOM AS #3 LEN = 64", "[(OPEN sub=13 3 F$ 64)]"},
        {"OPEN #1: NAME \"a.txt\"", "[(OPEN sub=3 1 \"a.txt\")]"},
        {"OPEN #1: NAME \"a.txt\", ACCESS INPUT", "[(OPEN sub=1 1 \"a.txt\")]"},
        {"OPEN #1: NAME \"a\", ACCESS OUTPUT", "[(OPEN sub=2 1 \"a\")]"},
        {"OPEN #1: NAME \"a\", ACCESS OUTIN", "[(OPEN sub=3 1 \"a\")]"},
        {"OPEN #1: NAME \"a\", CREATE NEW", "[(OPEN flag=1 sub=3 1 \"a\")]"},
        {"OPEN #1: NAME \"a\", CREATE OLD", "[(OPEN sub=3 1 \"a\")]"},
        {"OPEN #1: NAME \"a\", CREATE NEWOLD", "[(OPEN flag=2 sub=3 1 \"a\")]"},
        {"OPEN #1: NAME \"a\", ORGANIZATION SEQUENTIAL", "[(OPEN sub=3 1 \"a\")]"},
        {"OPEN #1: NAME \"a\", ORGANIZATION STREAM", "[(OPEN sub=3 1 \"a\")]"},
        {"OPEN #1: NAME \"a\", ORGANIZATION RELATIVE", "[(OPEN sub=3 num=1 1 \"a\")]"},
        {"OPEN #1: NAME \"a\", RECTYPE DISPLAY", "[(OPEN sub=3 1 \"a\")]"},
        {"OPEN #1: NAME \"a\", RECTYPE INTERNAL", "[(OPEN sub=3 1 \"a\")]"},
        {"OPEN #1: NAME \"a\", RECSIZE 80", "[(OPEN sub=3 1 \"a\" 80)]"},
        {"OPEN #1: NAME \"a\", RECSIZE VARIABLE 80", "[(OPEN sub=3 1 \"a\" 80)]"},
        {"OPEN #2: NAME f$, ACCESS OUTPUT, CREATE NEWOLD, ORGANIZATION RELATIVE, RECTYPE INTERNAL, "
         "RECSIZE VARIABLE 128",
         "[(OPEN flag=2 sub=2 num=1 2 F$ 128)]"},
        {"OPEN = 2", "[(ASSIGN OPEN 2)]"},
    });
}

TEST(ParserDecl, open_errors)
{
    // The first token decides the form: after # the parser wants a colon and NAME, otherwise a
    // file name and FOR. Each option checks its own words, so a wrong value names that option,
    // while an unknown option is reported by the word or the token kind found.
    decl_run({
        {"OPEN \"a\" FOR WRITE AS #1", "error: Expected INPUT, OUTPUT, APPEND or RANDOM after FOR @1"},
        {"OPEN \"a\" AS #1", "error: Expected FOR, found: AS @1"},
        {"OPEN \"a\" FOR INPUT #1", "error: Expected AS, found: # @1"},
        {"OPEN \"a\" FOR INPUT", "error: Expected AS, found: end of line @1"},
        {"OPEN #1 NAME \"a\"", "error: Expected ':', found: NAME @1"},
        {"OPEN #1: \"a\"", "error: Expected NAME, found: string @1"},
        {"OPEN #1: NAME \"a\", ACCESS WRITE", "error: Expected INPUT, OUTPUT or OUTIN after ACCESS @1"},
        {"OPEN #1: NAME \"a\", CREATE ALWAYS", "error: Expected NEW, OLD or NEWOLD after CREATE @1"},
        {"OPEN #1: NAME \"a\", ORGANIZATION INDEXED",
         "error: Expected SEQUENTIAL or RELATIVE after ORGANIZATION @1"},
        {"OPEN #1: NAME \"a\", RECTYPE BINARY", "error: Expected DISPLAY or INTERNAL after RECTYPE @1"},
        {"OPEN #1: NAME \"a\", COLOR", "error: Unknown OPEN option: COLOR @1"},
        {"x = 1\nOPEN #1: NAME \"a\", 5", "error: Unknown OPEN option: number @2"},
    });
}

TEST(ParserDecl, close_kill_and_name)
{
    // These words are not reserved: followed by an equals sign, or by parentheses and then an
    // equals sign, they are a variable or an array element. CLOSE without a channel has no
    // children, and the # before a channel number may be left out. NAME keeps the old name first
    // and the new name second.
    decl_run({
        {"CLOSE", "[(CLOSE)]"},
        {"CLOSE : x = 1", "[(CLOSE) (ASSIGN X 1)]"},
        {"CLOSE #1", "[(CLOSE 1)]"},
        {"CLOSE #1, 2, #n", "[(CLOSE [1 2 N])]"},
        {"CLOSE = 1", "[(ASSIGN CLOSE 1)]"},
        {"CLOSE(1) = 2", "[(ASSIGN CLOSE(1) 2)]"},
        {"KILL \"a.txt\"", "[(KILL \"a.txt\")]"},
        {"KILL f$ + \".bak\"", "[(KILL (+ F$ \".bak\"))]"},
        {"KILL = 1", "[(ASSIGN KILL 1)]"},
        {"KILL(2) = 3", "[(ASSIGN KILL(2) 3)]"},
        {"NAME \"a\" AS \"b\"", "[(NAME \"a\" \"b\")]"},
        {"NAME \"a\" \"b\"", "error: Expected AS, found: string @1"},
        {"NAME = 1", "[(ASSIGN NAME 1)]"},
        {"NAME(1) = 1", "[(ASSIGN NAME(1) 1)]"},
    });
}

TEST(ParserDecl, channel_write_and_read)
{
    // The second child is the record number, shown as "_" when values follow without one. Either a
    // comma or a colon may come after the channel and after the record. WRITE may have an empty
    // list, even after a trailing comma, but READ needs a variable to read into, also when a
    // record is given.
    decl_run({
        {"WRITE #1, a, b$", "[(WRITE# 1 _ [A B$])]"},
        {"WRITE #1: x + 1", "[(WRITE# 1 _ (+ X 1))]"},
        {"WRITE #1", "[(WRITE# 1)]"},
        {"WRITE #1,", "[(WRITE# 1)]"},
        {"WRITE #1, RECORD 5: x", "[(WRITE# 1 5 X)]"},
        {"WRITE #1, RECORD r, x, y", "[(WRITE# 1 R [X Y])]"},
        {"WRITE #1, RECORD 5", "[(WRITE# 1 5)]"},
        {"WRITE #1 x", "error: Expected ':' or ',' after the channel number @1"},
        {"READ #1: a, b$", "[(READ# 1 _ [A B$])]"},
        {"READ #1, a(2)", "[(READ# 1 _ A(2))]"},
        {"READ #1, RECORD r, x", "[(READ# 1 R X)]"},
        {"READ #1, RECORD r: p.x", "[(READ# 1 R (FIELD .X P))]"},
        {"READ #1", "error: READ # needs at least one variable @1"},
        {"READ #1:", "error: READ # needs at least one variable @1"},
        {"READ #1, RECORD 2", "error: READ # needs at least one variable @1"},
        {"READ #1 x", "error: Expected ':' or ',' after the channel number @1"},
        {"READ #1: 5", "error: Expected a variable name, found: number @1"},
    });
}

TEST(ParserDecl, channel_record_statements)
{
    // In FIELD the variable is the item's name and the width its child, so the source order is
    // turned round. SET uses flag 1 for BEGIN, 2 for END and 3 for RECORD, where only RECORD has a
    // second child. ASK numbers each item instead: 1 for FILESIZE, 2 for RECORD, 3 for POINTER.
    // Its targets may be array elements but not plain values, since the answer is stored there.
    // GET and PUT may omit the record number.
    decl_run({
        {"FIELD #1, 10 AS a$", "[(FIELD# 1 (CHITEM .A$ 10))]"},
        {"FIELD #1, 10 AS a$, n * 2 AS b$", "[(FIELD# 1 [(CHITEM .A$ 10) (CHITEM .B$ (* N 2))])]"},
        {"FIELD #1, 10 a$", "error: Expected AS, found: A$ @1"},
        {"FIELD #1, 10 AS 5", "error: Expected a variable name after AS @1"},
        {"FIELD #1, 10 AS THEN", "error: Expected a variable name after AS @1"},
        {"GET #1", "[(GET 1)]"},
        {"GET #1, 5", "[(GET 1 5)]"},
        {"PUT #2, r + 1", "[(PUT 2 (+ R 1))]"},
        {"PUT #2", "[(PUT 2)]"},
        {"ERASE #1", "[(ERASE 1)]"},
        {"SET #1: POINTER BEGIN", "[(SET flag=1 1)]"},
        {"SET #1: POINTER END", "[(SET flag=2 1)]"},
        {"SET #1: RECORD 7", "[(SET flag=3 1 7)]"},
        {"SET #1: SIZE 3", "error: Expected POINTER or RECORD after SET # @1"},
        {"SET #1: POINTER MIDDLE", "error: Expected BEGIN or END after POINTER @1"},
        {"ASK #1: FILESIZE n", "[(ASK 1 (CHITEM flag=1 N))]"},
        {"ASK #1: FILESIZE n, RECORD r, POINTER p(1)",
         "[(ASK 1 [(CHITEM flag=1 N) (CHITEM flag=2 R) (CHITEM flag=3 P(1))])]"},
        {"ASK #1: SIZE n", "error: Expected FILESIZE, RECORD or POINTER after ASK # @1"},
        {"ASK #1: FILESIZE n,", "error: Expected FILESIZE, RECORD or POINTER after ASK # @1"},
        {"ASK #1: FILESIZE 5", "error: Expected a variable name, found: number @1"},
    });
}

}  // namespace
