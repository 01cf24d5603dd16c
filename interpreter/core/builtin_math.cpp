// Mathematical core built-ins on evaluated arguments: numbers, angles in the program's
// unit, rounding, whole-number bit operations with HEX$ and BIN$, RND, TIME, ISNUM and
// HITRECT. One row per built-in id; nothing here keeps state apart from the id index.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "core/builtin_dispatch.h"
#include "core/errors.h"
#include "core/parser.h"
#include "core/random.h"
#include "core/text.h"

// The arctangent of 1 is a quarter of pi.
static const double k_pi = 4 * std::atan(1.0);
// Up to this bound a double holds every whole number exactly, so the bit operations can go to
// int64_t and back without loss.
static const double k_whole_limit = 9007199254740992.0;  // 2^53
static const int64_t k_whole_limit_int = int64_t{1} << 53;

// ---- Angles and shared checks -------------------------------------------------------

static double angle_in(double x)
{
    // The unit is read on each call, so a change of the setting applies from the next call. In
    // degrees, 180 becomes pi.
    return g_angle_degrees ? x * k_pi / 180 : x;
}

static double angle_out(double radians)
{
    return g_angle_degrees ? radians * 180 / k_pi : radians;
}

static double whole_rounded(double x)
{
    // Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2.
    return std::floor(x + 0.5);
}

static bool is_whole(double x)
{
    // Infinity equals its own floor, so without the isfinite test it would count as whole.
    return std::isfinite(x) && x == std::floor(x);
}

// ---- One number in, one number out ----------------------------------------------------

static double math_abs(double x, const char*) { return std::fabs(x); }
// The unnamed second parameter is the built-in's name for error messages; functions that raise
// nothing take it only to fit UnaryFn.
static double math_ceil(double x, const char*) { return std::ceil(x); }
// INT rounds down and IP below cuts towards zero, so -2.5 gives -3 here and -2 there.
static double math_int(double x, const char*) { return std::floor(x); }
static double math_ip(double x, const char*) { return std::trunc(x); }
// The fraction keeps the sign of x: -2.5 gives -0.5, so IP and FP add up to x again.
static double math_fp(double x, const char*) { return x - std::trunc(x); }
static double math_sgn(double x, const char*) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }
static double math_exp(double x, const char*) { return std::exp(x); }
static double math_sinh(double x, const char*) { return std::sinh(x); }
static double math_cosh(double x, const char*) { return std::cosh(x); }
static double math_tanh(double x, const char*) { return std::tanh(x); }
// DEG and RAD always convert between the two units and ignore g_angle_degrees, unlike SIN, COS,
// TAN and ATN below.
static double math_deg(double x, const char*) { return 180 * x / k_pi; }
static double math_rad(double x, const char*) { return x * k_pi / 180; }
static double math_sin(double x, const char*) { return std::sin(angle_in(x)); }
static double math_cos(double x, const char*) { return std::cos(angle_in(x)); }
static double math_tan(double x, const char*) { return std::tan(angle_in(x)); }
static double math_atn(double x, const char*) { return angle_out(std::atan(x)); }

static double math_sqr(double x, const char*)
{
    if (x < 0)
        raise_runtime_error("SQR of a negative number");
    return std::sqrt(x);
}

static void require_positive(double x, const char* name)
{
    // Written as a negated comparison so that NaN is refused too; x <= 0 would let it through.
    if (!(x > 0))
        raise_runtime_error("%s: argument must be positive", name);
}

static double math_log(double x, const char* name)
{
    require_positive(x, name);
    return std::log(x);
}

static double math_log10(double x, const char* name)
{
    require_positive(x, name);
    return std::log10(x);
}

static double math_log2(double x, const char* name)
{
    require_positive(x, name);
    // Change of base: for 8 this is about 2.0794 / 0.6931, which is 3.
    return std::log(x) / std::log(2.0);
}

// COT, CSC and SEC: 1 / the function, refused when it is exactly 0.
static double reciprocal(double divisor, const char* name)
{
    // The sine and tangent of 0 are exactly 0, so CSC(0) and COT(0) end here.
    if (divisor == 0)
        raise_runtime_error("%s: division by zero", name);
    return 1 / divisor;
}

static double math_cot(double x, const char* name) { return reciprocal(std::tan(angle_in(x)), name); }
static double math_csc(double x, const char* name) { return reciprocal(std::sin(angle_in(x)), name); }
static double math_sec(double x, const char* name) { return reciprocal(std::cos(angle_in(x)), name); }

static void require_unit_range(double x, const char* name)
{
    // Both ends are allowed, so ASIN(1) gives 90 in degrees. The negated form also refuses NaN.
    if (!(x >= -1 && x <= 1))
        raise_runtime_error("%s: argument out of range -1..1", name);
}

