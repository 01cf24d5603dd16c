// Core built-ins on evaluated arguments: mathematics, angles, rounding, bit operations,
// HEX$/BIN$, number text and the string functions with UTF-8 text. Each case is one
// expression run as "x = ..." or "x$ = ..." through the parser and the executor, then
// compared as text with the variable it set or the error it raised.
#include <gtest/gtest.h>

#include "program_state.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/builtin_dispatch.h"
#include "core/builtins.h"
#include "core/errors.h"
#include "core/exec.h"
#include "core/lexer.h"
#include "core/module.h"
#include "core/parser.h"
#include "core/run.h"
#include "core/symbols.h"
#include "core/text.h"
#include "core/value.h"

namespace {

// Tables of expressions go through run_cases, which has evaluate and run_and_read build and run a
// separate one-line program for each row. The direct tests skip the parser and the executor and
// hand ready-made values to text_builtin or math_builtin. Both routes end in value_as_text, and an
// ErrorUnwind becomes "error: " plus g_error_text, so results and failures compare as plain
// strings. The interpreter keeps its state in globals, so each program run starts with this reset,
// before anything is tokenized.
void reset_parser_state()
{
    reset_program_state();
}

// A number as the language prints it; a string in double quotes.
std::string value_as_text(const Value* v)
{
    // The quotes keep the string "3" apart from the number 3 once both are text.
    if (v->kind == VAL_STRING)
        return std::string("\"") + value_text(v) + "\"";
    // Numbers are compared in their printed form of up to 15 significant digits, so rounding noise
    // in the last bits of a double does not fail a case.
    char text[NUMBER_TEXT_SIZE];
    number_to_text(v->number, text);
    return text;
}

// Runs a whole program and gives the variable's value as text, or "error: <message>".
// The variable is named as the symbol table keeps it, in capitals.
// degrees = 1 forces OPTION ANGLE DEGREES after the parse; -1 keeps what the program says.
std::string run_and_read(const std::string& source, const char* variable, int degrees)
{
    // Without the reset, a variable or an angle mode from the run before could decide this result.
    reset_parser_state();
    try {
        // The order matters: the text becomes tokens, modules are loaded and their names
        // qualified, and only then does parsing start from token 0. All of it sits inside the try,
        // so an error in any stage is reported in the same way as one raised during execution.
        tokenize(source.c_str());
        load_modules();
        qualify_module_names();
        g_token_pos = 0;
        Node* program = parse_program();
        // Set between parse and execution, so it overrides whatever mode is in force by then and
        // applies to the whole run.
        if (degrees >= 0)
            g_angle_degrees = degrees;
        g_scope = &g_main_scope;
        exec_block(program);
    } catch (const ErrorUnwind&) {
        // Only the message is kept; a program that stops with an error never gets as far as
        // reading the variable.
        return std::string("error: ") + g_error_text;
    }
    Variable* var = var_table_find(&g_main_table, variable);
    if (!var)
        return std::string("no variable ") + variable;
    // A variable that refers to another value is read through the reference, not from its own
    // slot.
    return value_as_text(var->ref ? var->ref : &var->value);
}

// A quoted expected result asks for a string variable.
std::string evaluate(const std::string& expression, const std::string& expected, int degrees)
{
    // An expected "error: ..." has no leading quote, so even string functions are then assigned to
    // the numeric X, as in X = CHR$(0). Such a case passes only if the function raises its own
    // error before the assignment can object to the type.
    const char* variable = !expected.empty() && expected[0] == '"' ? "X$" : "X";
    return run_and_read(std::string(variable) + " = " + expression + "\n", variable, degrees);
}

struct ExprCase {
    // Pasted unchanged to the right of "=", so it has to be a complete expression on one line.
    const char* expression;
    const char* expected;  // a number's text, a "quoted" string or "error: <message>"
};

// Radians are forced unless the caller passes 1. EXPECT_EQ lets the remaining rows run after a
// mismatch, and the trace names the row that failed.
void run_cases(const std::vector<ExprCase>& cases, int degrees = 0)
{
    for (const ExprCase& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(evaluate(c.expression, c.expected, degrees), c.expected);
    }
}

// ---- The handlers called directly ---------------------------------------------------

struct DirectCase {
    const char* name;
    // The values belong to the case; the loop that runs the cases releases them after the call.
    std::vector<Value> args;
    const char* expected;
};

// The result holds string data, so whoever receives it has to pass it to value_release when done.
Value text_arg(const char* text)
{
    Value v{};
    make_string_value(&v, text);
    return v;
}

// Only the kind is set and everything else stays zero. That is enough for arguments that a handler
// must refuse by kind, but not for code that would look inside the structure.
Value struct_arg()
{
    Value v{};
    v.kind = VAL_STRUCT;
    return v;
}

// Looks the name up, picks the handler and turns the outcome into text. There is no parser here to
// check the number or kind of arguments, so the handler sees exactly what the case lists.
std::string call_directly(const char* name, std::vector<Value>& args)
{
    int id = builtin_find(name);
    // Ids 39 to 56 and 84 go to text_builtin and all others to math_builtin. The numbers have to
    // agree with the built-in table, so renumbering it means changing this line too.
    bool is_text = (id >= 39 && id <= 56) || id == 84;
    Value result{};
    try {
        (is_text ? text_builtin : math_builtin)(&result, id, args.data(),
                                                 static_cast<int>(args.size()), name);
    } catch (const ErrorUnwind&) {
        return std::string("error: ") + g_error_text;
    }
    // The text is copied out first, because releasing the result gives up the string it was made
    // from.
    std::string text = value_as_text(&result);
    value_release(&result);
    return text;
}

// Covers argument kinds that are awkward to produce from an expression, such as a structure where
// STRING$ takes a number or a string. The message has to name the position of the wrong argument,
// counted from 1.
TEST(BuiltinCoreDirect, handlers_read_arguments_by_kind_and_position)
{
    std::vector<DirectCase> cases = {
        {"ABS", {number_value(-2)}, "2"},
        {"MAX", {number_value(1), text_arg("a")}, "error: MAX: argument 2 must be a number"},
        {"MID$", {text_arg("abcdef"), number_value(2), number_value(3)}, "\"bcd\""},
        {"INSTR", {number_value(2), text_arg("abab"), text_arg("a")}, "3"},
        {"STRING$", {number_value(2), struct_arg()}, "error: STRING$: argument 2 must be a number"},
        {"STRING$", {number_value(2), text_arg("xy")}, "\"xx\""},
        {"HEX$", {number_value(10)}, "\"A\""},
        {"REPLACE$", {text_arg("a"), struct_arg(), text_arg("b")},
         "error: REPLACE$: argument 2 must be a string"},
        {"ISNUM", {struct_arg()}, "error: ISNUM: argument 1 must be a string"},
    };
    // Taken by reference and not const, since the handlers get a pointer to modifiable arguments
    // and the values are released in place afterwards.
    for (DirectCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call_directly(c.name, c.args), c.expected);
        for (Value& v : c.args)
            value_release(&v);
    }
}

