// Module loader tests: module files written into a scratch folder, the search order
// around the program's folder, loading once, aliases, loops, the MODULE frame, ALL,
// USE of built-in classes and the pre-scan of the names a program claims.
#include <gtest/gtest.h>

#include "program_state.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/builtins.h"
#include "core/errors.h"
#include "core/lexer.h"
#include "core/module.h"
#include "core/parser.h"
#include "core/run.h"
#include "core/symbols.h"
#include "core/value.h"
#include "platform/sys.h"

namespace {

namespace fs = std::filesystem;

// Tests count modules and look up aliases after a load, so they rely on this leaving nothing from
// an earlier one.
void reset_loader_state()
{
    reset_program_state();
}

// Forward slashes on each platform, so that paths can be compared as text with the names the
// loader builds.
std::string slashed(const fs::path& path)
{
    return path.generic_string();
}

// Creates missing parent folders, so a test can name "sub/deeper.bas" directly. Binary mode stops
// Windows from turning "\n" into "\r\n". The stream closes on return, so the file is complete
// before the loader opens it.
void write_text(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// "ok", or "error: <message> @<line> <file>" with the file relative to base ("main"
// for the program itself).
std::string outcome_after(const std::string& source, const fs::path& base,
                          const std::function<void()>& step)
{
    // Tokenizing is inside the try as well, so an error of the lexer and one of the step come back
    // in the same form.
    try {
        tokenize(source.c_str());
        step();
        return "ok";
    } catch (const ErrorUnwind&) {
        std::string file = "main";
        if (g_cur_file) {
            file = g_cur_file;
            // The slash is part of the prefix so that a sibling folder whose name merely begins
            // like base does not match. A file outside base keeps its full name.
            std::string prefix = slashed(base) + "/";
            if (file.compare(0, prefix.size(), prefix) == 0)
                file = file.substr(prefix.size());
        }
        return std::string("error: ") + g_error_text + " @" + std::to_string(g_cur_line) + " " +
               file;
    }
}

int module_count()
{
    int count = 0;
    for (Module* m = g_modules; m; m = m->next)
        count++;
    return count;
}

// The names keep the order of the list, which is what the load order test checks.
std::string module_names()
{
    std::string names;
    for (Module* m = g_modules; m; m = m->next)
        names += (names.empty() ? "" : " ") + std::string(m->name);
    return names;
}

// An empty list gives an empty string, so a table can expect "" for no names.
std::string joined(const StrList& list)
{
    std::string text;
    for (const char* item : list.items)
        text += (text.empty() ? "" : " ") + std::string(item);
    return text;
}

// A scratch tree: prog/ holds the program, cwd/ is the current folder.
class ModuleLoad : public ::testing::Test {
protected:
    fs::path dir;
    fs::path saved_cwd;
    std::string saved_program_name;

    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder is named after the running test, so tests do not share files.
        dir = fs::temp_directory_path() / ("quorlin-modload-" + std::string(info->name()));
        std::error_code ignored;
        // Removes what an interrupted run may have left. The error code overload keeps a failure
        // here from throwing.
        fs::remove_all(dir, ignored);
        fs::create_directories(dir / "prog");
        fs::create_directories(dir / "cwd");
        saved_cwd = fs::current_path();
        saved_program_name = g_program_name;
        // The current folder belongs to the whole process, which is why the old one is saved above
        // and restored in TearDown.
        fs::current_path(dir / "cwd");
        // main.bas is not written to disk. The search needs just its folder, and the source is
        // passed as a string.
        g_program_name = slashed(dir / "prog" / "main.bas");
        reset_loader_state();
    }

    void TearDown() override
    {
        reset_loader_state();
        g_program_name = saved_program_name;
        // Leave the scratch tree before deleting it, since Windows refuses to remove a current
        // folder.
        fs::current_path(saved_cwd);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // Puts the file in prog/, the place searched before the current folder.
    void module_file(const std::string& name, const std::string& text)
    {
        write_text(dir / "prog" / name, text);
    }

    std::string load(const std::string& source)
    {
        // Resetting here lets one test load several programs, each starting without the modules of
        // the one before.
        reset_loader_state();
        return outcome_after(source, dir / "prog", load_modules);
    }
};

// ---- The search

TEST_F(ModuleLoad, search_tries_the_programs_folder_before_the_current_folder)
{
    // The content names the folder, so the text read shows which of the two copies was opened.
    write_text(dir / "prog" / "both.bas", "prog");
    write_text(dir / "cwd" / "both.bas", "cwd");
    write_text(dir / "prog" / "progonly.bas", "prog");
    write_text(dir / "prog" / "sub" / "deeper.bas", "prog");
    write_text(dir / "cwd" / "cwdonly.bas", "cwd");
    write_text(dir / "elsewhere" / "abs.bas", "abs");
    std::string prog = slashed(dir / "prog") + "/";
    std::string absolute = slashed(dir / "elsewhere" / "abs.bas");
    // In the last three rows the program name has no folder, so prog/ is out of the search:
    // "both.bas" comes from cwd/ and "progonly.bas" is not found. An absolute name is used as it
    // is.
    const struct {
        const char* program;  // nullptr: the program in prog/
        std::string name;
        std::string found;  // empty: not found
        const char* text;
    } cases[] = {
        {nullptr, "both.bas", prog + "both.bas", "prog"},
        {nullptr, "progonly.bas", prog + "progonly.bas", "prog"},
        {nullptr, "sub/deeper.bas", prog + "sub/deeper.bas", "prog"},
        {nullptr, "cwdonly.bas", "cwdonly.bas", "cwd"},
        {nullptr, absolute, absolute, "abs"},
        {nullptr, "missing.bas", "", nullptr},
        {"main.bas", "both.bas", "both.bas", "cwd"},
        {"main.bas", "progonly.bas", "", nullptr},
        {"-e", "cwdonly.bas", "cwdonly.bas", "cwd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + (c.program ? std::string(" from ") + c.program : std::string()));
        g_program_name = c.program ? c.program : slashed(dir / "prog" / "main.bas");
        // A bogus non-null value, so that the null check below proves that a failed search clears
        // the pointer.
        char* found = reinterpret_cast<char*>(1);
        char* text = find_module_file(c.name.c_str(), &found);
        if (c.found.empty()) {
            EXPECT_EQ(text, nullptr);
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(text, nullptr);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(std::string(found), c.found);
        EXPECT_STREQ(text, c.text);
        // The text and the found path are separate allocations, and both belong to the caller.
        std::free(text);
        std::free(found);
    }
}

TEST_F(ModuleLoad, missing_file_is_reported_at_the_use_line)
{
    EXPECT_EQ(load("X = 1\nUSE \"nothere.bas\"\n"),
              "error: Module file not found: nothere.bas @2 main");
}

// Runs only as a child of the test below, from a copy of this program in a scratch
// folder, so that the interpreter's own folder and its lib/ folder can hold modules.
TEST(ModuleLoadChild, finds_modules_beside_the_interpreter_and_in_its_lib_folder)
{
    const char* exe = own_exe_path();
    ASSERT_NE(exe, nullptr);
    fs::path home = fs::u8path(exe).parent_path();
    // The marker is written by the parent test beside its copy. In an ordinary run it is absent
    // and the test stops here, before it changes the current folder or the program name.
    if (!fs::exists(home / "module_child.marker"))
        GTEST_SKIP() << "runs only as the child of the lib folder test";
    std::string prefix = slashed(home) + "/";
    // An empty folder and a program name without a path leave the interpreter's folder and its
    // lib/ as the places that can supply these files.
    fs::current_path(home / "elsewhere");
    g_program_name = "main.bas";
    // "both.bas" exists in both places, and the one beside the interpreter must win.
    const struct {
        const char* name;
        std::string found;
    } cases[] = {
        {"beside.bas", prefix + "beside.bas"},
        {"inlib.bas", prefix + "lib/inlib.bas"},
        {"both.bas", prefix + "both.bas"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char* found = nullptr;
        char* text = find_module_file(c.name, &found);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(found), c.found);
        std::free(text);
        std::free(found);
    }
    reset_loader_state();
    std::string outcome = outcome_after("USE \"broken.bas\"\n", home, load_modules);
    EXPECT_EQ(outcome, "error: Nothing may follow END MODULE @3 lib/broken.bas");
}

TEST_F(ModuleLoad, modules_beside_the_interpreter_and_in_its_lib_folder_are_found)
{
    char exe[4096];
    ASSERT_GT(sys_exe_path(exe, sizeof exe), 0);
    fs::path home = dir / "bin";
    fs::path copy = home / fs::u8path(exe).filename();
    fs::create_directories(home / "elsewhere");
    // own_exe_path() in the child then points into the scratch tree, so modules can be placed
    // around it without touching the real build folder.
    fs::copy_file(fs::u8path(exe), copy);
    write_text(home / "module_child.marker", "");
    write_text(home / "beside.bas", "MODULE BESIDE\nEND MODULE\n");
    write_text(home / "both.bas", "MODULE BOTH\nEND MODULE\n");
    write_text(home / "lib" / "both.bas", "MODULE BOTH\nEND MODULE\n");
    write_text(home / "lib" / "inlib.bas", "MODULE INLIB\nEND MODULE\n");
    write_text(home / "lib" / "broken.bas", "MODULE BROKEN\nEND MODULE\nPRINT 1\n");
    // Native separators and quotes let the shell accept the path, even with blanks in it. The
    // filter limits the child to its own test, which also keeps it from starting children in turn.
    std::string command = "\"" + copy.make_preferred().string() +
                          "\" --gtest_filter=ModuleLoadChild.*";
    char* capture = nullptr;
    int code = sys_run_command(command.c_str(), &capture);
    std::string output = capture ? capture : "";
    std::free(capture);
    EXPECT_EQ(code, 0) << output;
    // The exit code is not enough: a run that skips its test or matches none also ends with 0. The
    // output must show one passed test and no skipped one.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

// ---- Loading once, aliases, loops

TEST_F(ModuleLoad, the_same_file_twice_loads_once_and_another_as_adds_an_alias)
{
    module_file("m.bas", "MODULE M\nSUB HELLO\nEND SUB\nEND MODULE\n");
    // Three USE lines, one module. The alias MM is added beside the module's own name, so both
    // lead to the same object.
    ASSERT_EQ(load("USE \"m.bas\"\nUSE \"m.bas\"\nUSE \"m.bas\" AS MM\n"), "ok");
    EXPECT_EQ(module_count(), 1);
    ASSERT_NE(g_modules, nullptr);
    EXPECT_EQ(module_of_alias("M"), g_modules);
    EXPECT_EQ(module_of_alias("MM"), g_modules);
    EXPECT_EQ(std::string(g_modules->file), slashed(dir / "prog" / "m.bas"));
    EXPECT_EQ(joined(g_modules->defined_names), "HELLO");
}

// A module enters the list once the modules it uses are in, so B precedes A although A is named
// first. The program's own USE of b.bas adds no second entry.
TEST_F(ModuleLoad, a_module_used_by_another_comes_first_in_load_order)
{
    module_file("a.bas", "MODULE A\nUSE \"b.bas\"\nEND MODULE\n");
    module_file("b.bas", "MODULE B\nEND MODULE\n");
    ASSERT_EQ(load("USE \"a.bas\"\nUSE \"b.bas\"\n"), "ok");
    EXPECT_EQ(module_names(), "B A");
}

TEST_F(ModuleLoad, the_callers_tokens_and_position_come_back)
{
    module_file("a.bas", "MODULE A\nX = 1\nEND MODULE\n");
    reset_loader_state();
    tokenize("USE \"a.bas\"\nY = 2\n");
    // Copies the Token structs with their text pointers, not the strings. The loop below can thus
    // tell whether the very same tokens came back or were read anew.
    std::vector<Token> before = g_tokens;
    // Position 3 is the Y on the second line. A value other than 0 shows that the position is
    // restored and not just reset.
    g_token_pos = 3;
    g_parse_file = nullptr;
    load_modules();
    EXPECT_EQ(g_token_pos, 3);
    ASSERT_EQ(g_tokens.size(), before.size());
    for (size_t i = 0; i < before.size(); i++)
        EXPECT_EQ(g_tokens[i].text, before[i].text);
    EXPECT_EQ(g_parse_file, nullptr);
    EXPECT_EQ(g_parsing_module, nullptr);
    ASSERT_NE(g_modules, nullptr);
    // The module keeps its own token array after the caller's has been put back.
    EXPECT_FALSE(g_modules->tokens.empty());
}

TEST_F(ModuleLoad, alias_and_name_clashes)
{
    module_file("a.bas", "MODULE A\nEND MODULE\n");
    module_file("b.bas", "MODULE B\nEND MODULE\n");
    module_file("a2.bas", "MODULE A\nEND MODULE\n");
    // An alias and a module's own name share one set of names, so the alias B for module A blocks
    // a later module B. The error falls on the second USE, the one that clashes. Repeating an
    // alias for the same module is accepted, and a module may have several.
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"USE \"a.bas\" AS X\nUSE \"b.bas\" AS X\n",
         "error: Name X is already used for module A - choose another name with AS @2 main"},
        {"USE \"a.bas\"\nUSE \"a2.bas\"\n",
         "error: Name A is already used for module A - choose another name with AS @2 main"},
        {"USE \"a.bas\" AS B\nUSE \"b.bas\"\n",
         "error: Name B is already used for module A - choose another name with AS @2 main"},
        {"USE \"a.bas\" AS GUI\n",
         "error: GUI is a built-in module name - choose another name after AS @1 main"},
        {"USE \"a.bas\" AS NET\n",
         "error: NET is a built-in module name - choose another name after AS @1 main"},
        {"USE \"a.bas\" AS 5\n", "error: Expected a short name after AS @1 main"},
        {"USE \"a.bas\" AS\n", "error: Expected a short name after AS @1 main"},
        {"USE \"a.bas\" AS X\nUSE \"a.bas\" AS X\nUSE \"a.bas\" AS Y\n", "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(load(c.source), c.expected);
    }
}

TEST_F(ModuleLoad, modules_that_use_each_other_end_in_the_loop_error)
{
    module_file("a.bas", "MODULE A\nUSE \"b.bas\"\nEND MODULE\n");
    module_file("b.bas", "MODULE B\nUSE \"a.bas\"\nEND MODULE\n");
    module_file("self.bas", "MODULE SELF\n\nUSE \"self.bas\"\nEND MODULE\n");
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"USE \"a.bas\"\n", "error: Modules use each other in a loop (a.bas) @2 b.bas"},
        {"USE \"self.bas\"\n", "error: Modules use each other in a loop (self.bas) @3 self.bas"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(load(c.source), c.expected);
        // The error leaves from inside nested loads, and the name of the file being parsed must
        // still be back at the main program.
        EXPECT_EQ(g_parse_file, nullptr);
    }
}

// ---- The MODULE frame

TEST_F(ModuleLoad, module_files_must_keep_their_frame)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"PRINT 1\n", "error: A library must start with MODULE name @1 m.bas"},
        {"\n\nMODULE\n", "error: A library must start with MODULE name @3 m.bas"},
        {"MODULE NET\nEND MODULE\n", "error: NET is a built-in module name @1 m.bas"},
        {"MODULE GAME\nEND MODULE\n", "error: GAME is a built-in module name @1 m.bas"},
        {"MODULE M\nEND MODULE\n\n' a comment\nPRINT 1\n",
         "error: Nothing may follow END MODULE @5 m.bas"},
        {"MODULE M\nEND MODULE\nEND MODULE\n", "error: Nothing may follow END MODULE @3 m.bas"},
        {"MODULE M X\nEND MODULE\n", "error: Unexpected text: X @1 m.bas"},
        {"MODULE M\n", "error: MODULE M without END MODULE @2 m.bas"},
        {"' header\n\nMODULE M\nEND MODULE\n\n' only comments after it\n\n", "ok"},
        {"MODULE M\nX = 1\nEND MODULE\n", "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The same file is rewritten for each row. It is read again because load() forgets the
        // earlier module.
        module_file("m.bas", c.text);
        EXPECT_EQ(load("USE \"m.bas\"\n"), c.expected);
    }
}

// ---- ALL

TEST_F(ModuleLoad, public_names_with_all)
{
    module_file("a.bas", "MODULE A\nPUBLIC DOIT\nSUB DOIT\nEND SUB\nEND MODULE\n");
    module_file("b.bas", "MODULE B\nPUBLIC DOIT\nSUB DOIT\nEND SUB\nEND MODULE\n");
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"USE \"a.bas\" ALL\nUSE \"b.bas\" ALL\n",
         "error: DOIT is PUBLIC in both A and B - use the module names (B.DOIT) @2 main"},
        {"USE \"a.bas\"\nUSE \"b.bas\" ALL\nUSE \"a.bas\" ALL\n",
         "error: DOIT is PUBLIC in both B and A - use the module names (A.DOIT) @3 main"},
        {"USE \"a.bas\" ALL\nUSE \"b.bas\"\n", "ok"},
        {"USE \"a.bas\"\nUSE \"b.bas\"\n", "ok"},
        {"USE \"a.bas\" ALL\nUSE \"a.bas\" ALL\n", "ok"},
        {"USE \"a.bas\" ALL\nSUB DOIT\nEND SUB\n",
         "error: DOIT from module A has the same name as a procedure in the program @1 main"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(load(c.source), c.expected);
    }
}