static double math_asin(double x, const char* name)
{
    require_unit_range(x, name);
    return angle_out(std::asin(x));
}

static double math_acos(double x, const char* name)
{
    require_unit_range(x, name);
    return angle_out(std::acos(x));
}

static double math_eps(double x, const char*)
{
    double magnitude = std::fabs(x);
    // From DBL_MAX on there is no larger finite number, and the subtraction below would give
    // infinity or NaN.
    if (magnitude >= DBL_MAX)
        return DBL_MIN;
    // The gap from the magnitude to the next larger double: for 1 it is 2^-52, for 0 the smallest
    // subnormal number.
    return std::nextafter(magnitude, HUGE_VAL) - magnitude;
}

// ---- Several arguments or none ---------------------------------------------------------

using NumberFn = double (*)(const Value* args, int count, const char* name);

static double math_angle(const Value* args, int, const char* name)
{
    double x = arg_number(args, 0, name);
    double y = arg_number(args, 1, name);
    // atan2 returns 0 for two zeros instead of failing, so the undefined case has to be caught
    // here.
    if (x == 0 && y == 0)
        raise_runtime_error("ANGLE(0, 0) is undefined");
    // The program passes x first while atan2 wants y first. ANGLE(0, 1) gives 90 in degrees.
    return angle_out(std::atan2(y, x));
}

static double math_max(const Value* args, int, const char* name)
{
    double a = arg_number(args, 0, name);
    double b = arg_number(args, 1, name);
    return a >= b ? a : b;
}

static double math_min(const Value* args, int, const char* name)
{
    double a = arg_number(args, 0, name);
    double b = arg_number(args, 1, name);
    return a <= b ? a : b;
}

static double checked_divisor(const Value* args, const char* name)
{
    double b = arg_number(args, 1, name);
    if (b == 0)
        raise_runtime_error("%s: division by zero", name);
    return b;
}

static double math_mod(const Value* args, int, const char* name)
{
    double a = arg_number(args, 0, name);
    double b = checked_divisor(args, name);
    // The floor gives the result the sign of the divisor: for -7 and 3 the quotient goes down to
    // -3, and -7 + 9 is 2.
    return a - std::floor(a / b) * b;
}

static double math_remainder(const Value* args, int, const char* name)
{
    double a = arg_number(args, 0, name);
    double b = checked_divisor(args, name);
    // Cutting the quotient towards zero gives the result the sign of the dividend: for -7 and 3 it
    // is -2, and -7 + 6 is -1.
    return a - std::trunc(a / b) * b;
}

static double power_of_ten(const Value* args, int index, const char* name)
{
    // The number of digits is itself rounded to a whole number and may be negative: -2 gives 0.01,
    // so rounding then works on hundreds.
    return std::pow(10.0, whole_rounded(arg_number(args, index, name)));
}

// Half rounds up, also below zero: ROUND(-2.5) is -2.
static double math_round(const Value* args, int count, const char* name)
{
    double x = arg_number(args, 0, name);
    double t = count > 1 ? power_of_ten(args, 1, name) : 1;
    // For 3.14159 and 2 digits, 314.159 + 0.5 goes down to 314 and gives 3.14. A large x or digit
    // count can overflow x * t, which is why this row and that of math_truncate are marked finite.
    return std::floor(x * t + 0.5) / t;
}

static double math_truncate(const Value* args, int, const char* name)
{
    double x = arg_number(args, 0, name);
    double t = power_of_ten(args, 1, name);
    // Digits are dropped towards zero: -2.789 with 1 digit becomes -27 / 10, which is -2.7.
    return std::trunc(x * t) / t;
}

static double math_pi(const Value*, int, const char*) { return k_pi; }
static double math_maxnum(const Value*, int, const char*) { return DBL_MAX; }
static double math_true(const Value*, int, const char*) { return 1; }
static double math_false(const Value*, int, const char*) { return 0; }
static double math_rnd(const Value*, int, const char*) { return rnd_next() / 32768.0; }

static double math_time(const Value*, int, const char*)
{
    time_t now = time(nullptr);
    // localtime returns a pointer to shared storage that a later call may overwrite, so the fields
    // are read at once.
    const struct tm* local = localtime(&now);
    if (!local)
        return 0;
    // Seconds since local midnight: 01:02:03 gives 3723.
    return local->tm_hour * 3600.0 + local->tm_min * 60.0 + local->tm_sec;
}

static double math_isnum(const Value* args, int, const char* name)
{
    double ignored;
    // Only the verdict of the conversion counts, not the number. An argument that is not a string
    // raises in arg_string instead of giving 0.
    return text_to_number(arg_string(args, 0, name), &ignored) ? 1 : 0;
}

