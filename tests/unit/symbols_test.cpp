// Names of a program: the variable hash and tables, qualification inside and outside
// modules, the joining of class.member and alias.member tokens, the built-in lookup with
// its USE rules and first note, procedure lookups, the EXTERNAL visibility error, the call
// node cache, the CONST guard and the checker's name lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/builtins.h"
#include "core/errors.h"
#include "core/lexer.h"
#include "core/module.h"
#include "core/node.h"
#include "core/parser.h"
#include "core/symbols.h"
#include "core/value.h"

namespace {

// Frees the strings with std::free, so a list passed here must hold malloc'd copies, such as those
// strlist_add_unique makes. The items are cleared afterwards, so a second call on the same list
// finds nothing to free; reset() relies on that when it runs several times in one test.
void clear_list(StrList* list)
{
    for (char* item : list->items)
        std::free(item);
    list->items.clear();
}

// The tokens own their text, which is why it is freed before the vector drops them. A token
// without text holds a null pointer, and std::free accepts that. Pointers taken from g_tokens are
// dead after this call.
void clear_tokens()
{
    for (Token& token : g_tokens)
        std::free(token.text);
    g_tokens.clear();
}

// Gives a literal the char* type that the program's structs ask for. The result must never be
// written through or freed, so it suits only fields that the fixture leaves alone at the end, such
// as the names of modules, procedures and nodes.
char* text(const char* literal)
{
    return const_cast<char*>(literal);
}

// Every test starts with no modules, procedures, USE switches, lists, tokens or CONSTs,
// parsing the main program in the main scope; what a test builds lives in the fixture.
class SymbolsTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    // Releases what the fixture itself allocated, then clears the globals. A test body's locals
    // are already gone by now, so g_scope or g_types may still hold the address of a dead stack
    // object; reset() only overwrites those pointers and does not follow them.
    void TearDown() override
    {
        for (Module& module : modules_) {
            clear_list(&module.public_names);
            clear_list(&module.defined_names);
        }
        for (VarTable* table : tables_)
            var_table_free(table);
        reset();
    }

    // Works on globals alone and leaves the fixture's containers untouched, so a test may call it
    // halfway to start afresh while its modules and tables stay allocated. The variables in
    // g_main_table are not removed either: what a test adds there is still present in later tests
    // of the same process.
    static void reset()
    {
        g_modules = nullptr;
        g_aliases = nullptr;
        g_parsing_module = nullptr;
        g_procedures = nullptr;
        g_types = nullptr;
        g_in_procedure = 0;
        // Clearing is enough here, because the tests build their CONST entries from literals
        // through text() and so there is nothing to free.
        g_consts.clear();
        clear_tokens();
        g_token_pos = 0;
        g_cur_file = nullptr;
        g_parse_file = nullptr;
        g_cur_line = 0;
        // Tests point g_scope at Scope objects on their own stack, so it has to return to the main
        // scope before the next test reads it.
        g_scope = &g_main_scope;
        for (int i = 0; i < MOD_CLASS_COUNT; i++) {
            g_use_enabled[i] = 0;
            g_use_needed[i] = 0;
            g_use_needed_name[i] = nullptr;
        }
        clear_list(&g_program_names);
        clear_list(&g_local_names);
        clear_list(&g_assigned_names);
        clear_list(&g_known_procedures);
        // Only the pointers go; the nodes themselves belong to nodes_ in the fixture.
        g_call_nodes.clear();
    }

    // Appended in load order, as the loader does.
    Module* add_module(const char* name, const char* file, const std::vector<const char*>& publics,
                       bool all)
    {
        // The deque matters: emplace_back leaves existing elements where they are, so the next
        // pointers and the pointers held by aliases stay valid as more modules are added. A vector
        // could move them.
        modules_.emplace_back();
        Module* module = &modules_.back();
        module->name = text(name);
        module->file = text(file);
        module->all_visible = all ? 1 : 0;
        for (const char* item : publics)
            strlist_add_unique(&module->public_names, item);
        // Walks to the null link at the end and writes the module there. With an empty list the
        // loop does not run and g_modules itself is set. Load order must be kept because
        // find_public_module answers with the first match.
        Module** link = &g_modules;
        while (*link)
            link = &(*link)->next;
        *link = module;
        return module;
    }

    void add_alias(const char* name, Module* module)
    {
        // The entry copies the old head as its next pointer before g_aliases moves on to it, so
        // the newest alias comes first. Swapping the two lines would lose the rest of the chain.
        aliases_.push_back(ModuleAlias{text(name), module, g_aliases});
        g_aliases = &aliases_.back();
    }