// Callers must be ready for a string value whose text pointer is null: LEFT$("abc", 0) has the
// string kind but no buffer.
TEST(BuiltinCoreDirect, empty_string_results_are_stored_as_null)
{
    std::vector<Value> args = {text_arg("abc"), number_value(0)};
    Value result{};
    text_builtin(&result, builtin_find("LEFT$"), args.data(), 2, "LEFT$");
    EXPECT_EQ(result.kind, VAL_STRING);
    EXPECT_EQ(result.text, nullptr);
    value_release(&args[0]);

    // Gives the handler a valid pointer although the argument count is 0. The result is reused
    // without a release, as the empty string before it held no buffer.
    Value none{};
    math_builtin(&result, builtin_find("FALSE"), &none, 0, "FALSE");
    EXPECT_EQ(result.kind, VAL_NUMBER);
    EXPECT_EQ(result.number, 0);
}

// ---- Mathematics --------------------------------------------------------------------

TEST(BuiltinCore, whole_parts_signs_and_roots)
{
    // The negative rows tell the functions apart: INT goes down, so -1.5 gives -2, while IP drops
    // the fraction, so -1.7 gives -1, and FP keeps the sign, so -1.75 gives -0.75. SQR(2) shows 14
    // digits because the fifteenth is a zero and is not printed.
    run_cases({
        {"ABS(-3)", "3"},
        {"ABS(2.5)", "2.5"},
        {"CEIL(1.2)", "2"},
        {"CEIL(-1.2)", "-1"},
        {"INT(-1.5)", "-2"},
        {"INT(1.9)", "1"},
        {"IP(-1.7)", "-1"},
        {"IP(1.7)", "1"},
        {"FP(-1.75)", "-0.75"},
        {"FP(2.25)", "0.25"},
        {"SGN(-4)", "-1"},
        {"SGN(0)", "0"},
        {"SGN(0.001)", "1"},
        {"SQR(16)", "4"},
        {"SQR(2)", "1.4142135623731"},
        {"SQR(-1)", "error: SQR of a negative number"},
        {"SQR(\"4\")", "error: SQR: argument 1 must be a number"},
        {"ABS(\"a\")", "error: ABS: argument 1 must be a number"},
    });
}

TEST(BuiltinCore, exponentials_and_logarithms)
{
    // A result too large for a double has to raise an error instead of giving infinity: EXP(1000)
    // would be about 2E+434. COSH(-1000) fails just as COSH(1000) would, because the function is
    // even, while TANH(100) is simply 1 after rounding.
    run_cases({
        {"EXP(0)", "1"},
        {"EXP(1)", "2.71828182845905"},
        {"EXP(1000)", "error: Overflow or invalid numeric operation"},
        {"LOG(1)", "0"},
        {"LOG(EXP(2))", "2"},
        {"LOG(0)", "error: LOG: argument must be positive"},
        {"LOG(-1)", "error: LOG: argument must be positive"},
        {"LOG10(1000)", "3"},
        {"LOG10(0)", "error: LOG10: argument must be positive"},
        {"LOG2(8)", "3"},
        {"LOG2(0.5)", "-1"},
        {"LOG2(-2)", "error: LOG2: argument must be positive"},
        {"SINH(0)", "0"},
        {"SINH(1000)", "error: Overflow or invalid numeric operation"},
        {"COSH(0)", "1"},
        {"COSH(-1000)", "error: Overflow or invalid numeric operation"},
        {"TANH(100)", "1"},
        {"TANH(0)", "0"},
    });
}