static double math_hitrect(const Value* args, int, const char* name)
{
    // Each rectangle is x, y, width and height: the first in r[0] to r[3], the second in r[4] to
    // r[7].
    double r[8];
    for (int i = 0; i < 8; i++)
        r[i] = arg_number(args, i, name);
    // The comparisons are strict, so rectangles that merely touch do not hit: with x 0 and width
    // 10 against x 10, the test 10 < 10 fails.
    bool across = r[0] < r[4] + r[6] && r[4] < r[0] + r[2];
    bool down = r[1] < r[5] + r[7] && r[5] < r[1] + r[3];
    return across && down ? 1 : 0;
}

// ---- Whole-number bit operations --------------------------------------------------------

static int64_t whole_arg(const Value* args, int index, const char* name)
{
    double x = arg_number(args, index, name);
    // The range is tested before the cast because converting a double that does not fit into
    // int64_t is undefined. NaN and infinity already fail in is_whole.
    if (!is_whole(x) || x < 0 || x > k_whole_limit)
        raise_runtime_error("%s needs whole numbers from 0 to 2^53", name);
    return static_cast<int64_t>(x);
}

static int shift_count(const Value* args, const char* name)
{
    int64_t n = whole_arg(args, 1, name);
    // 53 is enough to take 1 up to the 2^53 limit, and it keeps the shifts well within the 64 bits
    // of the operand.
    if (n > 53)
        raise_runtime_error("%s: shift count must be 0-53", name);
    return static_cast<int>(n);
}

static double bit_and(const Value* args, int, const char* name)
{
    int64_t a = whole_arg(args, 0, name);
    return static_cast<double>(a & whole_arg(args, 1, name));
}

static double bit_or(const Value* args, int, const char* name)
{
    int64_t a = whole_arg(args, 0, name);
    return static_cast<double>(a | whole_arg(args, 1, name));
}

static double bit_xor(const Value* args, int, const char* name)
{
    int64_t a = whole_arg(args, 0, name);
    return static_cast<double>(a ^ whole_arg(args, 1, name));
}

static double bit_shl(const Value* args, int, const char* name)
{
    int64_t a = whole_arg(args, 0, name);
    int n = shift_count(args, name);
    // a * 2^n > 2^53 exactly when a > 2^(53 - n); testing first keeps the shift in range.
    if (a > (k_whole_limit_int >> n))
        raise_runtime_error("SHL: result is larger than 2^53");
    // With n = 52 the limit above is 2, so 2 gives exactly 2^53 and passes, while 3 is refused.
    return static_cast<double>(a << n);
}

static double bit_shr(const Value* args, int, const char* name)
{
    int64_t a = whole_arg(args, 0, name);
    // whole_arg admits no negative number, so zeros come in from the left: 13 shifted by 2 is 3.
    return static_cast<double>(a >> shift_count(args, name));
}

// ---- HEX$ and BIN$ ---------------------------------------------------------------------

static void digits_text(Value* result, const Value* args, int count, const char* name, int bits)
{
    uint64_t n = static_cast<uint64_t>(whole_arg(args, 0, name));
    int width = 1;
    if (count > 1) {
        double wanted = whole_rounded(arg_number(args, 1, name));
        // Tested while still a double, so the cast below only sees 0 to 64; the negated form also
        // stops NaN.
        if (!(wanted >= 0 && wanted <= 64))
            raise_runtime_error("%s: number of digits must be 0-64", name);
        width = wanted < 1 ? 1 : static_cast<int>(wanted);
    }
    // 2^53 needs 54 binary digits; the width never exceeds 64.
    char reversed[72];
    int length = 0;
    // The mask selects one digit: 15 for the 4 bits of HEX$, 1 for the single bit of BIN$.
    uint64_t mask = (uint64_t{1} << bits) - 1;
    // Digits come out lowest first: 26 in HEX$ gives 'A', then '1'. The body runs before the test
    // so that 0 still yields one digit.
    do {
        reversed[length++] = "0123456789ABCDEF"[n & mask];
        n >>= bits;
    } while (n != 0);
    // Zeros added at the end of the reversed digits become leading ones: 26 with width 4 gives
    // "001A". A width smaller than the number needs cuts nothing off.
    while (length < width)
        reversed[length++] = '0';
    char text[72];
    for (int i = 0; i < length; i++)
        text[i] = reversed[length - 1 - i];
    text[length] = '\0';
    make_string_value(result, text);
}

// ---- The table -----------------------------------------------------------------------

using UnaryFn = double (*)(double x, const char* name);
using TextFn = void (*)(Value* result, const Value* args, int count, const char* name);

static void text_hex(Value* result, const Value* args, int count, const char* name)
{
    digits_text(result, args, count, name, 4);
}