    // Puts the procedure at the head of g_procedures, so the list runs from newest to oldest. The
    // name is kept as a borrowed literal.
    Procedure* add_procedure(const char* name)
    {
        procedures_.emplace_back();
        Procedure* proc = &procedures_.back();
        proc->name = text(name);
        proc->next = g_procedures;
        g_procedures = proc;
        return proc;
    }

    // Registers the table so that TearDown frees it. A test must not free such a table itself, or
    // it would be freed twice; one that needs to free early calls var_table_new directly.
    VarTable* new_table()
    {
        tables_.push_back(var_table_new());
        return tables_.back();
    }

    // Sets only the kind and the name; the other fields keep the values of a newly made Node,
    // which resolve_call_node takes as not yet resolved.
    Node* node(int32_t kind, const char* name)
    {
        nodes_.emplace_back();
        Node* n = &nodes_.back();
        n->kind = kind;
        n->name = text(name);
        return n;
    }

    // The token texts and whole numbers, space separated, without line ends.
    static std::string token_words()
    {
        std::string out;
        for (const Token& token : g_tokens) {
            if (token.kind == TOK_EOL || token.kind == TOK_EOF)
                continue;
            if (!out.empty())
                out += ' ';
            // A token with null text is printed as its number. The cast drops any fraction, so 2.5
            // would print as 2; sources given to this helper should hold whole numbers only.
            out += token.text ? token.text : std::to_string(static_cast<long>(token.number));
        }
        return out;
    }

    // The joined tokens, or "error: <message> @<line>".
    static std::string joined(const char* source)
    {
        clear_tokens();
        tokenize(source);
        try {
            qualify_module_names();
        } catch (const ErrorUnwind&) {
            return std::string("error: ") + g_error_text + " @" + std::to_string(g_cur_line);
        }
        return token_words();
    }

    std::deque<Module> modules_;
    std::deque<ModuleAlias> aliases_;
    std::deque<Procedure> procedures_;
    std::deque<Node> nodes_;
    std::vector<VarTable*> tables_;
};

// ---- Variable tables

struct BucketCase {
    const char* name;
    int bucket;  // worked out by hand from h = 5, h = h * 33 + byte, h mod 64
};

// For A the hash is 5 * 33 + 65 = 230, and 230 mod 64 is 38. For AB it goes on with 230 * 33 + 66
// = 7656, which gives 40. A new variable goes to the head of its bucket, so comparing the head
// with the returned pointer is enough.
TEST_F(SymbolsTest, variables_land_in_the_bucket_of_their_name_hash)
{
    const std::vector<BucketCase> cases = {
        {"A", 38}, {"AB", 40}, {"X$", 1}, {"COUNTER_WITH_A_LONG_NAME$", 51}, {"\xC3\x84", 44},
    };
    VarTable* table = new_table();
    for (const BucketCase& c : cases) {
        SCOPED_TRACE(c.name);
        Variable* var = var_table_add(table, c.name);
        EXPECT_EQ(table->buckets[c.bucket], var);
    }
}

TEST_F(SymbolsTest, newest_variable_heads_its_bucket_and_both_are_found)
{
    VarTable* table = new_table();
    Variable* older = var_table_add(table, "A");
    // H gives 5 * 33 + 72 = 237, then Y gives 237 * 33 + 89 = 7910, and 7910 mod 64 is 38, the
    // bucket of A. The lookup of A below therefore has to step past HY.
    Variable* newer = var_table_add(table, "HY");  // same bucket as A
    EXPECT_EQ(table->buckets[38], newer);
    EXPECT_EQ(newer->next, older);
    EXPECT_EQ(var_table_find(table, "A"), older);
    EXPECT_EQ(var_table_find(table, "HY"), newer);
}

// N, N$ and NN differ only in their ending, so a match on a prefix, or one that ignored the dollar
// sign, would show here. The second table stays empty to prove that a lookup does not reach into
// its neighbours.
TEST_F(SymbolsTest, find_is_exact_and_per_table)
{
    VarTable* table = new_table();
    VarTable* other = new_table();
    Variable* n = var_table_add(table, "N");
    Variable* s = var_table_add(table, "N$");
    EXPECT_EQ(var_table_find(table, "N"), n);
    EXPECT_EQ(var_table_find(table, "N$"), s);
    EXPECT_EQ(var_table_find(table, "NN"), nullptr);
    EXPECT_EQ(var_table_find(other, "N"), nullptr);
}

TEST_F(SymbolsTest, new_variable_starts_empty_text_or_zero)
{
    VarTable* table = new_table();
    Variable* s = var_table_add(table, "NAME$");
    Variable* n = var_table_add(table, "COUNT");
    EXPECT_EQ(s->value.kind, VAL_STRING);
    // A null text pointer stands for the empty string, so code reading a fresh string variable
    // must expect null.
    EXPECT_EQ(s->value.text, nullptr);
    EXPECT_EQ(n->value.kind, VAL_NUMBER);
    EXPECT_EQ(n->value.number, 0);
    for (const Variable* var : {s, n}) {
        EXPECT_EQ(var->is_array, 0);
        EXPECT_EQ(var->owns_array, 0);
        EXPECT_EQ(var->ref, nullptr);
        EXPECT_EQ(var->array, nullptr);
    }
}

