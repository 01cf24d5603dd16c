// The built-in table: its shape, rows of every class at their edges, the name index, the
// class ranges, the overridable ids, the ERRCODE classes and which names a declaration
// may not take with and without USE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/builtins.h"
#include "core/module.h"
#include "core/symbols.h"

namespace {

// Pins down the built-in table and the lookups over it. The table tests walk g_builtins by id, and
// the range tests feed ids from both sides of a class boundary to a lookup through expect_values.
// The reserved-name tests depend on g_use_enabled, g_program_names and g_parsing_module, so their
// fixture resets these before and after a test, and the table-driven one also resets them for each
// row. clear_list frees the strings before it empties the list, so it must be given lists that own
// heap strings.
void clear_list(StrList* list)
{
    for (char* item : list->items)
        std::free(item);
    list->items.clear();
}

TEST(BuiltinTable, has_every_row_then_a_null_row)
{
    // The row at BUILTIN_COUNT belongs to the array too: its null name lets a walk stop without
    // knowing the count.
    for (int id = 0; id < BUILTIN_COUNT; id++) {
        SCOPED_TRACE(id);
        // ASSERT ends the test here, because a null name inside the range would look like the end
        // of the table.
        ASSERT_NE(g_builtins[id].name, nullptr);
        EXPECT_GE(g_builtins[id].min_args, 0);
        // Equal limits mean a fixed number of arguments, as for HITRECT with 8 and 8.
        EXPECT_LE(g_builtins[id].min_args, g_builtins[id].max_args);
    }
    EXPECT_EQ(g_builtins[BUILTIN_COUNT].name, nullptr);
}

TEST(BuiltinTable, names_are_unique_upper_case_and_found_by_their_id)
{
    std::set<std::string> seen;
    for (int id = 0; id < BUILTIN_COUNT; id++) {
        const char* name = g_builtins[id].name;
        SCOPED_TRACE(name);
        // insert reports false in second when the name is already in the set, so a duplicate fails
        // at its later row.
        EXPECT_TRUE(seen.insert(name).second);
        for (const char* c = name; *c; c++)
            EXPECT_FALSE(*c >= 'a' && *c <= 'z');
        // The way back from name to id ties the name index to the row order: a row moved without
        // its index entry gives another id here.
        EXPECT_EQ(builtin_find(name), id);
    }
}

// One expected row. The id is the position in g_builtins, so a row inserted in the middle shifts
// the expectations after it.
struct RowCase {
    int id;
    const char* name;
    int32_t min_args;
    int32_t max_args;
};

TEST(BuiltinTable, rows_match_the_list)
{
    // Many samples lie where one class ends and the next begins, such as 121 and 122 or 139 and
    // 140, so that a row added or lost in between shows up as a wrong name.
    const std::vector<RowCase> cases = {
        {0, "ABS", 1, 1},
        {22, "PI", 0, 0},
        {26, "ROUND", 1, 2},
        {39, "CHR$", 1, 1},
        {44, "INSTR", 2, 3},
        {56, "MID$", 2, 3},
        {64, "EOF", 1, 1},
        {80, "HITRECT", 8, 8},
        {87, "CALLFUNC", 1, 99},
        {88, "CALLFUNC$", 1, 99},
        {91, "INKEY$", 0, 0},
        {107, "ERRCODE", 0, 0},
        {110, "REXXSEND$", 2, 2},
        {113, "HMAC$", 2, 3},
        {121, "FILECOPYN", 3, 3},
        {122, "WINDOW", 1, 6},
        {125, "TEXTBOX", 0, 2},
        {134, "MENUITEM", 2, 4},
        {139, "PICTURE", 1, 1},
        {140, "CANVAS", 2, 4},
        {156, "HITANY", 6, 7},
        {189, "FINDPATH", 7, 8},
        {203, "DRAWPOLY", 5, 6},
        {206, "SETZOOM", 2, 2},
        {207, "SHOW", 1, 2},
        {213, "SETSIZE", 3, 3},
        {231, "MSGBOX", 1, 4},
        {249, "SORTITEMS", 1, 3},
        {261, "DROPPED", 1, 1},
        {286, "DRAWPART", 8, 8},
        {287, "DRAWFILL", 4, 5},
        {290, "GUIQUIT", 0, 0},
        {291, "I2CFOUND", 1, 1},
        {297, "I2CSENDN", 3, 3},
        {311, "VCSERIAL$", 0, 0},
        {321, "OLEDPOWER", 1, 1},
        {322, "LOADSAMPLE", 1, 1},
        {324, "TONE", 2, 4},
        {327, "SETVOLUME", 1, 1},
        {328, "HTTPGET$", 1, 2},
        {334, "HTTPREQUEST$", 2, 5},
        {352, "UDPSENDN", 5, 5},
        {354, "MQTTCONNECT", 2, 7},
        {362, "MQTTCLOSE", 1, 1},
        {363, "DBOPEN", 1, 1},
        {365, "DBEXEC", 2, 99},
        {375, "DBEXPORT", 3, 4},
        {376, "SERIALOPEN", 2, 3},
        {383, "SERIALRECVN", 3, 3},
        {384, "SERIALPORTS$", 0, 0},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // STREQ compares the characters; EXPECT_EQ on two char pointers would compare addresses.
        EXPECT_STREQ(g_builtins[c.id].name, c.name);
        EXPECT_EQ(g_builtins[c.id].min_args, c.min_args);
        EXPECT_EQ(g_builtins[c.id].max_args, c.max_args);
    }
}

TEST(BuiltinTable, find_is_exact)
{
    // Near misses: other case, a prefix of ABS, a longer name, CHR$ without its $, and LEN with a
    // trailing blank. None may fall back to a similar row.
    const std::vector<const char*> misses = {"", "abs", "Abs", "AB", "ABSX", "CHR", "GUI.BUTTON",
                                             "LEN ", "NOSUCH$"};
    for (const char* name : misses) {
        SCOPED_TRACE(name);
        EXPECT_EQ(builtin_find(name), -1);
    }
    // A null name is allowed and counts as not found. The answer is -1 because 0 is a real id,
    // that of ABS.
    EXPECT_EQ(builtin_find(nullptr), -1);
}

struct IdValueCase {
    int id;
    int expected;
};

// Takes the lookup as a function pointer, so one loop serves the module class, the overridable
// flag and the ERRCODE class.
void expect_values(int (*lookup)(int), const std::vector<IdValueCase>& cases)
{
    for (const IdValueCase& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(lookup(c.id), c.expected);
    }
}

TEST(BuiltinTable, module_class_ranges)
{
    // GUI ids form two ranges, 122 to 139 and 207 to 290, with the game ids 140 to 206 between
    // them, so a single pair of limits is not enough. The -1 that builtin_find gives for an
    // unknown name maps to MOD_CORE, as does 385 after the serial range.
    expect_values(builtin_module_class, {
        {-1, MOD_CORE},  {0, MOD_CORE},    {121, MOD_CORE},   {122, MOD_GUI},
        {139, MOD_GUI},  {140, MOD_GAME},  {206, MOD_GAME},   {207, MOD_GUI},
        {290, MOD_GUI},  {291, MOD_GPIO},  {321, MOD_GPIO},   {322, MOD_SOUND},
        {327, MOD_SOUND}, {328, MOD_NET},  {362, MOD_NET},    {363, MOD_DB},
        {375, MOD_DB},   {376, MOD_SERIAL}, {384, MOD_SERIAL}, {385, MOD_CORE},
    });
}

TEST(BuiltinTable, overridable_ids)
{
    // The flag does not follow the module classes: 213 may be overridden while its GUI neighbours
    // 212 and 214 may not.
    expect_values(builtin_is_overridable, {
        {0, 0},   {90, 0},  {91, 1},  {106, 1}, {121, 1}, {122, 0}, {212, 0}, {213, 1},
        {214, 0}, {248, 0}, {249, 1}, {250, 0}, {257, 0}, {258, 1}, {287, 1}, {288, 0},
        {337, 0}, {338, 1}, {339, 1}, {340, 0}, {349, 0}, {350, 1}, {353, 1}, {354, 0},
        {359, 0}, {360, 1}, {361, 0}, {381, 0}, {382, 1}, {383, 1}, {384, 0},
    });
}

TEST(BuiltinTable, errcode_classes)
{
    // These classes are not the module classes. Core ids split into several, with 110 giving 8
    // between two ids that give 1, while GUI, game and sound ids share 7.
    expect_values(builtin_errcode_class, {
        {0, 1},   {63, 1},  {64, 2},  {65, 2},  {66, 1},  {80, 1},  {81, 2},  {82, 1},
        {89, 1},  {90, 2},  {91, 1},  {92, 2},  {95, 2},  {96, 1},  {97, 1},  {98, 2},
        {105, 2}, {106, 1}, {109, 1}, {110, 8}, {111, 1}, {119, 1}, {120, 2}, {121, 2},
        {122, 7}, {206, 7}, {290, 7}, {291, 6}, {321, 6}, {322, 7}, {327, 7}, {328, 3},
        {362, 3}, {363, 4}, {375, 4}, {376, 5}, {384, 5},
    });
}

// The reserved-name test reads the USE switches, the program's claimed names and the
// defined names of the module being parsed; each case starts from none of them.
class BuiltinNameReserved : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        // The loop variable must be a reference, or the zeros would go into copies.
        for (int32_t& enabled : g_use_enabled)
            enabled = 0;
        clear_list(&g_program_names);
        // The pointer is only dropped, not freed: it refers to a Module that is a local variable
        // of the test body and is gone when TearDown runs.
        g_parsing_module = nullptr;
    }
};