TEST_F(ModuleLoad, all_after_a_plain_use_still_exposes_the_public_names)
{
    module_file("a.bas", "MODULE A\nPUBLIC DOIT\nSUB DOIT\nEND SUB\nEND MODULE\n");
    ASSERT_EQ(load("USE \"a.bas\"\n"), "ok");
    ASSERT_NE(g_modules, nullptr);
    EXPECT_EQ(g_modules->all_visible, 0);
    // The second USE finds the module already loaded, yet its ALL must still switch the flag on
    // without adding a module.
    ASSERT_EQ(load("USE \"a.bas\"\nUSE \"a.bas\" AS AA ALL\n"), "ok");
    ASSERT_EQ(module_count(), 1);
    EXPECT_EQ(g_modules->all_visible, 1);
    EXPECT_EQ(joined(g_modules->public_names), "DOIT");
}

// ALL written in module C must not expose A's names to the program. A itself is loaded and can be
// found by name, but its flag stays 0.
TEST_F(ModuleLoad, all_inside_a_module_has_no_effect)
{
    module_file("a.bas", "MODULE A\nPUBLIC DOIT\nSUB DOIT\nEND SUB\nEND MODULE\n");
    module_file("c.bas", "MODULE C\nUSE \"a.bas\" ALL\nEND MODULE\n");
    ASSERT_EQ(load("USE \"c.bas\"\n"), "ok");
    Module* a = module_of_alias("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->all_visible, 0);
}

// ---- USE of built-in classes

std::string enabled_classes()
{
    std::string names;
    // Starts after MOD_CORE, so the core class is not listed. The names come in class order,
    // whatever order USE gave them in.
    for (int i = MOD_CORE + 1; i < MOD_CLASS_COUNT; i++)
        if (g_use_enabled[i])
            names += (names.empty() ? "" : " ") + std::string(module_class_name(i));
    return names;
}

TEST_F(ModuleLoad, use_of_classes_enables_them)
{
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"USE GUI, NET\n", "GUI NET"},
        {"USE GAME\n", "GUI GAME"},
        {"USE GPIO, SOUND, DB, SERIAL\n", "GPIO SOUND DB SERIAL"},
        {"X = 1\n", ""},
        {"PRINT 1 : USE GUI\n", ""},
        {"USE SOUNDS\n",
         "error: Unknown module SOUNDS (available: GUI, GAME, GPIO or \"file.bas\") @1 main"},
        {"USE GUI,\nUSE NET, CORE\n",
         "error: Unknown module CORE (available: GUI, GAME, GPIO or \"file.bas\") @2 main"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        std::string outcome = load(c.source);
        // One expected column serves both outcomes: the enabled classes on success, the error text
        // otherwise.
        EXPECT_EQ(outcome == "ok" ? enabled_classes() : outcome, c.expected);
    }
}