// Nodes keep "the k-th variable" per layout, so equal layouts must mean the same names
// in the same order, whatever pointers carried the names.
TEST_F(SymbolsTest, tables_share_a_layout_only_for_the_same_names_in_the_same_order)
{
    // Two separate strings hold N, so their c_str() pointers differ. Tables a and b can only agree
    // if the layout is worked out from the characters.
    std::string n_text = "N", m_text = "M", n_copy = "N";
    VarTable* a = new_table();
    VarTable* b = new_table();
    VarTable* c = new_table();
    EXPECT_EQ(a->layout, LAYOUT_EMPTY);
    var_table_add(a, n_text.c_str());
    var_table_add(a, m_text.c_str());
    var_table_add(b, n_copy.c_str());
    var_table_add(b, "M");
    var_table_add(c, "M");
    var_table_add(c, "N");
    EXPECT_EQ(a->layout, b->layout);
    EXPECT_NE(a->layout, c->layout);
    EXPECT_NE(a->layout, LAYOUT_EMPTY);
    // Slots count from 0 in the order of adding: N took slot 0 in this table, so M is slot 1, and
    // slots[1] leads back to the same variable.
    EXPECT_EQ(a->slots[1], var_table_find(a, "M"));
    EXPECT_EQ(var_table_find(a, "M")->slot, 1);
    // Made without new_table() because the test frees it itself; in tables_ it would be freed
    // again by TearDown.
    VarTable* d = var_table_new();
    var_table_add(d, "M");
    // Copied out before the free, since d may not be read afterwards. The value still has to match
    // for table e, so a layout outlives the table in which it first appeared.
    uint64_t m_layout = d->layout;
    var_table_free(d);  // to the pool, so the next table is likely the same one
    VarTable* e = new_table();
    EXPECT_EQ(e->layout, LAYOUT_EMPTY);
    EXPECT_EQ(e->count, 0);
    var_table_add(e, "M");
    EXPECT_EQ(e->layout, m_layout);
}

// reset() does not restore the fields of g_main_scope, so this also depends on other tests leaving
// them alone. Null globals are normal here: the main program's variables are its locals.
TEST_F(SymbolsTest, main_scope_sees_only_the_main_table)
{
    EXPECT_EQ(g_main_scope.locals, &g_main_table);
    EXPECT_EQ(g_main_scope.globals, nullptr);
    EXPECT_EQ(g_main_scope.proc, nullptr);
    EXPECT_EQ(g_main_scope.result.kind, VAL_NUMBER);
    EXPECT_EQ(g_main_scope.result.number, 0);
}