TEST(BuiltinCore, trigonometry_in_radians)
{
    // PI / 4 is not exact in a double, so rows such as TAN(PI / 4) rely on the rounded number text
    // to come out as 1. ANGLE takes x before y: ANGLE(0, -1) points straight down and gives -PI /
    // 2. The origin has no direction and is an error.
    run_cases({
        {"SIN(0)", "0"},
        {"SIN(PI / 2)", "1"},
        {"COS(0)", "1"},
        {"COS(PI)", "-1"},
        {"TAN(0)", "0"},
        {"TAN(PI / 4)", "1"},
        {"COT(PI / 4)", "1"},
        {"COT(0)", "error: COT: division by zero"},
        {"CSC(PI / 2)", "1"},
        {"CSC(0)", "error: CSC: division by zero"},
        {"SEC(0)", "1"},
        {"SEC(PI)", "-1"},
        {"ATN(1)", "0.785398163397448"},
        {"ASIN(1)", "1.5707963267949"},
        {"ASIN(-1.01)", "error: ASIN: argument out of range -1..1"},
        {"ACOS(1)", "0"},
        {"ACOS(-1)", "3.14159265358979"},
        {"ACOS(2)", "error: ACOS: argument out of range -1..1"},
        {"ANGLE(1, 1)", "0.785398163397448"},
        {"ANGLE(-1, 0)", "3.14159265358979"},
        {"ANGLE(0, -1)", "-1.5707963267949"},
        {"ANGLE(0, 0)", "error: ANGLE(0, 0) is undefined"},
        {"ANGLE(1, \"y\")", "error: ANGLE: argument 2 must be a number"},
        {"DEG(PI)", "180"},
        {"RAD(180)", "3.14159265358979"},
    });
}

TEST(BuiltinCore, trigonometry_in_degrees)
{
    // The mode changes what SIN and its relatives take and what ATN, ASIN, ACOS and ANGLE return.
    // DEG and RAD convert explicitly, so their rows are the same as in the radian test.
    run_cases(
        {
            {"SIN(90)", "1"},
            {"SIN(30)", "0.5"},
            {"COS(180)", "-1"},
            {"TAN(45)", "1"},
            {"COT(45)", "1"},
            {"COT(0)", "error: COT: division by zero"},
            {"CSC(90)", "1"},
            {"CSC(0)", "error: CSC: division by zero"},
            {"SEC(0)", "1"},
            {"ATN(1)", "45"},
            {"ASIN(1)", "90"},
            {"ACOS(0)", "90"},
            {"ANGLE(0, 1)", "90"},
            {"ANGLE(-1, 0)", "180"},
            {"DEG(PI)", "180"},
            {"RAD(180)", "3.14159265358979"},
        },
        1);
}

TEST(BuiltinCore, option_angle_degrees_in_the_program_holds_for_the_run)
{
    // Passing -1 leaves the mode to the program text. In degrees the sum is 1 + 45 = 46; in the
    // second program the later OPTION wins, and four times PI / 4 gives PI.
    EXPECT_EQ(run_and_read("OPTION ANGLE DEGREES\nx = SIN(90) + ATN(1)\n", "X", -1), "46");
    EXPECT_EQ(run_and_read("OPTION ANGLE DEGREES\nOPTION ANGLE RADIANS\nx = ATN(1) * 4\n", "X", -1),
              "3.14159265358979");
}

TEST(BuiltinCore, constants_eps_and_extremes)
{
    // EPS(1) is the gap from 1 to the next double, 2^-52, and the sign of the argument makes no
    // difference. EPS(0) is the smallest positive double. MAX and MIN are also tried with two
    // negative numbers, where a comparison that started from 0 would give a wrong answer.
    run_cases({
        {"PI", "3.14159265358979"},
        {"MAXNUM", "1.79769313486232E+308"},
        {"TRUE", "1"},
        {"FALSE", "0"},
        {"EPS(1)", "2.22044604925031E-16"},
        {"EPS(-1)", "2.22044604925031E-16"},
        {"EPS(0)", "4.94065645841247E-324"},
        {"EPS(MAXNUM)", "2.2250738585072E-308"},
        {"MAX(3, 7)", "7"},
        {"MAX(-1, -2)", "-1"},
        {"MIN(3, 7)", "3"},
        {"MIN(-1, -2)", "-2"},
        {"MAX(\"a\", 1)", "error: MAX: argument 1 must be a number"},
        {"MIN(1, \"b\")", "error: MIN: argument 2 must be a number"},
    });
}