// One question to builtin_name_reserved with the state to set up first; expected is 1 when a
// declaration may not take the name.
struct ReservedCase {
    const char* name;
    int32_t use_class;        // MOD_CORE for no USE
    const char* program_name;  // claimed by the main program, or nullptr
    const char* module_defines;  // defined by the module being parsed, or nullptr
    int expected;
};

TEST_F(BuiltinNameReserved, follows_use_and_the_names_a_program_claims)
{
    // Two rules meet here. A module's name is reserved only under its own USE: CANVAS is free with
    // MOD_GUI and taken with MOD_GAME. A claim frees only an overridable name: INKEY$ goes from 1
    // to 0 when the program claims it, while LEN stays at 1.
    const std::vector<ReservedCase> cases = {
        {"LEN", MOD_CORE, nullptr, nullptr, 1},
        {"NOSUCH", MOD_CORE, nullptr, nullptr, 0},
        {"len", MOD_CORE, nullptr, nullptr, 0},
        {"LEN", MOD_CORE, "LEN", nullptr, 1},
        {"INKEY$", MOD_CORE, nullptr, nullptr, 1},
        {"INKEY$", MOD_CORE, "INKEY$", nullptr, 0},
        {"FILECOPYN", MOD_CORE, nullptr, "FILECOPYN", 0},
        {"WINDOW", MOD_CORE, nullptr, nullptr, 0},
        {"WINDOW", MOD_GUI, nullptr, nullptr, 1},
        {"WINDOW", MOD_GUI, "WINDOW", nullptr, 1},
        {"CANVAS", MOD_GUI, nullptr, nullptr, 0},
        {"CANVAS", MOD_GAME, nullptr, nullptr, 1},
        {"SETSIZE", MOD_GUI, nullptr, nullptr, 1},
        {"SETSIZE", MOD_GUI, "SETSIZE", nullptr, 0},
        {"SORTITEMS", MOD_GUI, nullptr, "SORTITEMS", 0},
        {"HTTPGET$", MOD_NET, nullptr, nullptr, 1},
        {"HTTPGET$", MOD_DB, nullptr, nullptr, 0},
        {"SERIALSENDN", MOD_SERIAL, "SERIALSENDN", nullptr, 0},
        {"DBOPEN", MOD_DB, "DBOPEN", nullptr, 1},
    };
    Module module{};
    // The name is a literal behind a char pointer, so it must not be written to or freed.
    module.name = const_cast<char*>("M");
    for (const ReservedCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " USE " + std::to_string(c.use_class));
        // Without this, a name claimed by one row would still count in the next.
        reset();
        // reset does not reach the local module, so its list is emptied separately.
        clear_list(&module.defined_names);
        if (c.use_class != MOD_CORE)
            g_use_enabled[c.use_class] = 1;
        if (c.program_name)
            strlist_add_unique(&g_program_names, c.program_name);
        if (c.module_defines) {
            strlist_add_unique(&module.defined_names, c.module_defines);
            g_parsing_module = &module;
        }
        EXPECT_EQ(builtin_name_reserved(c.name), c.expected);
    }
    clear_list(&module.defined_names);
}

TEST_F(BuiltinNameReserved, module_names_count_only_while_that_module_is_parsed)
{
    Module module{};
    module.name = const_cast<char*>("M");
    strlist_add_unique(&module.defined_names, "INKEY$");
    g_parsing_module = &module;
    EXPECT_EQ(builtin_name_reserved("INKEY$"), 0);
    // The module's list still holds INKEY$; only the pointer goes, and that alone must turn the
    // answer from 0 to 1.
    g_parsing_module = nullptr;
    EXPECT_EQ(builtin_name_reserved("INKEY$"), 1);
    clear_list(&module.defined_names);
}

}  // namespace