// Only the last character decides, so A$B is not a string name while a lone $ is. The empty name
// must give 0 without a look at the character before its start.
TEST_F(SymbolsTest, string_names_end_in_dollar)
{
    const std::vector<std::pair<const char*, int>> cases = {
        {"A$", 1}, {"A", 0}, {"$", 1}, {"", 0}, {"A$B", 0}, {"M.X$", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(name_is_string(c.first), c.second);
    }
}

// ---- Qualification

TEST_F(SymbolsTest, qualified_name_joins_module_and_name)
{
    // The result is a new malloc'd string that belongs to the caller.
    char* name = make_qualified("LIB", "COUNT$");
    EXPECT_STREQ(name, "LIB.COUNT$");
    std::free(name);
}

// The in_procedure flag is read only by the first test below; the others fill it with false to
// complete the row.
struct QualifyCase {
    const char* word;
    bool in_procedure;
    const char* expected;
};

// N is on the local list, which counts only inside a procedure: there it stays N, outside it
// becomes M.N. WINDOW stays bare although no USE switch is on, so a built-in keeps its name even
// before its class is enabled. A name that already has a dot is left alone.
TEST_F(SymbolsTest, names_inside_a_module_get_its_name_except_locals_and_builtins)
{
    Module* module = add_module("M", "m.bas", {}, false);
    g_parsing_module = module;
    local_names_add("N");
    const std::vector<QualifyCase> cases = {
        {"COUNT", true, "M.COUNT"}, {"N", true, "N"},   {"N", false, "M.N"},
        {"LEN", true, "LEN"},       {"LEN", false, "LEN"}, {"A.B", false, "A.B"},
        {"WINDOW", false, "WINDOW"},
    };
    for (const QualifyCase& c : cases) {
        SCOPED_TRACE(std::string(c.word) + (c.in_procedure ? " in a procedure" : ""));
        g_in_procedure = c.in_procedure ? 1 : 0;
        // The functions take a mutable char*, so the word is copied out of the literal. The copy
        // also gives a known address to compare the result with.
        std::string word = c.word;
        char* result = qualify_name(&word[0]);
        EXPECT_STREQ(result, c.expected);
        // The returned pointer tells who owns it. An unchanged name comes back as the very
        // argument and must not be freed, while a qualified one is a new string that the caller
        // frees. Callers need the same comparison before they release a result.
        if (strcmp(c.expected, c.word) == 0)
            EXPECT_EQ(result, &word[0]);
        else
            std::free(result);
    }
}

// SECRET is public in HIDDEN but stays bare because that module has all_visible 0; being public is
// not enough. g_parsing_module is null after reset(), and that is what makes this the main
// program.
TEST_F(SymbolsTest, main_program_reaches_public_names_only_of_modules_used_with_all)
{
    add_module("HIDDEN", "h.bas", {"SECRET"}, false);
    add_module("M", "m.bas", {"DOIT"}, true);
    const std::vector<QualifyCase> cases = {
        {"DOIT", false, "M.DOIT"},
        {"SECRET", false, "SECRET"},
        {"OTHER", false, "OTHER"},
        {"M.DOIT", false, "M.DOIT"},
    };
    for (const QualifyCase& c : cases) {
        SCOPED_TRACE(c.word);
        std::string word = c.word;
        char* result = qualify_name(&word[0]);
        EXPECT_STREQ(result, c.expected);
        if (result != &word[0])
            std::free(result);
    }
}

TEST_F(SymbolsTest, type_names_are_qualified_only_when_that_type_exists)
{
    TypeDesc point{};
    // The type list stores the qualified name, so POINT read inside M is found as M.POINT. OTHER
    // has no such entry and is returned unchanged, unlike an ordinary name, which would get the
    // module's name without any check.
    point.name = text("M.POINT");
    g_types = &point;
    g_parsing_module = add_module("M", "m.bas", {}, false);
    const std::vector<QualifyCase> cases = {
        {"POINT", false, "M.POINT"}, {"OTHER", false, "OTHER"}, {"Z.POINT", false, "Z.POINT"},
    };
    for (const QualifyCase& c : cases) {
        SCOPED_TRACE(c.word);
        std::string word = c.word;
        char* result = qualify_type_name(&word[0]);
        EXPECT_STREQ(result, c.expected);
        if (result != &word[0])
            std::free(result);
    }
}

// No type is registered here, yet SHAPE becomes M.SHAPE: for the main program the public list of a
// module with all_visible set decides, not g_types.
TEST_F(SymbolsTest, main_program_type_names_follow_all)
{
    add_module("M", "m.bas", {"SHAPE"}, true);
    std::string shape = "SHAPE", other = "OTHER";
    char* result = qualify_type_name(&shape[0]);
    EXPECT_STREQ(result, "M.SHAPE");
    std::free(result);
    EXPECT_EQ(qualify_type_name(&other[0]), &other[0]);
}

// A comes first and has X, but it is skipped because its all_visible is 0. B and C both qualify
// for X, and B wins by being loaded earlier.
TEST_F(SymbolsTest, public_module_is_the_first_in_load_order)
{
    add_module("A", "a.bas", {"X"}, false);
    Module* b = add_module("B", "b.bas", {"X", "Y"}, true);
    Module* c = add_module("C", "c.bas", {"X"}, true);
    EXPECT_EQ(find_public_module("X"), b);
    EXPECT_EQ(find_public_module("Y"), b);
    EXPECT_EQ(find_public_module("Z"), nullptr);
    EXPECT_NE(c, nullptr);
}

struct JoinCase {
    const char* source;
    const char* expected;
};

// Joining happens only where the first word does not itself follow a dot. In p.l.doit the L is a
// field of P, so nothing is joined, while in l.pi2.x the first two words join and X stays a
// separate field. An alias is replaced by the module's real name; a class name is kept. The source
// is lower case because tokenize turns names into upper case.
TEST_F(SymbolsTest, class_and_alias_members_become_one_word)
{
    Module* module = add_module("MATHLIB", "lib/math.bas", {"DOIT", "PI2"}, false);
    add_alias("L", module);
    add_alias("MATHLIB", module);
    const std::vector<JoinCase> cases = {
        {"x = gui.button(1)", "X = GUI.BUTTON ( 1 )"},
        {"x = net.button(1)", "X = NET.BUTTON ( 1 )"},
        {"l.doit", "MATHLIB.DOIT"},
        {"call l.doit(2)", "CALL MATHLIB.DOIT ( 2 )"},
        {"y = mathlib.pi2 * 2", "Y = MATHLIB.PI2 * 2"},
        {"p.x = 1", "P . X = 1"},
        {"a = p.l.doit", "A = P . L . DOIT"},
        {"a = l.pi2.x", "A = MATHLIB.PI2 . X"},
        {"a = p.gui.x", "A = P . GUI . X"},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(joined(c.source), c.expected);
    }
}

TEST_F(SymbolsTest, alias_member_must_be_public)
{
    Module* module = add_module("MATHLIB", "lib/math.bas", {"DOIT"}, false);
    add_alias("L", module);
    EXPECT_EQ(joined("a = 1\nb = 2\nl.doit\nl.secret\n"),
              "error: SECRET is not PUBLIC in module MATHLIB @4");
    EXPECT_STREQ(g_tokens[g_token_pos].text, "SECRET");
}

// The public list is empty on purpose: the same source would raise an error if g_parsing_module
// were another module or null.
TEST_F(SymbolsTest, module_being_parsed_reaches_its_own_names_without_public)
{
    Module* module = add_module("MATHLIB", "lib/math.bas", {}, false);
    add_alias("L", module);
    g_parsing_module = module;
    EXPECT_EQ(joined("l.secret"), "MATHLIB.SECRET");
}

// ---- Built-in lookup

struct LookupCase {
    // The expected value is the number that builtin_lookup returns for the name, with -1 for none.
    // The same numbers end up in the subkind of a resolved call node, so renumbering the built-ins
    // means changing these rows.
    const char* name;
    int32_t use_class;         // MOD_CORE for no USE
    const char* program_name;  // claimed by the main program, or nullptr
    int expected;
    bool notes;  // leaves a "needs USE" note
};

// Three outcomes meet when the program claims a name. LEN ignores the claim, INKEY$ and SETSIZE
// give way to it, and WINDOW gives way only until USE enables its class. A name with its class in
// front, such as GUI.BUTTON, needs no USE and leaves no note, but it must name the right class:
// CANVAS is found under GAME and not under GUI.
TEST_F(SymbolsTest, builtin_lookup_follows_use_and_the_programs_own_names)
{
    const std::vector<LookupCase> cases = {
        {"LEN", MOD_CORE, nullptr, 41, false},
        {"LEN", MOD_CORE, "LEN", 41, false},
        {"NOSUCH", MOD_CORE, nullptr, -1, false},
        {"INKEY$", MOD_CORE, nullptr, 91, false},
        {"INKEY$", MOD_CORE, "INKEY$", -1, false},
        {"GUI.BUTTON", MOD_CORE, nullptr, 124, false},
        {"NET.BUTTON", MOD_CORE, nullptr, -1, false},
        {"GAME.BUTTON", MOD_CORE, nullptr, -1, false},
        {"GAME.CANVAS", MOD_CORE, nullptr, 140, false},
        {"GUI.CANVAS", MOD_CORE, nullptr, -1, false},
        {"GUI.NOSUCH", MOD_CORE, nullptr, -1, false},
        {"M.BUTTON", MOD_CORE, nullptr, -1, false},
        {"BUTTON", MOD_CORE, nullptr, 124, true},
        {"BUTTON", MOD_GUI, nullptr, 124, false},
        {"WINDOW", MOD_CORE, "WINDOW", -1, false},
        {"WINDOW", MOD_GUI, "WINDOW", 122, false},
        {"SETSIZE", MOD_GUI, "SETSIZE", -1, false},
        {"HTTPGET$", MOD_GUI, nullptr, 328, true},
        {"HTTPGET$", MOD_NET, nullptr, 328, false},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " USE " + std::to_string(c.use_class));
        // Clears the switches, claimed names and notes of the previous row, since a note left
        // behind would be counted again.
        reset();
        if (c.use_class != MOD_CORE)
            g_use_enabled[c.use_class] = 1;
        if (c.program_name)
            strlist_add_unique(&g_program_names, c.program_name);
        EXPECT_EQ(builtin_lookup(c.name), c.expected);
        // Counts over the classes, so a note for the wrong class in addition to the right one
        // would give 2 and fail. HTTPGET$ under USE GUI still yields one note, because enabling
        // one class does nothing for another.
        int noted = 0;
        for (int i = 0; i < MOD_CLASS_COUNT; i++)
            noted += g_use_needed[i] != 0;
        EXPECT_EQ(noted, c.notes ? 1 : 0);
    }
}