TEST(BuiltinCore, mod_and_remainder)
{
    // MOD takes the sign of the divisor and REMAINDER that of the dividend. For -7 and 2, MOD uses
    // the quotient -4, and -7 + 8 = 1; REMAINDER uses -3, and -7 + 6 = -1. With MAXNUM and 1E-300
    // the quotient itself, about 1.8E+608, does not fit in a double, so the call is an error.
    run_cases({
        {"MOD(-7, 2)", "1"},
        {"REMAINDER(-7, 2)", "-1"},
        {"MOD(7, -2)", "-1"},
        {"REMAINDER(7, -2)", "1"},
        {"MOD(5.5, 2)", "1.5"},
        {"REMAINDER(7, 3)", "1"},
        {"MOD(5, 0)", "error: MOD: division by zero"},
        {"REMAINDER(5, 0)", "error: REMAINDER: division by zero"},
        {"MOD(MAXNUM, 1E-300)", "error: Overflow or invalid numeric operation"},
        {"MOD(\"5\", 2)", "error: MOD: argument 1 must be a number"},
    });
}

TEST(BuiltinCore, round_and_truncate)
{
    // Halves go up and not away from zero: 2.5 gives 3 but -2.5 gives -2. Negative digits work to
    // the left of the point, so 1250 with -2 becomes 12.5 hundreds, then 13, then 1300. The digit
    // count is itself rounded to a whole number: 1.4 counts as 1, and 0.6 also counts as 1, which
    // is why TRUNCATE(1.99, 0.6) gives 1.9. TRUNCATE cuts towards zero.
    run_cases({
        {"ROUND(2.345, 2)", "2.35"},
        {"ROUND(2.5)", "3"},
        {"ROUND(-2.5)", "-2"},
        {"ROUND(2.4)", "2"},
        {"ROUND(1234, -2)", "1200"},
        {"ROUND(1250, -2)", "1300"},
        {"ROUND(1.25, 1.4)", "1.3"},
        {"ROUND(1, 400)", "error: Overflow or invalid numeric operation"},
        {"ROUND(1, \"2\")", "error: ROUND: argument 2 must be a number"},
        {"TRUNCATE(-2.78, 1)", "-2.7"},
        {"TRUNCATE(2.78, 0)", "2"},
        {"TRUNCATE(1299, -2)", "1200"},
        {"TRUNCATE(1.99, 0.6)", "1.9"},
        {"TRUNCATE(\"1\", 1)", "error: TRUNCATE: argument 1 must be a number"},
    });
}

// Multiplying by 32768, a power of two, is exact, so every sample has to come out as a whole
// number from 0 to 32767. The upper bound also shows that RND stays below 1.
TEST(BuiltinCore, rnd_gives_steps_of_one_in_32768)
{
    for (int i = 0; i < 2000; i++) {
        std::string text = run_and_read("x = RND * 32768\n", "X", 0);
        char* end = nullptr;
        double k = strtod(text.c_str(), &end);
        // Catches an "error: ..." text, where strtod stops at the first letter and would otherwise
        // leave a plausible 0.
        ASSERT_EQ(*end, '\0') << text;
        ASSERT_GE(k, 0);
        ASSERT_LE(k, 32767);
        ASSERT_EQ(k, static_cast<double>(static_cast<int>(k))) << text;
    }
}

TEST(BuiltinCore, hitrect_tells_overlap_of_two_rectangles)
{
    // Each rectangle is x, y, width, height. Edges that only touch do not overlap: the first
    // rectangle spans 0 to 10, so one that starts at x = 10 gives 0. One rectangle wholly inside
    // the other does count. With two wrong arguments, the leftmost is reported.
    run_cases({
        {"HITRECT(0, 0, 10, 10, 5, 5, 10, 10)", "1"},
        {"HITRECT(5, 5, 10, 10, 0, 0, 10, 10)", "1"},
        {"HITRECT(0, 0, 10, 10, 2, 2, 1, 1)", "1"},
        {"HITRECT(0, 0, 10, 10, 10, 0, 5, 5)", "0"},
        {"HITRECT(0, 0, 10, 10, 0, 10, 5, 5)", "0"},
        {"HITRECT(0, 0, 10, 10, -5, 0, 5, 5)", "0"},
        {"HITRECT(0, 0, 10, 10, 20, 20, 5, 5)", "0"},
        {"HITRECT(0, 0, 1, 1, 0, 0, 1, \"a\")", "error: HITRECT: argument 8 must be a number"},
        {"HITRECT(0, \"a\", 1, \"b\", 0, 0, 1, 1)", "error: HITRECT: argument 2 must be a number"},
    });
}

// ---- Bit operations, HEX$ and BIN$ ---------------------------------------------------