// ---- The pre-scan

// A table name the tokenizer reads as one word: letters, digits, "_", a final "$".
bool is_plain_word(const char* name)
{
    // The cast matters because a negative char is not a valid argument for the character tests. An
    // empty name fails here, as its first character is the terminating zero.
    if (!isalpha(static_cast<unsigned char>(name[0])))
        return false;
    for (const char* p = name; *p; p++)
        if (!isalnum(static_cast<unsigned char>(*p)) && *p != '_' && !(*p == '$' && !p[1]))
            return false;
    return true;
}

// The first built-in of the wanted nature: overridable, of a class, or neither.
const char* builtin_name_where(const std::function<bool(int)>& wanted)
{
    // The loop also stops at an entry without a name. The result points into the table, so it
    // needs no freeing, and null means no built-in fits.
    for (int id = 0; id < BUILTIN_COUNT && g_builtins[id].name; id++)
        if (wanted(id) && is_plain_word(g_builtins[id].name))
            return g_builtins[id].name;
    return nullptr;
}

std::string with_names(std::string text, const char* overridable, const char* of_class,
                       const char* fixed)
{
    const struct {
        const char* mark;
        const char* name;
    } marks[] = {{"@O", overridable}, {"@C", of_class}, {"@K", fixed}};
    for (const auto& m : marks)
        for (size_t at = text.find(m.mark); at != std::string::npos; at = text.find(m.mark))
            text.replace(at, 2, m.name);
    return text;
}