// Both names are defined by the module, but only FILECOPYN gives way; LEN keeps its built-in
// meaning. Once g_parsing_module is null, the same call finds the built-in 121 again.
TEST_F(SymbolsTest, module_defined_names_win_only_while_that_module_is_parsed)
{
    Module* module = add_module("M", "m.bas", {}, false);
    strlist_add_unique(&module->defined_names, "FILECOPYN");
    strlist_add_unique(&module->defined_names, "LEN");
    g_parsing_module = module;
    EXPECT_EQ(builtin_lookup("FILECOPYN"), -1);
    EXPECT_EQ(builtin_lookup("LEN"), 41);
    g_parsing_module = nullptr;
    EXPECT_EQ(builtin_lookup("FILECOPYN"), 121);
}

TEST_F(SymbolsTest, first_builtin_without_use_of_each_class_is_noted_with_its_line)
{
    EXPECT_EQ(builtin_lookup("LABEL"), 123);
    // Zero means that nothing was noted, so a lookup without any tokens still has to record a line
    // of at least 1.
    EXPECT_EQ(g_use_needed[MOD_GUI], 1);  // no tokens: line 1
    // Without this, the note for LABEL would already hold the GUI entry and BUTTON could not
    // become the first.
    reset();
    tokenize("a = 1\nb = 2\nc = button(1)\nd = label(2)\ne = httpget$(\"x\")\n");
    // Finds the first token of a line, because builtin_lookup takes the line for its note from the
    // token at g_token_pos. The test sets that position by hand in place of a running parser.
    auto token_on_line = [](int32_t line) {
        for (size_t i = 0; i < g_tokens.size(); i++)
            if (g_tokens[i].line == line)
                return static_cast<int32_t>(i);
        return -1;
    };
    g_token_pos = token_on_line(3);
    builtin_lookup("BUTTON");
    g_token_pos = token_on_line(4);
    builtin_lookup("LABEL");
    g_token_pos = token_on_line(5);
    builtin_lookup("HTTPGET$");
    EXPECT_EQ(g_use_needed[MOD_GUI], 3);
    EXPECT_STREQ(g_use_needed_name[MOD_GUI], "BUTTON");
    EXPECT_EQ(g_use_needed[MOD_NET], 5);
    EXPECT_STREQ(g_use_needed_name[MOD_NET], "HTTPGET$");
    EXPECT_EQ(g_use_needed[MOD_GAME], 0);
}