TEST(BuiltinCore, bit_operations_on_whole_numbers_up_to_2_pow_53)
{
    // 2 ^ 53 has 16 digits, more than the number text shows, so the large results are compared by
    // subtracting the expected value and looking for 0. The limit on SHL has to hold before bits
    // are lost: 2 ^ 53 shifted by 53 would leave 0 in a 64-bit integer, which looks small enough.
    // Arguments are checked one at a time from the left, so BAND(1.5, "a") complains about 1.5 and
    // never reaches the string.
    run_cases({
        {"BAND(12, 10)", "8"},
        {"BOR(12, 10)", "14"},
        {"BXOR(12, 10)", "6"},
        {"BAND(2 ^ 53, 2 ^ 53) - 2 ^ 53", "0"},
        {"BOR(2 ^ 52, 1) - 2 ^ 52", "1"},
        {"SHL(1, 53) - 2 ^ 53", "0"},
        {"SHL(3, 0)", "3"},
        {"SHL(2 ^ 53, 0) - 2 ^ 53", "0"},
        {"SHL(5, 50) - 5 * 2 ^ 50", "0"},
        {"SHL(2, 53)", "error: SHL: result is larger than 2^53"},
        {"SHL(2 ^ 52 + 1, 1)", "error: SHL: result is larger than 2^53"},
        {"SHL(2 ^ 53, 53)", "error: SHL: result is larger than 2^53"},
        {"SHR(256, 4)", "16"},
        {"SHR(2 ^ 53, 53)", "1"},
        {"SHR(5, 3)", "0"},
        {"SHL(1, 54)", "error: SHL: shift count must be 0-53"},
        {"SHR(1, 54)", "error: SHR: shift count must be 0-53"},
        {"SHR(1, -1)", "error: SHR needs whole numbers from 0 to 2^53"},
        {"BAND(1.5, 1)", "error: BAND needs whole numbers from 0 to 2^53"},
        {"BOR(-1, 1)", "error: BOR needs whole numbers from 0 to 2^53"},
        {"BXOR(1, 2 ^ 54)", "error: BXOR needs whole numbers from 0 to 2^53"},
        {"BAND(\"a\", 1.5)", "error: BAND: argument 1 must be a number"},
        {"BAND(1.5, \"a\")", "error: BAND needs whole numbers from 0 to 2^53"},
        {"BAND(1, \"a\")", "error: BAND: argument 2 must be a number"},
        {"SHL(1.5, 99)", "error: SHL needs whole numbers from 0 to 2^53"},
    });
}

TEST(BuiltinCore, hex_and_bin_pad_to_the_width_but_never_cut)
{
    // The width is a minimum, so 255 with width 1 still gives FF, and 0 with width 0 still gives
    // one digit. A fractional width is rounded: 3.6 becomes 4 and gives 00FF. Widths outside 0 to
    // 64 are errors.
    run_cases({
        {"HEX$(255)", "\"FF\""},
        {"HEX$(255, 4)", "\"00FF\""},
        {"HEX$(255, 1)", "\"FF\""},
        {"HEX$(255, 3.6)", "\"00FF\""},
        {"HEX$(0)", "\"0\""},
        {"HEX$(0, 0)", "\"0\""},
        {"HEX$(48879)", "\"BEEF\""},
        {"HEX$(2 ^ 53)", "\"20000000000000\""},
        {"HEX$(1, 64)", "\"0000000000000000000000000000000000000000000000000000000000000001\""},
        {"BIN$(5)", "\"101\""},
        {"BIN$(5, 8)", "\"00000101\""},
        {"BIN$(0)", "\"0\""},
        {"BIN$(2 ^ 53)", "\"100000000000000000000000000000000000000000000000000000\""},
        {"HEX$(1, 65)", "error: HEX$: number of digits must be 0-64"},
        {"BIN$(1, -1)", "error: BIN$: number of digits must be 0-64"},
        {"HEX$(-1)", "error: HEX$ needs whole numbers from 0 to 2^53"},
        {"HEX$(1.5)", "error: HEX$ needs whole numbers from 0 to 2^53"},
        {"BIN$(2 ^ 54)", "error: BIN$ needs whole numbers from 0 to 2^53"},
        {"HEX$(\"FF\")", "error: HEX$: argument 1 must be a number"},
        {"HEX$(1, \"2\")", "error: HEX$: argument 2 must be a number"},
    });
}

// ---- Number text -----------------------------------------------------------------------