TEST_F(ModuleLoad, prescan_fills_the_program_name_list)
{
    // The names are looked up in the table at run time, so the test depends on the nature of a
    // built-in and not on a particular one.
    const char* overridable = builtin_name_where(
        [](int id) { return builtin_is_overridable(id) && builtin_module_class(id) == MOD_CORE; });
    const char* of_class = builtin_name_where(
        [](int id) { return !builtin_is_overridable(id) && builtin_module_class(id) != MOD_CORE; });
    const char* fixed = builtin_name_where(
        [](int id) { return !builtin_is_overridable(id) && builtin_module_class(id) == MOD_CORE; });
    // A missing name must stop the test, since with_names() would otherwise pass a null pointer to
    // replace().
    ASSERT_NE(overridable, nullptr);
    ASSERT_NE(of_class, nullptr);
    ASSERT_NE(fixed, nullptr);
    // A built-in's name is claimed when the program assigns it, counts with it in FOR or declares
    // it, provided it is overridable or belongs to a class; a fixed one is not listed. In "PRINT
    // @O = 1" the "=" compares, so nothing is claimed. Sizes, AS types and initial values in a DIM
    // do not count either. Ordinary variables such as A are left out, and a name claimed three
    // times appears once.
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"SUB HELLO\nEND SUB\nFUNCTION TWICE(N)\nEND FUNCTION\n", "HELLO TWICE"},
        {"DEF FNA(X) = X * 2\nEXTERNAL SUB OUTSIDE\nEND SUB\n", "FNA OUTSIDE"},
        {"X = 1 : SUB NOTATSTART\n", ""},
        {"@O = 5\n", "@O"},
        {"@C = 5\n@C += 1\n", "@C"},
        {"@K = 5\n", ""},
        {"LET @O = 1\n", "@O"},
        {"FOR @O = 1 TO 2\nNEXT\n", "@O"},
        {"X = 1 : @O -= 2\n", "@O"},
        {"@O *= 2\n@O /= 2\n@O &= 2\n", "@O"},
        {"PRINT @O = 1\n", ""},
        {"DIM @O(10)\n", "@O"},
        {"DIM A, @C\n", "@C"},
        {"DIM SHARED @O\n", "@O"},
        {"REDIM PRESERVE @O(5)\n", "@O"},
        {"LOCAL @O\n", "@O"},
        {"DIM A AS @O\n", ""},
        {"DIM A(@O, 2)\n", ""},
        {"DIM A = @O\n", ""},
        {"DIM A : PRINT @O\n", ""},
        {"DIM A(2) : DIM @O\n", "@O"},
        {"DIM @K\n", ""},
        {"SUB @O\nEND SUB\n@O = 1\nDIM @O\n", "@O"},
    };
    for (const auto& c : cases) {
        std::string source = with_names(c.source, overridable, of_class, fixed);
        SCOPED_TRACE(source);
        ASSERT_EQ(load(source), "ok");
        // The expected text holds the same marks as the source, so it goes through the same
        // replacement.
        EXPECT_EQ(joined(g_program_names), with_names(c.expected, overridable, of_class, fixed));
    }
}

TEST_F(ModuleLoad, prescan_of_a_module_keeps_its_definitions_apart)
{
    module_file("m.bas",
                "MODULE M\nSUB GREET\nEND SUB\nFUNCTION TWICE(N)\nTWICE = N * 2\nEND FUNCTION\n"
                "END MODULE\n");
    ASSERT_EQ(load("USE \"m.bas\"\nSUB MAINSUB\nEND SUB\n"), "ok");
    ASSERT_NE(g_modules, nullptr);
    // The assignment to TWICE inside the function adds no second entry, and neither list takes
    // names from the other.
    EXPECT_EQ(joined(g_modules->defined_names), "GREET TWICE");
    EXPECT_EQ(joined(g_program_names), "MAINSUB");
}

}  // namespace