static void text_bin(Value* result, const Value* args, int count, const char* name)
{
    digits_text(result, args, count, name, 1);
}

// Exactly one of unary, numbers and text is set. finite: the result must be a finite number.
struct MathRow {
    int id;
    // math_builtin fetches and checks argument 0 for these functions; those in numbers and text
    // read args themselves.
    UnaryFn unary;
    NumberFn numbers;
    TextFn text;
    bool finite;
};

// Rows are found by id, so their order is free. An id added here must also be routed to
// math_builtin in ROUTE_RANGES, or it never arrives.
static const MathRow MATH_ROWS[] = {
    {0, math_abs, nullptr, nullptr, false},
    {1, math_acos, nullptr, nullptr, false},
    {2, nullptr, math_angle, nullptr, false},
    {3, math_asin, nullptr, nullptr, false},
    {4, math_atn, nullptr, nullptr, false},
    {5, math_ceil, nullptr, nullptr, false},
    {6, math_cos, nullptr, nullptr, true},
    {7, math_cosh, nullptr, nullptr, true},
    {8, math_cot, nullptr, nullptr, true},
    {9, math_csc, nullptr, nullptr, true},
    {10, math_deg, nullptr, nullptr, false},
    {11, math_eps, nullptr, nullptr, false},
    {12, math_exp, nullptr, nullptr, true},
    {13, math_fp, nullptr, nullptr, false},
    {14, math_int, nullptr, nullptr, false},
    {15, math_ip, nullptr, nullptr, false},
    {16, math_log, nullptr, nullptr, false},
    {17, math_log10, nullptr, nullptr, false},
    {18, math_log2, nullptr, nullptr, false},
    {19, nullptr, math_max, nullptr, false},
    {20, nullptr, math_min, nullptr, false},
    {21, nullptr, math_mod, nullptr, true},
    {22, nullptr, math_pi, nullptr, false},
    {23, math_rad, nullptr, nullptr, false},
    {24, nullptr, math_remainder, nullptr, true},
    {25, nullptr, math_rnd, nullptr, false},
    {26, nullptr, math_round, nullptr, true},
    {27, math_sec, nullptr, nullptr, true},
    {28, math_sgn, nullptr, nullptr, false},
    {29, math_sin, nullptr, nullptr, true},
    {30, math_sinh, nullptr, nullptr, true},
    {31, math_sqr, nullptr, nullptr, false},
    {32, math_tan, nullptr, nullptr, true},
    {33, math_tanh, nullptr, nullptr, false},
    {34, nullptr, math_truncate, nullptr, true},
    {35, nullptr, math_maxnum, nullptr, false},
    {36, nullptr, math_true, nullptr, false},
    {37, nullptr, math_false, nullptr, false},
    {38, nullptr, math_time, nullptr, false},
    {66, nullptr, bit_and, nullptr, false},
    {67, nullptr, bit_or, nullptr, false},
    {68, nullptr, bit_xor, nullptr, false},
    {69, nullptr, bit_shl, nullptr, false},
    {70, nullptr, bit_shr, nullptr, false},
    {71, nullptr, nullptr, text_hex, false},
    {72, nullptr, nullptr, text_bin, false},
    {78, nullptr, math_isnum, nullptr, false},
    {80, nullptr, math_hitrect, nullptr, false},
};

// One more than the highest id in MATH_ROWS, which is 80. It must grow with the table, since
// build_math_index writes without a bounds test.
constexpr int MATH_ID_LIMIT = 81;

struct MathIndex {
    const MathRow* rows[MATH_ID_LIMIT];
};

static MathIndex build_math_index()
{
    // Ids without a row, such as 39 to 65, stay null, and math_row passes that null on.
    MathIndex index{};
    for (const MathRow& row : MATH_ROWS)
        index.rows[row.id] = &row;
    return index;
}

static const MathRow* math_row(int id)
{
    // Built on the first call and kept. Its pointers stay valid because MATH_ROWS is static.
    static const MathIndex index = build_math_index();
    return id >= 0 && id < MATH_ID_LIMIT ? index.rows[id] : nullptr;
}

void math_builtin(Value* result, int id, Value* args, int count, const char* name)
{
    const MathRow* row = math_row(id);
    // Reached when ROUTE_RANGES sends an id here that has no row.
    if (!row)
        raise_runtime_error("Internal error: %s is not a mathematical built-in", name);
    // Text handlers fill result themselves and skip the numeric path, so finite has no effect on
    // their rows.
    if (row->text) {
        row->text(result, args, count, name);
        return;
    }
    double x = row->unary ? row->unary(arg_number(args, 0, name), name)
                          : row->numbers(args, count, name);
    // The check stands before the assignment, so a refused number is never stored in result.
    if (row->finite)
        check_numeric_result(x);
    *result = number_value(x);
}