TEST(BuiltinCore, str_val_and_isnum)
{
    // Whole numbers print in full up to 15 digits, and 1E15 is the first to switch to an exponent.
    // VAL and ISNUM differ on empty text: VAL("") is 0 without an error, while ISNUM("") answers
    // 0, meaning not a number. VAL skips tabs as well as spaces, and its error quotes the rejected
    // text.
    run_cases({
        {"STR$(1E15)", "\"1E+15\""},
        {"STR$(999999999999999)", "\"999999999999999\""},
        {"STR$(0.1 + 0.2)", "\"0.3\""},
        {"STR$(2 ^ 60)", "\"1.15292150460685E+18\""},
        {"STR$(-2.5)", "\"-2.5\""},
        {"STR$(0)", "\"0\""},
        {"STR$(1 / 3)", "\"0.333333333333333\""},
        {"STR$(\"1\")", "error: STR$: argument 1 must be a number"},
        {"VAL(\"&H10\")", "16"},
        {"VAL(\"&B101\")", "5"},
        {"VAL(\" 12.5 \")", "12.5"},
        {"VAL(\"1e3\")", "1000"},
        {"VAL(\"-3\")", "-3"},
        {"VAL(\"\")", "0"},
        {"VAL(\"  \" + CHR$(9))", "0"},
        {"VAL(\"1,5\")", "error: VAL: \"1,5\" is not a number"},
        {"VAL(\"12abc\")", "error: VAL: \"12abc\" is not a number"},
        {"VAL(5)", "error: VAL: argument 1 must be a string"},
        {"ISNUM(\"1e3\")", "1"},
        {"ISNUM(\" 12 \")", "1"},
        {"ISNUM(\"&HFF\")", "1"},
        {"ISNUM(\"\")", "0"},
        {"ISNUM(\"abc\")", "0"},
        {"ISNUM(\"1,5\")", "0"},
        {"ISNUM(5)", "error: ISNUM: argument 1 must be a string"},
    });
}

// ---- Strings --------------------------------------------------------------------------

TEST(BuiltinCore, len_left_right_and_mid_count_utf8_characters)
{
    // A stray byte that is not valid UTF-8 counts as one character, so \xC3 followed by x has
    // length 2. Positions and counts are rounded, so LEFT$("abc", 1.5) takes 2 characters. A start
    // below 1 is moved to 1 without shortening the length: MID$("abc", 0, 2) gives "ab" and not
    // "a". Counts of zero or less give an empty string, not an error.
    run_cases({
        {"LEN(\"zażółć\")", "6"},
        {"LEN(\"\")", "0"},
        {"LEN(\"\xC3x\")", "2"},
        {"LEN(SPACE$(10000000))", "10000000"},
        {"LEN(5)", "error: LEN: argument 1 must be a string"},
        {"LEFT$(\"zażółć\", 3)", "\"zaż\""},
        {"LEFT$(\"abc\", 10)", "\"abc\""},
        {"LEFT$(\"abc\", -1)", "\"\""},
        {"LEFT$(\"abc\", 1.5)", "\"ab\""},
        {"LEFT$(5, 1)", "error: LEFT$: argument 1 must be a string"},
        {"RIGHT$(\"zażółć\", 2)", "\"łć\""},
        {"RIGHT$(\"abc\", 10)", "\"abc\""},
        {"RIGHT$(\"abc\", 0)", "\"\""},
        {"RIGHT$(\"abc\", -2)", "\"\""},
        {"RIGHT$(\"a\", \"b\")", "error: RIGHT$: argument 2 must be a number"},
        {"MID$(\"zażółć\", 3, 2)", "\"żó\""},
        {"MID$(\"zażółć\", 3)", "\"żółć\""},
        {"MID$(\"abc\", 0, 2)", "\"ab\""},
        {"MID$(\"abc\", -3)", "\"abc\""},
        {"MID$(\"abc\", 3)", "\"c\""},
        {"MID$(\"abc\", 4)", "\"\""},
        {"MID$(\"abc\", 2, 0)", "\"\""},
        {"MID$(\"abc\", 2, -1)", "\"\""},
        {"MID$(\"abc\", 2, 10)", "\"bc\""},
        {"MID$(\"abc\", 1.5, 1)", "\"b\""},
        {"MID$(\"abc\", 1, 1.5)", "\"ab\""},
        {"MID$(\"\", 1)", "\"\""},
        {"MID$(\"abc\", \"x\")", "error: MID$: argument 2 must be a number"},
        {"MID$(\"abc\", 1, \"x\")", "error: MID$: argument 3 must be a number"},
    });
}

TEST(BuiltinCore, instr_finds_bytes_and_answers_in_characters)
{
    // In "zażółć" the match for "ół" starts at byte 5, because ż takes two bytes, but the answer
    // is character 4. An empty search text is found at the start position as long as that is at
    // most one past the end: 4 works for "abc", 5 gives 0. A start below 1 counts as 1, and 2.6 is
    // rounded to 3. Only the three-argument form takes a start, so its first argument must be a
    // number.
    run_cases({
        {"INSTR(\"abcabc\", \"c\")", "3"},
        {"INSTR(4, \"abcabc\", \"c\")", "6"},
        {"INSTR(2.6, \"abcabc\", \"a\")", "4"},
        {"INSTR(8, \"abc\", \"\")", "0"},
        {"INSTR(4, \"abc\", \"\")", "4"},
        {"INSTR(5, \"abc\", \"\")", "0"},
        {"INSTR(\"abc\", \"\")", "1"},
        {"INSTR(\"abc\", \"x\")", "0"},
        {"INSTR(0, \"abc\", \"a\")", "1"},
        {"INSTR(-5, \"abc\", \"b\")", "2"},
        {"INSTR(\"zażółć\", \"ół\")", "4"},
        {"INSTR(3, \"zażółć\", \"ż\")", "3"},
        {"INSTR(4, \"zażółć\", \"ż\")", "0"},
        {"INSTR(\"a\", 5)", "error: INSTR: argument 2 must be a string"},
        {"INSTR(\"1\", \"a\", \"b\")", "error: INSTR: argument 1 must be a number"},
        {"INSTR(1, 2, \"b\")", "error: INSTR: argument 2 must be a string"},
        {"INSTR(1, \"a\", 3)", "error: INSTR: argument 3 must be a string"},
    });
}