// The array is indexed by class number, so it must have MOD_CLASS_COUNT entries in the same order;
// a new class needs a new entry here. The one class without a name gives null.
TEST_F(SymbolsTest, class_names_in_use_order)
{
    const std::vector<const char*> names = {nullptr, "GUI", "GAME", "GPIO", "SOUND",
                                            "NET",   "DB",  "SERIAL"};
    for (int32_t c = 0; c < MOD_CLASS_COUNT; c++) {
        SCOPED_TRACE(c);
        if (names[c]) {
            EXPECT_STREQ(module_class_name(c), names[c]);
            EXPECT_EQ(module_class_of_name(names[c]), c);
        } else {
            EXPECT_EQ(module_class_name(c), nullptr);
        }
    }
    // The comparison is exact: lower case, a shortened name and a longer one are all refused, and
    // so is CORE, which USE cannot name.
    for (const char* other : {"CORE", "gui", "GU", "GUIS", ""})
        EXPECT_EQ(module_class_of_name(other), -1) << other;
}

// ---- Procedures

struct FindCase {
    const char* name;
    const char* cur_file;
    const char* expected;  // procedure name found, or nullptr
};

// The running file decides what a bare name means. From lib/m.bas, DOIT finds M.DOIT ahead of the
// main program's DOIT, while INNER is unknown from the main program. L.HELPER is found through the
// alias as M.HELPER. L.DOIT is found although DOIT is not in the public list, so this lookup does
// not repeat the PUBLIC check made when tokens are joined.
TEST_F(SymbolsTest, run_time_procedure_lookup)
{
    Module* m = add_module("M", "lib/m.bas", {"HELPER"}, false);
    add_alias("L", m);
    add_procedure("DOIT");
    add_procedure("M.DOIT");
    add_procedure("M.HELPER");
    add_procedure("M.INNER");
    const std::vector<FindCase> cases = {
        {"DOIT", nullptr, "DOIT"},
        {"DOIT", "lib/m.bas", "M.DOIT"},
        {"INNER", "lib/m.bas", "M.INNER"},
        {"INNER", nullptr, nullptr},
        {"HELPER", nullptr, nullptr},
        {"M.HELPER", nullptr, "M.HELPER"},
        {"L.HELPER", nullptr, "M.HELPER"},
        {"L.DOIT", "other.bas", "M.DOIT"},
        {"Z.HELPER", nullptr, nullptr},
        {"NONE", "lib/m.bas", nullptr},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " from " + (c.cur_file ? c.cur_file : "main"));
        g_cur_file = c.cur_file;
        Procedure* proc = find_procedure(c.name);
        if (c.expected) {
            ASSERT_NE(proc, nullptr);
            EXPECT_STREQ(proc->name, c.expected);
        } else {
            EXPECT_EQ(proc, nullptr);
        }
    }
}

