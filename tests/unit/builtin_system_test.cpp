// The system built-ins called as the dispatcher calls them: EXEC$ through the real
// shell, whose output loses only its final line ends, and EXEC's exit codes. The
// commands differ per shell; what the built-ins make of their output does not.
#include <gtest/gtest.h>

#include <string>

#include "core/builtin_dispatch.h"

namespace {

constexpr int ID_EXEC = 62;
constexpr int ID_EXEC_OUTPUT = 63;

struct OutputCase {
    const char* command;
    const char* text;
};

#ifdef _WIN32
const OutputCase OUTPUT_CASES[] = {
    {"echo a& echo b", "a\nb"},
    {"echo x& echo.& echo.", "x"},
    {"exit 0", ""},
};
#else
const OutputCase OUTPUT_CASES[] = {
    {"printf 'a\\r\\nb\\r\\n'", "a\nb"},
    {"printf 'x\\n\\n\\n'", "x"},
    {"printf 'x\\r\\r\\n\\r'", "x"},
    {"printf 'a\\rb'", "a\rb"},
    {"printf ' x \\n'", " x "},
    {"printf ''", ""},
};
#endif

Value call_system(int id, const char* name, const char* command)
{
    Value args[1];
    make_string_value(&args[0], command);
    Value result{};
    system_builtin(&result, id, args, 1, name);
    value_release(&args[0]);
    return result;
}

TEST(BuiltinSystem, exec_output_drops_only_the_final_line_ends)
{
    for (const OutputCase& c : OUTPUT_CASES) {
        SCOPED_TRACE(c.command);
        Value result = call_system(ID_EXEC_OUTPUT, "EXEC$", c.command);
        EXPECT_EQ(result.kind, VAL_STRING);
        EXPECT_EQ(std::string(value_text(&result)), c.text);
        // An empty text is stored as no text at all.
        if (!*c.text) {
            EXPECT_EQ(result.text, nullptr);
        }
        value_release(&result);
    }
}

TEST(BuiltinSystem, exec_returns_the_exit_code)
{
    const struct {
        const char* command;
        double code;
    } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"exit 42", 42}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Value result = call_system(ID_EXEC, "EXEC", c.command);
        EXPECT_EQ(result.kind, VAL_NUMBER);
        EXPECT_EQ(result.number, c.code);
    }
}

}  // namespace