TEST(BuiltinCore, trimming_removes_blanks_only)
{
    // Only the space character is removed. A tab at either end stops the trimming, so the spaces
    // inside the two tabs survive.
    run_cases({
        {"LTRIM$(\"  a b  \")", "\"a b  \""},
        {"RTRIM$(\"  a b  \")", "\"  a b\""},
        {"TRIM$(\"  a b  \")", "\"a b\""},
        {"TRIM$(\"   \")", "\"\""},
        {"TRIM$(\"\")", "\"\""},
        {"TRIM$(CHR$(9) + \" a \" + CHR$(9))", "\"\t a \t\""},
        {"LTRIM$(5)", "error: LTRIM$: argument 1 must be a string"},
        {"RTRIM$(5)", "error: RTRIM$: argument 1 must be a string"},
        {"TRIM$(5)", "error: TRIM$: argument 1 must be a string"},
    });
}

TEST(BuiltinCore, case_conversion_of_latin_greek_and_cyrillic)
{
    run_cases({
        {"UCASE$(\"żółty\")", "\"ŻÓŁTY\""},
        {"UCASE$(\"zażółć gęślą jaźń\")", "\"ZAŻÓŁĆ GĘŚLĄ JAŹŃ\""},
        {"UCASE$(\"straße\")", "\"STRAßE\""},
        {"UCASE$(\"àéîõü÷þ\")", "\"ÀÉÎÕÜ÷Þ\""},
        {"UCASE$(\"ÿ\")", "\"Ÿ\""},
        {"UCASE$(\"ı\")", "\"I\""},
        {"UCASE$(\"ſ\")", "\"S\""},
        {"UCASE$(\"ĳŉŋž\")", "\"ĲŉŊŽ\""},
        {"UCASE$(\"ĀŁŽ\")", "\"ĀŁŽ\""},
        {"UCASE$(\"αβγως\")", "\"ΑΒΓΩς\""},
        {"UCASE$(\"привет ёђџ\")", "\"ПРИВЕТ ЁЂЏ\""},
        {"UCASE$(\"a\xC3z\")", "\"A\xC3Z\""},
        {"UCASE$(1)", "error: UCASE$: argument 1 must be a string"},
        {"LCASE$(\"ŻÓŁTY Abc\")", "\"żółty abc\""},
        {"LCASE$(\"ÀÉ ΑΩ ПРИВЕТ Ё\")", "\"àé αω привет ё\""},
        {"LCASE$(\"A\xC3Z\")", "\"a\xC3z\""},
        {"LCASE$(1)", "error: LCASE$: argument 1 must be a string"},
    });
}

TEST(BuiltinCore, characters_and_codes)
{
    // Codes 55296 to 57343 are the UTF-16 surrogates, which are not characters, so the rows test
    // both ends of that gap and its neighbour 55295. Code 0 is refused too. Unlike counts and
    // positions elsewhere, a fractional code is an error and is not rounded. ASC answers a stray
    // byte with its own value, \xC3 being 195.
    run_cases({
        {"CHR$(65)", "\"A\""},
        {"CHR$(322)", "\"ł\""},
        {"CHR$(8364)", "\"€\""},
        {"CHR$(1114111)", "\"\xF4\x8F\xBF\xBF\""},
        {"CHR$(55295)", "\"\xED\x9F\xBF\""},
        {"CHR$(0)", "error: CHR$: character code must be an integer 1-1114111 (Unicode)"},
        {"CHR$(55296)", "error: CHR$: character code must be an integer 1-1114111 (Unicode)"},
        {"CHR$(57343)", "error: CHR$: character code must be an integer 1-1114111 (Unicode)"},
        {"CHR$(1114112)", "error: CHR$: character code must be an integer 1-1114111 (Unicode)"},
        {"CHR$(65.5)", "error: CHR$: character code must be an integer 1-1114111 (Unicode)"},
        {"CHR$(\"A\")", "error: CHR$: argument 1 must be a number"},
        {"ASC(\"A\")", "65"},
        {"ASC(\"łx\")", "322"},
        {"ASC(\"\xC3\")", "195"},
        {"ASC(\"\")", "error: ASC needs a non-empty string"},
        {"ASC(65)", "error: ASC: argument 1 must be a string"},
    });
}