TEST_F(SymbolsTest, bare_name_reaches_a_module_used_with_all)
{
    Module* m = add_module("M", "lib/m.bas", {"HELPER"}, false);
    add_procedure("M.HELPER");
    EXPECT_EQ(find_procedure("HELPER"), nullptr);
    // Changing the flag takes effect at the next call, so find_procedure must not remember the
    // earlier miss. find_procedure_exact still fails at the end because it compares the full name
    // without trying any module.
    m->all_visible = 1;
    Procedure* proc = find_procedure("HELPER");
    ASSERT_NE(proc, nullptr);
    EXPECT_STREQ(proc->name, "M.HELPER");
    EXPECT_EQ(find_procedure_exact("HELPER"), nullptr);
}

TEST_F(SymbolsTest, external_procedure_is_told_it_cannot_see_main_variables)
{
    // g_main_table keeps its variables between tests, so the variable may already exist when the
    // test is repeated in one process. The unusual name keeps it from clashing with names used
    // elsewhere.
    if (!var_table_find(&g_main_table, "SYMBOLS_TEST_X"))
        var_table_add(&g_main_table, "SYMBOLS_TEST_X");
    Procedure* proc = add_procedure("S");
    // Own locals together with null globals are what mark a procedure as EXTERNAL. A name missing
    // from the main table raises no error even then, because it is simply a new local.
    Scope external = {new_table(), nullptr, proc, {}};
    g_scope = &external;
    try {
        check_external_visibility("SYMBOLS_TEST_X");
        ADD_FAILURE() << "no error raised";
    } catch (const ErrorUnwind&) {
        EXPECT_STREQ(g_error_text,
                     "SYMBOLS_TEST_X belongs to the main program - EXTERNAL S does not see it. "
                     "Pass it as a parameter, add SHARED SYMBOLS_TEST_X in S, or remove EXTERNAL");
    }
    EXPECT_NO_THROW(check_external_visibility("SYMBOLS_TEST_ONLY_LOCAL"));

    Scope ordinary = {new_table(), &g_main_table, proc, {}};
    g_scope = &ordinary;
    EXPECT_NO_THROW(check_external_visibility("SYMBOLS_TEST_X"));
    // Globals are null here too, but the locals are the main table itself, so the variable is
    // visible and no error is due. Testing for null globals alone would wrongly refuse this scope.
    Scope on_main_table = {&g_main_table, nullptr, proc, {}};
    g_scope = &on_main_table;
    EXPECT_NO_THROW(check_external_visibility("SYMBOLS_TEST_X"));
    g_scope = &g_main_scope;
    EXPECT_NO_THROW(check_external_visibility("SYMBOLS_TEST_X"));
}

// The node kind changes the answer. LEN as a call is a built-in, but LEN as a variable node
// resolves to neither, while F resolves to the procedure in both forms. The result is stored in
// the node: the number in subkind for a built-in, the pointer in proc for a procedure.
TEST_F(SymbolsTest, call_nodes_are_resolved_once)
{
    Procedure* f = add_procedure("F");
    Node* len = node(NODE_CALL, "LEN");
    Node* call_f = node(NODE_CALL, "F");
    Node* var_f = node(NODE_VARIABLE, "F");
    Node* var_len = node(NODE_VARIABLE, "LEN");
    Node* later = node(NODE_CALL, "G");
    EXPECT_EQ(resolve_call_node(len), RESOLVED_BUILTIN);
    EXPECT_EQ(len->subkind, 41);
    EXPECT_EQ(resolve_call_node(call_f), RESOLVED_PROCEDURE);
    EXPECT_EQ(call_f->proc, f);
    EXPECT_EQ(resolve_call_node(var_f), RESOLVED_PROCEDURE);
    EXPECT_EQ(resolve_call_node(var_len), RESOLVED_NEITHER);
    EXPECT_EQ(resolve_call_node(later), RESOLVED_NEITHER);

    // The cache is never reset, even when the names change meaning.
    add_procedure("G");
    // With the list empty, F can no longer be found by name, so the answer for call_f below has to
    // come from the node. The procedure object itself stays alive in procedures_, which keeps the
    // stored pointer valid.
    g_procedures = nullptr;
    EXPECT_EQ(resolve_call_node(later), RESOLVED_NEITHER);
    EXPECT_EQ(resolve_call_node(call_f), RESOLVED_PROCEDURE);
    EXPECT_EQ(resolve_call_node(len), RESOLVED_BUILTIN);
}

// ---- CONST guard

std::string guard_error(const char* what)
{
    try {
        const_guard(what);
    } catch (const ErrorUnwind&) {
        return g_error_text;
    }
    return "";
}

