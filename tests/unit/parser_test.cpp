// Parser tests: source texts with the tree they parse into, or the error and line they
// stop at. Each case starts from a clean parser state.
#include <gtest/gtest.h>

#include "program_state.h"

#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/lexer.h"
#include "core/module.h"
#include "core/parser.h"
#include "core/run.h"
#include "core/symbols.h"
#include "core/value.h"
#include "tree_dump.h"

namespace {

void reset_parser_state()
{
    reset_program_state();
}

// The main program's statements as text, or "error: <message> @<line>".
std::string parse_source(const char* source)
{
    // The reset comes before the parse and not after it, so whatever the parse leaves in the
    // global state can still be inspected once this function returns; the procedure record test
    // relies on that.
    reset_parser_state();
    // Every step from tokenizing to dumping sits inside the try, so an ErrorUnwind from any of
    // them becomes comparable text. Other exception types are not caught here and reach the test
    // framework.
    try {
        tokenize(source);
        load_modules();
        qualify_module_names();
        // parse_program takes no argument; its starting point is set through this global, so the
        // rewind must come right before the call.
        g_token_pos = 0;
        return dump_statements(parse_program());
    } catch (const ErrorUnwind&) {
        // The caught object is not used: the message and line are read from globals, which must
        // happen before another reset. A case such as "x = )" yields "error: Expected an
        // expression, found: ) @1".
        return std::string("error: ") + g_error_text + " @" + std::to_string(g_cur_line);
    }
}

struct ParseCase {
    const char* source;
    // Either the full tree dump or the full error text with its line; the match is exact, so a
    // reworded message or a changed dump format breaks the case.
    const char* expected;
};

void run_cases(const std::vector<ParseCase>& cases)
{
    for (const ParseCase& c : cases) {
        // A failure inside the loop would otherwise point only at the shared comparison line; the
        // trace adds the source text that identifies the case.
        SCOPED_TRACE(c.source);
        // EXPECT rather than ASSERT lets the remaining cases run after a mismatch. The left side
        // is a std::string, so this compares contents, not pointers.
        EXPECT_EQ(parse_source(c.source), c.expected);
    }
}

// The nesting of the dump shows the grouping. Power groups to the left, so 2 ^ 3 ^ 2 is (2 ^ 3) ^
// 2 = 64, not 512, and it binds tighter than a leading minus, so -2 ^ 2 negates the 4. Unary plus
// leaves no node. Comparisons do not chain: after a < b the second < is left over and reported.
TEST(Parser, expression_precedence_and_associativity)
{
    run_cases({
        {"x = 1 + 2 * 3 ^ 2", "[(ASSIGN X (+ 1 (* 2 (^ 3 2))))]"},
        {"x = -2 ^ 2", "[(ASSIGN X (NEG (^ 2 2)))]"},
        {"x = 2 ^ -1", "[(ASSIGN X (^ 2 (NEG 1)))]"},
        {"x = 2 ^ +1", "[(ASSIGN X (^ 2 1))]"},
        {"x = 2 ^ 3 ^ 2", "[(ASSIGN X (^ (^ 2 3) 2))]"},
        {"x = 1 - 2 - 3", "[(ASSIGN X (- (- 1 2) 3))]"},
        {"x = ++-1", "[(ASSIGN X (NEG 1))]"},
        {"x = 7 \\ 2 MOD 3 / 4", "[(ASSIGN X (/ (MOD (\\ 7 2) 3) 4))]"},
        {"x = NOT a = b", "[(ASSIGN X (NOT (= A B)))]"},
        {"x = NOT NOT a", "[(ASSIGN X (NOT (NOT A)))]"},
        {"x = a OR b AND c", "[(ASSIGN X (OR A (AND B C)))]"},
        {"x = a + 1 <= b * 2", "[(ASSIGN X (<= (+ A 1) (* B 2)))]"},
        {"x = \"a\" & 1", "[(ASSIGN X (& \"a\" 1))]"},
        {"x = (1 + 2) * 3", "[(ASSIGN X (* (+ 1 2) 3))]"},
        {"x = #1", "[(ASSIGN X 1)]"},
        {"x = a < b < c", "error: Unexpected text: < @1"},
    });
}

// A bare PI becomes a call with empty parentheses, while an unknown plain name stays a variable. A
// colon inside the parentheses selects a substring, which needs a string operand: a$(2:3) parses,
// x(1:2) is refused. In a$(i)(2:3) the first pair is the index and the second the substring. END
// followed by #2 inside an expression is the ATEND test, not the end of the program.
TEST(Parser, names_calls_substrings_and_fields)
{
    run_cases({
        {"x = PI", "[(ASSIGN X PI())]"},
        {"x = LEN(a$)", "[(ASSIGN X LEN(A$))]"},
        {"x = f(1, 2 + 3)", "[(ASSIGN X F(1,(+ 2 3)))]"},
        {"x = f()", "[(ASSIGN X F())]"},
        {"x$ = a$(2:3)", "[(ASSIGN X$ (SUBSTR A$ 2 3))]"},
        {"x$ = a$(i)(2:3)", "[(ASSIGN X$ (SUBSTR A$(I) 2 3))]"},
        {"x$ = p.name$(1:1)", "[(ASSIGN X$ (SUBSTR (FIELD .NAME$ P) 1 1))]"},
        {"x = p.pos.x", "[(ASSIGN X (FIELD .X (FIELD .POS P)))]"},
        {"x = p.v(1, 2)", "[(ASSIGN X (FIELD .V flag=1 P [1 2]))]"},
        {"x = a(1).x", "[(ASSIGN X (FIELD .X A(1)))]"},
        {"x = x(1:2)", "error: Substring (from:to) applies only to strings @1"},
        {"x = MORE #1", "[(ASSIGN X (MORE 1))]"},
        {"x = END #2", "[(ASSIGN X (ATEND 2))]"},
        {"x = THEN", "error: Expected an expression, found: THEN @1"},
        {"x = )", "error: Expected an expression, found: ) @1"},
        {"IF x == 1 THEN y = 1",
         "error: Expected an expression, found: = (compare with one =, e.g. IF x = 1) @1"},
        {"x = (1 + 2", "error: Expected ')', found: end of line @1"},
    });
}

// Underscores in the dump hold the place of empty child slots. PRINT #1, a has its item in the
// first slot and the file number in the fourth, hence the two underscores between them. Separators
// are kept as SEMI and COMMA nodes among the items, and two items without one are an error. LPRINT
// shares the PRINT node and differs by its flag.
TEST(Parser, print_and_input_forms)
{
    run_cases({
        {"PRINT", "[(PRINT)]"},
        {"PRINT a; b, TAB(5); c", "[(PRINT [(EXPR A) SEMI (EXPR B) COMMA (TAB 5) SEMI (EXPR C)])]"},
        {"PRINT #1, a", "[(PRINT (EXPR A) _ _ 1)]"},
        {"PRINT a b", "error: Missing ';' or ',' between PRINT items @1"},
        {"LPRINT \"x\"", "[(PRINT flag=2 (EXPR \"x\"))]"},
        {"LPRINT END", "[(LPRINTEND)]"},
        {"LPRINT #1, x", "error: LPRINT goes to the printer - for a file use PRINT #n @1"},
        {"PRINTER \"file:a.pdf\"", "[(PRINTER \"file:a.pdf\")]"},
        {"INPUT a, b$", "[(INPUT _ [A B$])]"},
        {"INPUT PROMPT \"n? \": n", "[(INPUT \"n? \" N)]"},
        {"INPUT #2, a", "[(INPUT _ A _ 2)]"},
        {"LINE INPUT l$", "[(LINEINPUT _ L$)]"},
    });
}

TEST(Parser, block_statements)
{
    run_cases({
        {"IF x THEN PRINT 1 ELSE PRINT 2",
         "[(IF X (PRINT (EXPR 1)) (PRINT (EXPR 2)))]"},
        {"IF x THEN a = 1 : b = 2", "[(IF X [(ASSIGN A 1) (ASSIGN B 2)])]"},
        {"IF x THEN\n a = 1\nELSEIF y THEN\n a = 2\nELSE\n a = 3\nEND IF",
         "[(IF X (ASSIGN A 1) (IF Y (ASSIGN A 2) (ASSIGN A 3)))]"},
        {"IF x THEN : PRINT 1\nEND IF", "[(IF X (PRINT (EXPR 1)))]"},
        {"IF x THEN\nPRINT 1\nELSE IF y THEN\nEND IF",
         "error: Unexpected text: IF - write ELSEIF (one word) for another condition @3"},
        {"IF x THEN\nPRINT 1\n", "error: Missing END IF for the block started on this line @1"},
        {"IF x PRINT 1", "error: Expected THEN, found: PRINT @1"},
        {"SELECT CASE n\nCASE 1, 2 TO 3\n x = 1\nCASE IS >= 10\nCASE ELSE\n x = 0\nEND SELECT",
         "[(SELECT N [(CASE [(VALUE 1) (RANGE 2 3)] (ASSIGN X 1)) (CASE (IS sub=12 10)) "
         "(CASE flag=1 _ (ASSIGN X 0))])]"},
        {"SELECT CASE n\nCASE IS 3\nEND SELECT",
         "error: Expected a comparison operator after IS @2"},
        {"SELECT CASE n\nCASE 1\n", "error: Missing END SELECT @1"},
        {"SELECT CASE n\nx = 1\nEND SELECT", "error: Expected CASE, found: X @2"},
        {"DO WHILE x < 3\n x = x + 1\nLOOP", "[(DO flag=1 (< X 3) (ASSIGN X (+ X 1)))]"},
        {"DO\nLOOP UNTIL x", "[(DO sub=2 _ _ X)]"},
        {"DO\n x = 1\n", "error: Missing LOOP for this DO @1"},
        {"FOR i = 1 TO 10 STEP 2\n PRINT i\nNEXT i",
         "[(FOR .I 1 10 2 (PRINT (EXPR I)))]"},
        {"FOR i = 1 TO 3\nNEXT j", "error: NEXT J does not match FOR I @2"},
        {"FOR i$ = 1 TO 3\nNEXT", "error: FOR loop variable must be numeric @1"},
        {"x = 1\nFOR i = 1 TO 3\n x = 2\n", "error: Missing NEXT for this FOR @2"},
        {"TRY\n x = 1\nCATCH\n x = 2\nEND TRY", "[(TRY (ASSIGN X 1) (ASSIGN X 2))]"},
        {"EXIT WHILE", "error: Expected DO, FOR, SUB or FUNCTION after EXIT @1"},
    });
}

// Compound assignment is expanded while parsing, so a(i) *= 2 holds the target twice, index
// included. A(1, 2) with = after the closing parenthesis is an assignment, and MySub(1, 2) with
// nothing after it is a call. Arguments without parentheses are refused for a user procedure
// unless CALL with a name expression is used, as in CALL n$, 1, 2.
TEST(Parser, assignments_and_calls)
{
    run_cases({
        {"a, b = 0", "[(ASSIGN [A B] 0)]"},
        {"x += 1", "[(ASSIGN X (+ X 1))]"},
        {"s$ &= \"x\"", "[(ASSIGN S$ (& S$ \"x\"))]"},
        {"a(i) *= 2", "[(ASSIGN A(I) (* A(I) 2))]"},
        {"LET y = 2", "[(ASSIGN Y 2)]"},
        {"p.x = 3", "[(ASSIGN (FIELD .X P) 3)]"},
        {"a(1, 2) = 5", "[(ASSIGN A(1,2) 5)]"},
        {"MySub(1, 2)", "[(CALLSTMT .MYSUB [1 2])]"},
        {"MySub", "[(CALLSTMT .MYSUB)]"},
        {"CALL MySub(1)", "[(CALLSTMT .MYSUB 1)]"},
        {"CALL n$, 1, 2", "[(CALLSTMT flag=1 [1 2] N$)]"},
        {"MySub 1, 2", "error: Unknown statement: MYSUB @1"},
        {"LEN a$", "error: LEN is written with parentheses: LEN(...) @1"},
        {"GOTO 10", "error: GOTO is not supported - use loops and procedures @1"},
        {"RETURN", "error: RETURN can only be used in a SUB or FUNCTION (GOSUB is not supported) @1"},
        {"THEN", "error: Unknown statement: THEN @1"},
        {"x = 1 : 42", "error: Expected a statement, found: number @1"},
        {"STOP 3", "[(STOP 3)]"},
        {"ONSTOP \"cleanup\"", "[(ONSTOP \"cleanup\")]"},
        {"ERROR \"bad\", 42", "[(ERROR \"bad\" 42)]"},
        {"COLOR 1, 2", "[(COLOR [1 2])]"},
        {"LOCATE(3, 4)", "[(LOCATE [3 4])]"},
        {"LOCATE 3", "error: Wrong number of arguments for LOCATE @1"},
        {"EXEC \"dir\"", "[(EXEC \"dir\")]"},
    });
}

// The dump covers the main program only: procedures, DEF functions and the closing END add no
// statements to it. Several cases define a procedure named S, so without the reset between cases
// they would stop with "already defined". A default value may use an earlier parameter, as b = a *
// 2 does.
TEST(Parser, procedures_and_the_program_frame)
{
    run_cases({
        {"PRINT 1\nEND\nSUB s(a, b = a * 2)\n PRINT b\nEND SUB", "[(PRINT (EXPR 1))]"},
        {"PRINT 1\nEND\nPRINT 2", "error: Only external procedures (SUB, FUNCTION) may follow END @3"},
        {"END 3", "error: END may only appear at the end of the main program; use STOP to stop @1"},
        {"SUB s\n SUB t\n END SUB\nEND SUB", "error: Procedures cannot be nested @2"},
        {"SUB s(a, a)\nEND SUB", "error: Duplicate parameter A @1"},
        {"SUB s(a = 1, b)\nEND SUB",
         "error: Parameter B needs a default value too (parameters with defaults go at the end) @1"},
        {"SUB s(a() = 1)\nEND SUB",
         "error: Only a number or string parameter can have a default value: A @1"},
        {"SUB s\nEND SUB\nSUB s\nEND SUB", "error: Procedure S is already defined @3"},
        {"SUB len\nEND SUB", "error: LEN is the name of a built-in function @1"},
        {"SUB s\n x = 1\n", "error: Missing END SUB for the block started on this line @1"},
        {"EXTERNAL SUB s\nEND SUB", "error: EXTERNAL procedures go after the END of the main program @1"},
        {"DEF f(x) = x * 2\ny = f(3)", "[(ASSIGN Y F(3))]"},
    });
}

// Looks at what the main program's dump leaves out. The lookup uses the upper-case name including
// its $ and works on the state left by the parse just above, so no other parse may come between
// them.
TEST(Parser, procedure_records_hold_their_parts)
{
    ASSERT_EQ(parse_source("x = 1\nEND\nEXTERNAL FUNCTION f$(n, p AS point, a())\n RETURN \"\"\nEND FUNCTION"),
              "[(ASSIGN X 1)]");
    Procedure* proc = find_procedure_exact("F$");
    // Fatal on purpose, since the checks below dereference the pointer.
    ASSERT_NE(proc, nullptr);
    EXPECT_TRUE(proc->is_function);
    EXPECT_TRUE(proc->is_external);
    EXPECT_EQ(proc->line, 3);
    // The type name fills the second slot of P, and the empty parentheses after a show up as
    // flag=1.
    EXPECT_EQ(dump_statements(proc->params),
              "[(PARAM .N) (PARAM .P _ POINT) (PARAM .A flag=1)]");
    EXPECT_EQ(dump_statements(proc->body), "[(RETURN \"\")]");
}

// Calls the steps directly because parse_source returns only text and the nodes themselves are
// needed here. An ErrorUnwind is therefore not turned into text in this test.
TEST(Parser, line_numbers_and_continuations_reach_the_nodes)
{
    reset_parser_state();
    tokenize("10 x = 1 + _\n  2\n20 PRINT x\n");
    g_token_pos = 0;
    Node* program = parse_program();
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(dump_statements(program), "[(ASSIGN X (+ 1 2)) (PRINT (EXPR X))]");
    EXPECT_EQ(program->line, 1);
    EXPECT_EQ(program->next->line, 3);
}

}  // namespace