TEST(BuiltinCore, string_and_space_repeat_one_character)
{
    // Only the first character of a text argument is repeated, and it may be several bytes long.
    // The limit of 10000000 counts characters: that many "ł" pass although they need 20000000
    // bytes. A count of 2.5 is rounded to 3, and a negative count is an error here, where LEFT$
    // would return an empty string.
    run_cases({
        {"STRING$(3, 65)", "\"AAA\""},
        {"STRING$(3, \"AB\")", "\"AAA\""},
        {"STRING$(2, \"łx\")", "\"łł\""},
        {"STRING$(2, 322)", "\"łł\""},
        {"STRING$(2.5, \"x\")", "\"xxx\""},
        {"STRING$(0, 65)", "\"\""},
        {"STRING$(-1, 65)", "error: STRING$: count cannot be negative"},
        {"STRING$(10000001, 65)", "error: STRING$: string too long"},
        {"STRING$(3, \"\")", "error: STRING$ needs a character, not an empty string"},
        {"STRING$(3, 0)", "error: STRING$: character code must be 1-1114111 (Unicode)"},
        {"STRING$(3, 55296)", "error: STRING$: character code must be 1-1114111 (Unicode)"},
        {"STRING$(3, 1114112)", "error: STRING$: character code must be 1-1114111 (Unicode)"},
        {"STRING$(3, 65.5)", "error: STRING$: character code must be 1-1114111 (Unicode)"},
        {"STRING$(\"a\", 65)", "error: STRING$: argument 1 must be a number"},
        {"LEN(STRING$(10000000, \"ł\"))", "10000000"},
        {"SPACE$(3)", "\"   \""},
        {"SPACE$(0)", "\"\""},
        {"SPACE$(-1)", "error: SPACE$: count cannot be negative"},
        {"SPACE$(10000001)", "error: SPACE$: string too long"},
        {"SPACE$(\"3\")", "error: SPACE$: argument 1 must be a number"},
    });
}

TEST(BuiltinCore, replace_every_occurrence_left_to_right)
{
    // The search continues after the replaced piece and never looks at the inserted text. In "aaa"
    // the first two letters become b and the single a left over does not match, giving "ba".
    // Replacing "ab" with "abab" therefore ends, instead of finding its own output again.
    run_cases({
        {"REPLACE$(\"aaa\", \"aa\", \"b\")", "\"ba\""},
        {"REPLACE$(\"a-b-c\", \"-\", \"+\")", "\"a+b+c\""},
        {"REPLACE$(\"abab\", \"ab\", \"abab\")", "\"abababab\""},
        {"REPLACE$(\"abc\", \"x\", \"y\")", "\"abc\""},
        {"REPLACE$(\"abc\", \"b\", \"\")", "\"ac\""},
        {"REPLACE$(\"abc\", \"abc\", \"\")", "\"\""},
        {"REPLACE$(\"żółw\", \"ó\", \"o\")", "\"żołw\""},
        {"REPLACE$(\"abc\", \"\", \"x\")", "error: REPLACE$: the text to replace cannot be empty"},
        {"REPLACE$(1, \"a\", \"b\")", "error: REPLACE$: argument 1 must be a string"},
        {"REPLACE$(\"abc\", 1, \"x\")", "error: REPLACE$: argument 2 must be a string"},
        {"REPLACE$(\"a\", \"a\", 2)", "error: REPLACE$: argument 3 must be a string"},
    });
}

// ---- Time and date -----------------------------------------------------------------------

bool matches_shape(const std::string& text, const char* shape)
{
    // In the shape a 9 stands for any digit and every other character for itself, including the
    // quotes that value_as_text adds. Comparing the lengths first keeps the loop inside both
    // strings.
    if (text.size() != strlen(shape))
        return false;
    for (size_t i = 0; i < text.size(); i++) {
        bool digit_wanted = shape[i] == '9';
        bool is_digit = text[i] >= '0' && text[i] <= '9';
        // A position fails if a digit was wanted and is missing, or if a fixed character differs.
        if (digit_wanted ? !is_digit : text[i] != shape[i])
            return false;
    }
    return true;
}

// The clock cannot be predicted, so only the form is checked: eight digits for DATE$, and
// two-digit groups with colons for TIME$.
TEST(BuiltinCore, date_and_time_texts_have_their_fixed_forms)
{
    EXPECT_TRUE(matches_shape(run_and_read("x$ = DATE$\n", "X$", 0), "\"99999999\""));
    EXPECT_TRUE(matches_shape(run_and_read("x$ = TIME$\n", "X$", 0), "\"99:99:99\""));
    std::string seconds = run_and_read("x = TIME\n", "X", 0);
    double t = strtod(seconds.c_str(), nullptr);
    // TIME has to be a whole number of seconds within one day, so 86399 is the largest value
    // allowed.
    EXPECT_GE(t, 0);
    EXPECT_LT(t, 86400);
    EXPECT_EQ(t, static_cast<double>(static_cast<int>(t)));
}

}  // namespace