TEST_F(SymbolsTest, const_guard_names_the_const_and_its_line)
{
    g_consts.push_back(ConstEntry{text("LIMIT"), nullptr, 4});
    g_consts.push_back(ConstEntry{text("M.MAXIMUM"), nullptr, 9});
    tokenize("limit = 3\nmaximum = 1\n\"limit\"\n");
    g_token_pos = 0;
    EXPECT_EQ(guard_error("be changed"), "LIMIT is a CONST (line 4) - it cannot be changed");
    EXPECT_STREQ(g_tokens[0].text, "LIMIT");

    // The positions are searched for because line-end tokens also take up places in g_tokens. The
    // text is checked for null before strcmp, as number tokens may have none.
    size_t maximum = 0, literal = 0;
    for (size_t i = 0; i < g_tokens.size(); i++) {
        if (g_tokens[i].text && strcmp(g_tokens[i].text, "MAXIMUM") == 0)
            maximum = i;
        if (g_tokens[i].kind == TOK_STRING)
            literal = i;
    }
    g_token_pos = static_cast<int32_t>(maximum);
    // The CONST is stored as M.MAXIMUM, so the bare word does not match it in the main program.
    // Once M is being parsed, the guard tries the qualified name and finds it, but the message and
    // the token keep the word as written.
    EXPECT_EQ(guard_error("be a FOR variable"), "");
    g_parsing_module = add_module("M", "m.bas", {}, false);
    EXPECT_EQ(guard_error("be a FOR variable"),
              "MAXIMUM is a CONST (line 9) - it cannot be a FOR variable");
    EXPECT_STREQ(g_tokens[maximum].text, "MAXIMUM");

    // A string literal is not a name, so the guard passes it even though it spells out a CONST.
    g_token_pos = static_cast<int32_t>(literal);
    EXPECT_EQ(guard_error("be changed"), "");
}

// The same statement raises an error in the test above; here g_consts is empty after reset(), so
// the token matches nothing.
TEST_F(SymbolsTest, const_guard_is_silent_without_consts)
{
    tokenize("limit = 3\n");
    g_token_pos = 0;
    EXPECT_EQ(guard_error("be changed"), "");
}

// ---- Name lists

TEST_F(SymbolsTest, assigned_name_is_not_repeated_within_the_last_eight)
{
    note_assigned_name("A");
    note_assigned_name("B");
    note_assigned_name("A");
    // A null name is ignored, so the list still holds just A and B.
    note_assigned_name(nullptr);
    EXPECT_EQ(g_assigned_names.items.size(), 2u);
    for (const char* name : {"C", "D", "E", "F", "G", "H", "I"})
        note_assigned_name(name);
    // The list is now A to I, nine names, and the last eight start at B. B is therefore skipped,
    // while A lies just outside and is added as the tenth. Code that reads this list has to expect
    // duplicates.
    note_assigned_name("B");  // eighth from the end: still recent
    EXPECT_EQ(g_assigned_names.items.size(), 9u);
    note_assigned_name("C");
    note_assigned_name("A");  // ninth from the end: noted again
    EXPECT_EQ(g_assigned_names.items.size(), 10u);
    EXPECT_STREQ(g_assigned_names.items.back(), "A");
}

TEST_F(SymbolsTest, unique_list_keeps_copies_once)
{
    StrList list;
    // A writable array, so the test can change it after adding. WORD is still found and XORD is
    // not, which shows that the list made its own copy.
    char name[] = "WORD";
    EXPECT_EQ(strlist_add_unique(&list, name), 1);
    EXPECT_EQ(strlist_add_unique(&list, "WORD"), 0);
    EXPECT_EQ(strlist_add_unique(&list, "WORD$"), 1);
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_NE(list.items[0], name);
    name[0] = 'X';
    EXPECT_TRUE(strlist_contains(&list, "WORD"));
    EXPECT_FALSE(strlist_contains(&list, "XORD"));
    // This list is local and unknown to the fixture, so its copies have to be freed here.
    clear_list(&list);
}

TEST_F(SymbolsTest, checker_lists)
{
    local_names_add("N");
    EXPECT_TRUE(strlist_contains(&g_local_names, "N"));
    Node* call = node(NODE_CALL, "F");
    call_node_list_add(call);
    ASSERT_EQ(g_call_nodes.size(), 1u);
    // The list keeps the pointer and not a copy of the node, so a node must live as long as its
    // entry.
    EXPECT_EQ(g_call_nodes[0], call);
    strlist_add_unique(&g_known_procedures, "SETUP");
    EXPECT_EQ(is_known_procedure_name("SETUP"), 1);
    // The whole name has to match; SETUP is only the beginning of SETUP2.
    EXPECT_EQ(is_known_procedure_name("SETUP2"), 0);
}

}  // namespace
