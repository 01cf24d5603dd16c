// Values, arrays and structures: copies and NULL-for-empty text, comparison rules,
// rounding, DIM bounds and limits, element and field addressing, nesting depth, the
// DIM {...} initialiser, list growth and the array arguments of built-ins. Programs are
// built here as small node trees in a scope of their own.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/node.h"
#include "core/symbols.h"
#include "core/value.h"

namespace {

// One field for add_type. Null dims means a single value, not an array, and a null type_name
// leaves the kind to the field's name: NAME$ holds text, X a number.
struct FieldSpec {
    const char* name;
    Node* dims;
    const char* type_name;
};

// Gives every test a procedure-like scope (locals and program tables of its own), its
// own TYPE list and procedure list, and frees what the tests left in the tables.
class ValuesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The interpreter state is global, so it is put aside here and put back in TearDown.
        // Otherwise types and procedures of one test would be visible in the next, and the globals
        // would point at storage that the fixture has already destroyed.
        saved_scope_ = g_scope;
        saved_types_ = g_types;
        saved_procedures_ = g_procedures;
        saved_errcode_ = g_errcode;
        // Two separate tables let the tests see where a name was created: an unknown assignment
        // target must appear in globals, not in locals.
        scope_.locals = var_table_new();
        scope_.globals = var_table_new();
        g_scope = &scope_;
        g_types = nullptr;
        g_procedures = nullptr;
    }
    void TearDown() override
    {
        release_table(scope_.locals);
        release_table(scope_.globals);
        g_scope = saved_scope_;
        g_types = saved_types_;
        g_procedures = saved_procedures_;
        g_errcode = saved_errcode_;
    }

    static void release_table(VarTable* table)
    {
        if (!table)
            return;
        // Arrays are freed through their owning variable, and an array that a variable merely
        // borrows is left alone. The array fields are cleared before value_release and
        // var_table_free run, so neither of them meets a pointer to freed memory.
        for (Variable* var = table->all; var; var = var->table_next) {
                if (var->owns_array)
                    array_free(var->array);
                var->array = nullptr;
                var->owns_array = 0;
                var->is_array = 0;
                value_release(&var->value);
            }
        var_table_free(table);
    }

    // Makes a zeroed node owned by the fixture. Each node has its own allocation, so pointers
    // between nodes stay valid while nodes_ grows, and tests do not free their trees.
    Node* node(int32_t kind)
    {
        nodes_.push_back(std::make_unique<Node>());
        Node* n = nodes_.back().get();
        *n = Node{};
        n->kind = kind;
        return n;
    }
    Node* num(double x)
    {
        Node* n = node(NODE_NUMBER);
        n->number = x;
        return n;
    }
    Node* str(const char* text)
    {
        Node* n = node(NODE_STRING);
        // The node points at the caller's text without copying it, so the text must live as long
        // as the tree. Literals do; text cut out at run time is kept in texts_ for this reason.
        n->name = const_cast<char*>(text);
        return n;
    }
    Node* named(int32_t kind, const char* name)
    {
        Node* n = node(kind);
        n->name = const_cast<char*>(name);
        return n;
    }
    Node* var(const char* name) { return named(NODE_VARIABLE, name); }
    Node* call(const char* name, std::vector<Node*> args)
    {
        Node* n = named(NODE_CALL, name);
        // The arguments become a sibling list under child1. The same node form stands for a
        // function call and for an array element, so "A(1)" is built here too.
        n->child1 = chain(args);
        return n;
    }
    Node* field(Node* base, const char* name)
    {
        Node* n = named(NODE_FIELD, name);
        n->child1 = base;
        return n;
    }
    Node* field_at(Node* base, const char* name, std::vector<Node*> indices)
    {
        Node* n = field(base, name);
        // The flag records that an index list was written, which tells R.TAGS(2) from plain
        // R.TAGS. The indices hang under child2, because child1 already holds the base.
        n->flag = 1;
        n->child2 = chain(indices);
        return n;
    }
    static Node* chain(const std::vector<Node*>& items)
    {
        // Links the items through their next pointers and returns the first, or null for an empty
        // list. Writing i + 1 < size avoids the unsigned wrap that size - 1 would give for no
        // items. The last item's next is not touched, so items should be nodes that are not
        // already part of a longer list.
        for (size_t i = 0; i + 1 < items.size(); i++)
            items[i]->next = items[i + 1];
        return items.empty() ? nullptr : items[0];
    }
    // One dimension: upper alone (lower from base) or lower TO upper.
    Node* dim(Node* upper, double base = 0) { return dim_range(nullptr, upper, base); }
    // A null lower means that the dimension starts at base, which travels in number. So
    // dim(num(3), 0) covers 0 to 3, four elements, and dim(num(3), 1) covers 1 to 3, three
    // elements.
    Node* dim_range(Node* lower, Node* upper, double base = 0)
    {
        Node* n = node(NODE_DIM_BOUND);
        n->child1 = lower;
        n->child2 = upper;
        n->number = base;
        return n;
    }
    Node* empty_marker(double base)
    {
        Node* n = node(NODE_DIM_BOUND);
        // Flag 2 marks a list without bounds. array_create turns it into one dimension with extent
        // 0 whose lower bound is the given base, ready for array_list_grow.
        n->flag = 2;
        n->number = base;
        return n;
    }
    Node* dims(std::vector<Node*> list) { return chain(list); }

    // Brace text such as {{1,-2},{"a"}} as NODE_INIT_LIST trees.
    Node* braces(const std::string& text)
    {
        size_t pos = 0;
        return parse_braces(text, &pos);
    }
    // On entry *pos is at the opening brace, on return just past the matching closing one. Nested
    // calls share this cursor, which is how an outer list continues after an inner one. The text
    // must be well formed and without spaces, since commas are skipped and anything else is taken
    // as an item.
    Node* parse_braces(const std::string& text, size_t* pos)
    {
        Node* list = node(NODE_INIT_LIST);
        std::vector<Node*> items;
        (*pos)++;  // "{"
        while (text[*pos] != '}') {
            if (text[*pos] == ',') {
                (*pos)++;
                continue;
            }
            items.push_back(parse_init_item(text, pos));
        }
        (*pos)++;
        list->child1 = chain(items);
        // The count covers direct items: {{1,2},{3}} gets 2 at the outer level, and its inner
        // lists get 2 and 1.
        list->number = static_cast<double>(items.size());
        return list;
    }
    Node* parse_init_item(const std::string& text, size_t* pos)
    {
        char c = text[*pos];
        if (c == '{')
            return parse_braces(text, pos);
        if (c == '"') {
            size_t end = text.find('"', *pos + 1);
            // The text between the quotes is a temporary, so it is stored first and the node is
            // given a pointer to the stored copy.
            texts_.push_back(text.substr(*pos + 1, end - *pos - 1));
            *pos = end + 1;
            return str(texts_.back().c_str());
        }
        if (c == '-') {
            (*pos)++;
            // A minus sign becomes a NEG node around the number that follows, so -2 is built as
            // NEG(2) and not as a negative constant. Initialiser values therefore include an
            // expression that has to be evaluated.
            Node* n = node(NODE_NEG);
            n->child1 = parse_init_item(text, pos);
            return n;
        }
        size_t used = 0;
        // stod reports how many characters it used, and the cursor moves by that many. In "0.5}"
        // it uses three and stops at the brace.
        double x = std::stod(text.substr(*pos), &used);
        *pos += used;
        return num(x);
    }

    // Builds a type from the specs and puts it at the head of g_types. Names are kept as pointers
    // into the caller's text, and nested types are referred to by name, so they are looked up when
    // a structure is created.
    TypeDesc* add_type(const char* name, std::vector<FieldSpec> fields)
    {
        // The list and the descriptor have allocations of their own, so adding further types does
        // not move them. The extra slot keeps the allocation non-empty for a type without fields.
        field_lists_.push_back(std::make_unique<TypeField[]>(fields.size() + 1));
        TypeField* list = field_lists_.back().get();
        for (size_t i = 0; i < fields.size(); i++)
            list[i] = TypeField{const_cast<char*>(fields[i].name), fields[i].dims,
                                const_cast<char*>(fields[i].type_name)};
        types_.push_back(std::make_unique<TypeDesc>());
        TypeDesc* type = types_.back().get();
        *type = TypeDesc{const_cast<char*>(name), 1, static_cast<int32_t>(fields.size()), list,
                         g_types};
        g_types = type;
        return type;
    }

    Procedure* add_procedure(const char* name, int is_function)
    {
        procedures_.push_back(std::make_unique<Procedure>());
        Procedure* proc = procedures_.back().get();
        *proc = Procedure{};
        proc->name = const_cast<char*>(name);
        proc->is_function = is_function;
        // Linked in at the head of g_procedures, which TearDown resets, so the procedure is known
        // for the current test alone.
        proc->next = g_procedures;
        g_procedures = proc;
        return proc;
    }

    Variable* array_variable(VarTable* table, const char* name, ArrayData* array)
    {
        Variable* v = var_table_add(table, name);
        v->is_array = 1;
        // The variable takes over the array, and release_table frees it at the end. A test that
        // frees such an array itself must clear the variable's pointer as well.
        v->owns_array = 1;
        v->array = array;
        return v;
    }
    Variable* struct_variable(const char* name, TypeDesc* type)
    {
        Variable* v = var_table_add(scope_.locals, name);
        // Depth 0 marks a top-level instance; nested structures count upwards from there.
        struct_create(&v->value, type, 0);
        return v;
    }
    // A one-dimensional list lower..lower+n-1 of the given numbers.
    ArrayData* number_list(std::vector<double> values, int32_t lower = 1)
    {
        // The upper bound is lower + n - 1, so {10, 20} from 1 gives 1 TO 2. The list must not be
        // empty, because 1 TO 0 is refused as an invalid range.
        ArrayData* array = array_create(dim_range(num(lower), num(lower + values.size() - 1.0)),
                                        "L", nullptr, 0);
        for (size_t i = 0; i < values.size(); i++)
            array->items[i].number = values[i];
        return array;
    }

    // Runs f and returns the message of the error it raised, or "" when it finished normally.
    // g_error_text is read only after an ErrorUnwind, so text left by an earlier error is not
    // mistaken for a new one. The result is a copy and does not change when the next error is
    // raised.
    template <class F>
    static std::string error_of(F f)
    {
        try {
            f();
        } catch (const ErrorUnwind&) {
            return g_error_text;
        }
        return "";
    }

    Scope scope_{};

private:
    Scope* saved_scope_ = nullptr;
    TypeDesc* saved_types_ = nullptr;
    Procedure* saved_procedures_ = nullptr;
    int32_t saved_errcode_ = 0;
    // These owners are destroyed with the fixture object, after TearDown has run. Values released
    // there can still reach their type descriptors.
    std::vector<std::unique_ptr<Node>> nodes_;
    std::deque<std::string> texts_;  // node names point into it, so it must not move
    std::vector<std::unique_ptr<TypeField[]>> field_lists_;
    std::vector<std::unique_ptr<TypeDesc>> types_;
    std::vector<std::unique_ptr<Procedure>> procedures_;
};

Value string_value(const char* text)
{
    Value v;
    // The returned struct carries the text pointer made for the local v, so the text now belongs
    // to the caller, who gives it back with value_release.
    return *make_string_value(&v, text);
}

// ---- Values ----------------------------------------------------------------------

TEST_F(ValuesTest, empty_text_is_stored_as_null)
{
    // Empty text has a single form, a null pointer, whether it came from "" or from null. No text
    // is allocated for it, so v can be overwritten below without a release.
    Value v = string_value("");
    EXPECT_EQ(v.kind, VAL_STRING);
    EXPECT_EQ(v.text, nullptr);
    v = string_value(nullptr);
    EXPECT_EQ(v.text, nullptr);

    const char* source = "abc";
    v = string_value(source);
    EXPECT_STREQ(v.text, "abc");
    // A different address shows that the text was duplicated, so the value does not depend on the
    // life of the source.
    EXPECT_NE(v.text, source);

    // An empty string on the heap breaks the null-for-empty rule on purpose. Assigning and copying
    // must both turn it into null instead of passing the odd form on.
    char* heap_empty = static_cast<char*>(mem_alloc(1));
    heap_empty[0] = '\0';
    Value src{};
    src.kind = VAL_STRING;
    src.text = heap_empty;
    value_assign(&v, &src);
    EXPECT_EQ(v.kind, VAL_STRING);
    EXPECT_EQ(v.text, nullptr);
    Value copy;
    value_copy(&copy, &src);
    EXPECT_EQ(copy.text, nullptr);
    value_release(&src);
    // Releasing a string keeps its kind and leaves empty text, whereas a released structure turns
    // into the number 0.
    EXPECT_EQ(src.kind, VAL_STRING);
    EXPECT_EQ(src.text, nullptr);
}

struct AppendCase {
    const char* start;     // nullptr for the empty text
    bool noted_first;      // the ASCII note worked out before the first append
    std::vector<std::string> pieces;
    int64_t ascii_length;  // -1: not plain ASCII
};

// Whatever a text held and whatever is added, the text and its ASCII note stay right,
// and copies are plain texts of their own.
TEST_F(ValuesTest, appending_in_place_keeps_text_and_notes_right)
{
    std::string many_bytes;
    std::vector<std::string> many_pieces;
    // Piece lengths run through 0 to 6 again and again, so empty pieces are mixed in. The 300
    // pieces add 897 bytes, enough to make the text outgrow its storage repeatedly; with the
    // starting "x" the ASCII length is 898.
    for (int i = 0; i < 300; i++) {
        many_pieces.push_back(std::string(static_cast<size_t>(i % 7), static_cast<char>('a' + i % 26)));
        many_bytes += many_pieces.back();
    }
    // The bytes C5 BC and C3 B3 are two-byte UTF-8 characters. One of them anywhere makes the
    // answer -1 for good: adding "a" later does not bring a length back, and adding one to a text
    // already noted as 3 long must cancel that note.
    const std::vector<AppendCase> cases = {
        {nullptr, false, {"a"}, 1},
        {nullptr, false, {"", "b", ""}, 1},
        {"abc", false, {"d", "ef"}, 6},
        {"abc", true, {"d", "ef"}, 6},
        {"abc", true, {"\xc5\xbc"}, -1},
        {"\xc5\xbc", false, {"a", "b"}, -1},
        {"\xc5\xbc", true, {"a"}, -1},
        {"x", false, many_pieces, static_cast<int64_t>(many_bytes.size()) + 1},
        {"x", true, {"\xc3\xb3", "y"}, -1},
    };
    for (const AppendCase& c : cases) {
        std::string expected = c.start ? c.start : "";
        SCOPED_TRACE(expected);
        Value v = string_value(c.start);
        if (c.noted_first)
            value_ascii_length(&v);
        for (const std::string& piece : c.pieces) {
            value_append_text(&v, piece.data(), piece.size());
            expected += piece;
            // Checked after each piece, so a failure shows at the append that caused it and not at
            // the end of 300.
            ASSERT_STREQ(value_text(&v), expected.c_str());
        }
        EXPECT_EQ(value_ascii_length(&v), c.ascii_length);
        // Asked twice on purpose: the first call may have to scan the text, the second may use
        // what was noted, and both must agree.
        EXPECT_EQ(value_ascii_length(&v), c.ascii_length);
        // Empty pieces stand at the front and in the middle, where they must neither end the batch
        // nor count. Three bytes are added, so 6 becomes 9 while -1 stays -1.
        const TextPiece batch[] = {{"", 0}, {"pq", 2}, {"", 0}, {"r", 1}};
        value_append_texts(&v, batch, 4);
        expected += "pqr";
        EXPECT_STREQ(value_text(&v), expected.c_str());
        EXPECT_EQ(value_ascii_length(&v), c.ascii_length < 0 ? -1 : c.ascii_length + 3);
        Value copy;
        value_copy(&copy, &v);
        EXPECT_STREQ(value_text(&copy), expected.c_str());
        // The original has been measured and appended to by now, yet its copy starts with number
        // 0, so nothing kept beside the text is carried over.
        EXPECT_EQ(copy.number, 0);
        value_append_text(&copy, "!", 1);
        // The original is compared after the copy has grown; if they shared storage, the "!" would
        // show up here or the pointer could be stale.
        EXPECT_STREQ(value_text(&v), expected.c_str());
        value_release(&copy);
        value_release(&v);
        EXPECT_EQ(v.number, 0);
    }
}

TEST_F(ValuesTest, assign_duplicates_text_and_replaces_any_kind)
{
    Value dst = string_value("old");
    Value src = string_value("new");
    value_assign(&dst, &src);
    EXPECT_STREQ(dst.text, "new");
    EXPECT_NE(dst.text, src.text);
    Value n = number_value(7);
    // A number replaces text here, so the old text has to be given up and the kind changed. After
    // this dst owns nothing and needs no release.
    value_assign(&dst, &n);
    EXPECT_EQ(dst.kind, VAL_NUMBER);
    EXPECT_EQ(dst.number, 7);
    // Assigning a value to itself must keep the text. Releasing the target before duplicating the
    // source would destroy the very text to be copied.
    value_assign(&src, &src);
    EXPECT_STREQ(src.text, "new");
    value_release(&src);
}

TEST_F(ValuesTest, structure_assignment_is_a_deep_copy)
{
    // POINT has one field of each sort that needs its own treatment in a copy: a plain number, a
    // heap text and an array. BOX puts it one level down, so the copy has to descend through a
    // nested structure too.
    TypeDesc* point = add_type("POINT", {{"X", nullptr, nullptr},
                                         {"NAME$", nullptr, nullptr},
                                         {"TAGS", dims({dim(num(2), 1)}), nullptr}});
    add_type("BOX", {{"CORNER", nullptr, "POINT"}, {"W", nullptr, nullptr}});
    Value src;
    struct_create(&src, type_find("BOX"), 0);
    Value* corner = &src.structure->fields[0];
    ASSERT_EQ(corner->kind, VAL_STRUCT);
    ASSERT_EQ(corner->structure->type, point);
    corner->structure->fields[0].number = 3;
    Value name = string_value("here");
    value_assign(&corner->structure->fields[1], &name);
    // TAGS runs from 1 to 2, so items[1] is TAGS(2).
    corner->structure->fields[2].array->items[1].number = 9;

    // The target starts as a number, so the assignment also has to change its kind.
    Value dst = number_value(1);
    value_assign(&dst, &src);
    ASSERT_EQ(dst.kind, VAL_STRUCT);
    Value* copied = &dst.structure->fields[0];
    EXPECT_NE(copied->structure, corner->structure);
    EXPECT_EQ(copied->structure->fields[0].number, 3);
    EXPECT_STREQ(copied->structure->fields[1].text, "here");
    EXPECT_NE(copied->structure->fields[1].text, corner->structure->fields[1].text);
    ArrayData* tags = copied->structure->fields[2].array;
    EXPECT_NE(tags, corner->structure->fields[2].array);
    EXPECT_EQ(tags->items[1].number, 9);

    // Now the copy is changed in all three fields. The source must still read 3, "here" and 9; a
    // shared text, array or inner structure would show the new values.
    copied->structure->fields[0].number = 5;
    Value other = string_value("there");
    value_assign(&copied->structure->fields[1], &other);
    tags->items[1].number = 1;
    EXPECT_EQ(corner->structure->fields[0].number, 3);
    EXPECT_STREQ(corner->structure->fields[1].text, "here");
    EXPECT_EQ(corner->structure->fields[2].array->items[1].number, 9);

    value_release(&name);
    value_release(&other);
    value_release(&dst);
    value_release(&src);
    // Releasing a structure turns the value into the number 0, so no pointer to the freed fields
    // remains.
    EXPECT_EQ(src.kind, VAL_NUMBER);
    EXPECT_EQ(src.number, 0);
}

TEST_F(ValuesTest, copy_of_an_array_keeps_bounds_and_drops_spare_capacity)
{
    ArrayData* list = array_create(empty_marker(0), "L$", nullptr, 0);
    // Growing only provides room, it adds no element. The caller fills the slot and then raises
    // total and extent[0] together, as done by hand below.
    array_list_grow(list);
    make_string_value(&list->items[0], "first");
    list->total = 1;
    list->extent[0] = 1;
    Value src{};
    src.kind = VAL_ARRAY;
    src.array = list;
    Value copy;
    value_copy(&copy, &src);
    ASSERT_EQ(copy.kind, VAL_ARRAY);
    // The original has spare slots from the growth step, the copy is sized to its one element.
    // Capacity 0 stands for a block without spare room.
    EXPECT_EQ(copy.array->capacity, 0);
    EXPECT_EQ(copy.array->ndims, 1);
    EXPECT_EQ(copy.array->lower[0], 0);
    EXPECT_EQ(copy.array->extent[0], 1);
    EXPECT_STREQ(copy.array->items[0].text, "first");
    EXPECT_NE(copy.array->items[0].text, list->items[0].text);
    value_release(&copy);

    ArrayData* empty = array_create(empty_marker(1), "E", nullptr, 0);
    src.array = empty;
    value_copy(&copy, &src);
    EXPECT_EQ(copy.array->total, 0);
    EXPECT_EQ(copy.array->lower[0], 1);
    // Even an array without elements has a real block behind items.
    EXPECT_NE(copy.array->items, nullptr);
    value_release(&copy);
    // src merely pointed at these arrays in turn and does not own them, so they are freed directly
    // and src is not released.
    array_free(list);
    array_free(empty);
}

// For a case with a message, expected is unused, because value_compare raises the error before
// giving an order. An empty error means that the order is checked.
struct CompareCase {
    const char* label;
    Value a;
    Value b;
    int expected;
    const char* error;
};

TEST_F(ValuesTest, compare_rules_and_messages)
{
    TypeDesc* point = add_type("POINT", {{"X", nullptr, nullptr}});
    Value s1;
    struct_create(&s1, point, 0);
    Value s2;
    struct_create(&s2, point, 0);
    // A comparison with NaN gives 0, the same answer as for equal numbers, whichever side it is
    // on.
    Value nan = number_value(std::nan(""));
    // Built by hand as a string with null text. It owns nothing, so both sides of a case can share
    // it.
    Value null_text{};
    null_text.kind = VAL_STRING;
    // Text is compared by unsigned bytes: C3 is 195 and comes after "z" at 122, while as a signed
    // char it would be -61 and come first. In the same way "a" at 97 is greater than "B" at 66.
    std::vector<CompareCase> cases = {
        {"1 < 2", number_value(1), number_value(2), -1, ""},
        {"2 > 1", number_value(2), number_value(1), 1, ""},
        {"-0 = 0", number_value(-0.0), number_value(0), 0, ""},
        {"NaN left", nan, number_value(1), 0, ""},
        {"NaN right", number_value(1), nan, 0, ""},
        {"a < b", string_value("a"), string_value("b"), -1, ""},
        {"a > B bytewise", string_value("a"), string_value("B"), 1, ""},
        {"ab > a", string_value("ab"), string_value("a"), 1, ""},
        {"NULL = empty", null_text, null_text, 0, ""},
        {"NULL < a", null_text, string_value("a"), -1, ""},
        {"bytes unsigned", string_value("\xC3\xA9"), string_value("z"), 1, ""},
        {"number with string", number_value(1), string_value("1"), 0,
         "Cannot compare a number with a string"},
        {"string with number", string_value("1"), number_value(1), 0,
         "Cannot compare a number with a string"},
        {"structure with number", s1, number_value(1), 0,
         "Structures cannot be compared - compare their fields"},
        {"string with structure", string_value("x"), s2, 0,
         "Structures cannot be compared - compare their fields"},
        {"two structures", s1, s2, 0, "Structures cannot be compared - compare their fields"},
    };
    for (CompareCase& c : cases) {
        SCOPED_TRACE(c.label);
        // 99 is not among the expected orders, so a result that was never assigned cannot pass as
        // a real one.
        int order = 99;
        EXPECT_EQ(error_of([&] { order = value_compare(&c.a, &c.b); }), c.error);
        if (!*c.error) {
            EXPECT_EQ(order, c.expected);
        }
        // Strings belong to their case and are released here. s1 and s2 are shared by several
        // cases, so releasing them inside the loop would free the same structure more than once;
        // they follow after it.
        if (c.a.kind == VAL_STRING)
            value_release(&c.a);
        if (c.b.kind == VAL_STRING)
            value_release(&c.b);
    }
    value_release(&s1);
    value_release(&s2);
}

TEST_F(ValuesTest, numeric_result_must_be_finite)
{
    const char* message = "Overflow or invalid numeric operation";
    // HUGE_VAL is infinity for IEEE doubles. Both infinities and NaN are refused with one message,
    // while 1e308, close to the largest double, still passes.
    EXPECT_EQ(error_of([] { check_numeric_result(HUGE_VAL); }), message);
    EXPECT_EQ(error_of([] { check_numeric_result(-HUGE_VAL); }), message);
    EXPECT_EQ(error_of([] { check_numeric_result(std::nan("")); }), message);
    EXPECT_EQ(error_of([] { check_numeric_result(1e308); }), "");
}

struct RoundCase {
    double x;
    int32_t as_int;
    int64_t as_long;
};

TEST_F(ValuesTest, rounding_is_floor_of_x_plus_half_and_saturates)
{
    // Halves go upwards, also below zero: -2.5 + 0.5 is -2 and stays -2, but -2.5001 + 0.5 is
    // -2.0001 and its floor is -3. Results outside the type stop at its limit: 2147483647.5 rounds
    // to 2147483648, one too many for 32 bits but fine for 64. NaN gives the minimum of both
    // types.
    const std::vector<RoundCase> cases = {
        {0, 0, 0},
        {0.5, 1, 1},
        {1.5, 2, 2},
        {2.5, 3, 3},
        {-0.5, 0, 0},
        {-1.5, -1, -1},
        {-2.5, -2, -2},
        {2.4999, 2, 2},
        {-2.5001, -3, -3},
        {2147483646.4, 2147483646, 2147483646},
        {2147483647.5, INT32_MAX, 2147483648LL},
        {-2147483648.4, INT32_MIN, -2147483648LL},
        {-2147483649.0, INT32_MIN, -2147483649LL},
        {4611686018427387904.0, INT32_MAX, 4611686018427387904LL},
        {1e20, INT32_MAX, INT64_MAX},
        {-1e20, INT32_MIN, INT64_MIN},
        {HUGE_VAL, INT32_MAX, INT64_MAX},
        {-HUGE_VAL, INT32_MIN, INT64_MIN},
        {std::nan(""), INT32_MIN, INT64_MIN},
    };
    for (const RoundCase& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(round_to_int(c.x), c.as_int);
        EXPECT_EQ(round_to_long(c.x), c.as_long);
    }
}

TEST_F(ValuesTest, type_lookup_is_exact)
{
    TypeDesc* point = add_type("POINT", {});
    TypeDesc* m_point = add_type("M.POINT", {});
    EXPECT_EQ(type_find("POINT"), point);
    EXPECT_EQ(type_find("M.POINT"), m_point);
    // Case counts and a beginning is not enough, so names must be given in the stored form. The
    // dot in M.POINT is an ordinary part of the name, and POINT does not find it.
    EXPECT_EQ(type_find("point"), nullptr);
    EXPECT_EQ(type_find("POIN"), nullptr);
}

// ---- Array creation ----------------------------------------------------------------

struct CreateCase {
    // The extent is the number of elements in a dimension, not its upper bound: 0 TO 3 has extent
    // 4. Cases that end in an error leave lower and extent empty.
    const char* label;
    std::vector<std::vector<double>> bounds;  // {upper} or {lower, upper}
    double base;
    const char* name;
    std::string error;
    std::vector<int32_t> lower;
    std::vector<int32_t> extent;
};

TEST_F(ValuesTest, dim_bounds_ranges_and_limits)
{
    // Bounds are rounded first, so 0.6 TO 2.5 becomes 1 TO 3. The limit applies to the product:
    // upper bound 7071 from 0 is 7072 elements, and 7072 x 7072 is 50,013,184, just over fifty
    // million. Four dimensions of 100000 multiply to 10^20, which would wrap in 64-bit integers as
    // well, so an unchecked product could look small enough.
    const std::vector<CreateCase> cases = {
        {"a(3) base 0", {{3}}, 0, "A", "", {0}, {4}},
        {"a(3) base 1", {{3}}, 1, "A", "", {1}, {3}},
        {"m(1 TO 2, 1 TO 3)", {{1, 2}, {1, 3}}, 0, "M", "", {1, 1}, {2, 3}},
        {"negative lower", {{-2, 2}}, 1, "A", "", {-2}, {5}},
        {"bounds are rounded", {{0.6, 2.5}}, 0, "A", "", {1}, {3}},
        {"one element", {{4, 4}}, 0, "A", "", {4}, {1}},
        {"four dimensions", {{1}, {1}, {1}, {1}}, 0, "A", "", {0, 0, 0, 0}, {2, 2, 2, 2}},
        {"a(5 TO 4)", {{5, 4}}, 0, "A", "Invalid range for array A (5 TO 4)", {}, {}},
        {"a(-1) base 0", {{-1}}, 0, "A", "Invalid range for array A (0 TO -1)", {}, {}},
        {"7072 x 7072", {{7071}, {7071}}, 0, "BIG", "Array BIG is too large", {}, {}},
        {"one past the limit", {{1, 50000001}}, 0, "A", "Array A is too large", {}, {}},
        {"saturated bounds", {{-1e20, 1e20}}, 0, "A", "Array A is too large", {}, {}},
        {"product past 32 bits",
         {{1, 100000}, {1, 100000}, {1, 100000}, {1, 100000}}, 0, "A", "Array A is too large",
         {}, {}},
        {"five dimensions", {{1}, {1}, {1}, {1}, {1}}, 0, "A", "Too many dimensions (max 4)", {},
         {}},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Node*> list;
        // One number is an upper bound whose lower end comes from base; two numbers are lower TO
        // upper, and base then has no effect.
        for (const std::vector<double>& b : c.bounds)
            list.push_back(b.size() == 1 ? dim(num(b[0]), c.base)
                                         : dim_range(num(b[0]), num(b[1]), c.base));
        ArrayData* array = nullptr;
        EXPECT_EQ(error_of([&] { array = array_create(dims(list), c.name, nullptr, 0); }),
                  c.error);
        // After a refusal no array was handed out, so there is nothing to inspect or free.
        if (!c.error.empty())
            continue;
        ASSERT_NE(array, nullptr);
        ASSERT_EQ(array->ndims, static_cast<int32_t>(c.lower.size()));
        int32_t total = 1;
        for (size_t d = 0; d < c.lower.size(); d++) {
            EXPECT_EQ(array->lower[d], c.lower[d]);
            EXPECT_EQ(array->extent[d], c.extent[d]);
            total *= c.extent[d];
        }
        EXPECT_EQ(array->total, total);
        EXPECT_EQ(array->capacity, 0);
        for (int32_t i = 0; i < array->total; i++)
            EXPECT_EQ(array->items[i].kind, VAL_NUMBER);
        array_free(array);
    }
}

// The one large allocation of the suite (about 1.6 GB): the limit itself must be usable.
TEST_F(ValuesTest, exactly_fifty_million_elements_are_allowed)
{
    ArrayData* array = array_create(
        dims({dim_range(num(1), num(5000)), dim_range(num(1), num(10000))}), "B", nullptr, 0);
    ASSERT_NE(array, nullptr);
    // 5000 x 10000 is exactly the limit, so the size check must refuse what is greater and not
    // what is equal.
    EXPECT_EQ(array->total, MAX_ARRAY_ELEMENTS);
    // Reading the last slot shows that the block reaches its far end and was initialised up to
    // there.
    EXPECT_EQ(array->items[MAX_ARRAY_ELEMENTS - 1].kind, VAL_NUMBER);
    array_free(array);
}

TEST_F(ValuesTest, bound_that_is_not_a_number)
{
    // The upper bound and then the lower one is text. Text is refused even when it looks like a
    // number, as "1" does.
    EXPECT_EQ(error_of([&] { array_create(dim(str("x")), "A", nullptr, 0); }),
              "Expected a number, found a string");
    EXPECT_EQ(error_of([&] { array_create(dim_range(str("1"), num(3)), "A", nullptr, 0); }),
              "Expected a number, found a string");
}

TEST_F(ValuesTest, element_kinds_follow_the_name_and_type)
{
    // Without a type name the array's name decides: T$ gets strings, each starting as null text.
    ArrayData* texts = array_create(dim(num(2)), "T$", nullptr, 0);
    for (int32_t i = 0; i < texts->total; i++) {
        EXPECT_EQ(texts->items[i].kind, VAL_STRING);
        EXPECT_EQ(texts->items[i].text, nullptr);
    }
    array_free(texts);

    TypeDesc* point = add_type("POINT", {{"X", nullptr, nullptr}});
    ArrayData* points = array_create(dim(num(1)), "P", "POINT", 0);
    EXPECT_EQ(points->element_type, point);
    // Each element is a complete structure from the start, so a field can be used without creating
    // the element first.
    for (int32_t i = 0; i < points->total; i++) {
        ASSERT_EQ(points->items[i].kind, VAL_STRUCT);
        EXPECT_EQ(points->items[i].structure->type, point);
    }
    array_free(points);

    // Null dims give an array of no dimensions that still has one element, because total starts
    // from 1 and no extent multiplies it.
    ArrayData* scalar = array_create(nullptr, "S$", nullptr, 0);
    EXPECT_EQ(scalar->ndims, 0);
    EXPECT_EQ(scalar->total, 1);
    EXPECT_EQ(scalar->items[0].kind, VAL_STRING);
    array_free(scalar);

    ArrayData* list = array_create(empty_marker(1), "L", "POINT", 0);
    EXPECT_EQ(list->ndims, 1);
    EXPECT_EQ(list->lower[0], 1);
    EXPECT_EQ(list->extent[0], 0);
    EXPECT_EQ(list->total, 0);
    // The list has no elements yet but already remembers its type, which elements added later will
    // need.
    EXPECT_EQ(list->element_type, point);
    array_free(list);

    EXPECT_EQ(error_of([&] { array_create(dim(num(1)), "Q", "NOPE", 0); }),
              "Unknown type NOPE (define it with TYPE ... END TYPE)");
}

// ---- Elements ------------------------------------------------------------------------

struct IndexCase {
    // An offset counts from the start of items, whatever the lower bounds are. For cases with a
    // message it is not looked at.
    std::vector<Node*> indices;
    int32_t offset;
    std::string error;
};

TEST_F(ValuesTest, row_major_offsets_and_index_errors)
{
    ArrayData* m = array_create(dims({dim_range(num(1), num(2)), dim_range(num(1), num(3))}),
                                "M", nullptr, 0);
    // The last index moves fastest: in 2 rows of 3, (2, 3) is (2-1)*3 + (3-1) = 5. Indices are
    // rounded before the range check, so (1.6, 2.4) is (2, 2) at offset 4, and -1e20 is reported
    // as the lowest 32-bit integer.
    const std::vector<IndexCase> cases = {
        {{num(1), num(1)}, 0, ""},
        {{num(1), num(3)}, 2, ""},
        {{num(2), num(1)}, 3, ""},
        {{num(2), num(3)}, 5, ""},
        {{num(1.6), num(2.4)}, 4, ""},
        {{num(1)}, 0, "Too few indices for array M"},
        {{}, 0, "Too few indices for array M"},
        {{num(1), num(1), num(1)}, 0, "Too many indices for array M"},
        {{num(3), num(1)}, 0, "Index 3 out of range for array M (1 TO 2)"},
        {{num(1), num(0)}, 0, "Index 0 out of range for array M (1 TO 3)"},
        {{num(-1e20), num(1)}, 0, "Index -2147483648 out of range for array M (1 TO 2)"},
        {{str("x"), num(1)}, 0, "Expected a number, found a string"},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.error.empty() ? std::to_string(c.offset) : c.error);
        Value* slot = nullptr;
        // The indices are linked into a sibling list for the call. Each case has nodes of its own,
        // so no link from another case is left behind, and no indices at all becomes a null list,
        // reported as too few.
        EXPECT_EQ(error_of([&] { slot = array_element(m, "M", chain(c.indices)); }), c.error);
        if (c.error.empty()) {
            EXPECT_EQ(slot - m->items, c.offset);
        }
    }
    array_free(m);

    ArrayData* a = array_create(dim(num(3), 0), "A", nullptr, 0);
    // With lower bound 0, index 0 is the first slot and 3 the last of four, so 4 is the first one
    // outside.
    EXPECT_EQ(array_element(a, "A", num(0)), &a->items[0]);
    EXPECT_EQ(array_element(a, "A", num(3)), &a->items[3]);
    EXPECT_EQ(error_of([&] { array_element(a, "A", num(4)); }),
              "Index 4 out of range for array A (0 TO 3)");
    array_free(a);
}

TEST_F(ValuesTest, element_by_name_finds_locals_then_program_arrays)
{
    // A stands in both tables with different numbers and the local one must win, while G can be
    // found only in the program table. N exists but is no array, and T is an array without
    // elements.
    array_variable(scope_.globals, "G", number_list({10, 20}));
    Variable* local = array_variable(scope_.locals, "A", number_list({1, 2, 3}));
    array_variable(scope_.globals, "A", number_list({7, 8, 9}));
    var_table_add(scope_.locals, "N");
    array_variable(scope_.locals, "T", array_from_initializer(braces("{}"), 0, "T"));

    EXPECT_EQ(array_element_by_name("A", num(2)), &local->array->items[1]);
    EXPECT_EQ(array_element_by_name("G", num(2))->number, 20);
    EXPECT_EQ(error_of([&] { array_element_by_name("Q", num(1)); }),
              "Unknown function or array Q (arrays are declared with DIM)");
    EXPECT_EQ(error_of([&] { array_element_by_name("N", num(1)); }),
              "Unknown function or array N (arrays are declared with DIM)");
    // An empty list has its own message, since a valid range could not be printed for it.
    EXPECT_EQ(error_of([&] { array_element_by_name("T", num(0)); }),
              "The list T is empty - APPEND adds to it");
    // A failed element lookup must leave both tables as they were; a variable created here would
    // hide the mistake from later lookups.
    EXPECT_EQ(var_table_find(scope_.locals, "Q"), nullptr);
    EXPECT_EQ(var_table_find(scope_.globals, "Q"), nullptr);
}

TEST_F(ValuesTest, external_procedure_does_not_see_program_arrays)
{
    // g_main_table is not part of the fixture and is not cleared by TearDown, so the name is
    // looked for first and a repeated run does not add it twice.
    if (!var_table_find(&g_main_table, "VALUES_TEST_MAIN_ONLY"))
        var_table_add(&g_main_table, "VALUES_TEST_MAIN_ONLY");
    Procedure* proc = add_procedure("EXT", 0);
    proc->is_external = 1;
    // An external procedure has locals but no program table. The name exists in the main table
    // only, so the lookup can explain whose it is instead of calling it unknown.
    Scope external{scope_.locals, nullptr, proc, {}};
    g_scope = &external;
    std::string error = error_of([&] { array_element_by_name("VALUES_TEST_MAIN_ONLY", num(1)); });
    // The scope is put back before anything else runs, because external is a local variable of the
    // test.
    g_scope = &scope_;
    // rfind with position 0 asks whether the message starts with this text; the wording after it
    // is left open.
    EXPECT_EQ(error.rfind("VALUES_TEST_MAIN_ONLY belongs to the main program - EXTERNAL EXT", 0),
              0u)
        << error;
}

// ---- Structures ------------------------------------------------------------------------

struct DepthCase {
    // Number of types in the chain: with 21, T1 has depth 0 and T21 depth 20.
    int chain_length;
    bool through_array_fields;
    std::string error;
};

// T1 holds a T2, which holds a T3 ...; the top instance has depth 0.
TEST_F(ValuesTest, structure_nesting_depth_names_the_twenty_second_type)
{
    // The type descriptors keep pointers into these strings. The vector is filled completely
    // before a pointer is taken, because growing it could move the strings. Clearing it first
    // allows a repeated run.
    static std::vector<std::string> names;
    names.clear();
    for (int i = 1; i <= 22; i++)
        names.push_back("T" + std::to_string(i));
    // The limit must count the same way when the inner structure is a plain field and when it is
    // an element of a field array, so both forms are tried on either side of it.
    const std::vector<DepthCase> cases = {
        {21, false, ""},
        {22, false, "Structures nested too deep (TYPE T22)"},
        {21, true, ""},
        {22, true, "Structures nested too deep (TYPE T22)"},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.chain_length) + (c.through_array_fields ? " arrays" : ""));
        g_types = nullptr;
        // Works from the innermost type outwards. names counts from 0, so names[i - 1] is the type
        // being added and names[i] the one it contains; the last type of the chain gets no INNER
        // field.
        for (int i = c.chain_length; i >= 1; i--) {
            std::vector<FieldSpec> fields = {{"V", nullptr, nullptr}};
            if (i < c.chain_length)
                fields.push_back({"INNER", c.through_array_fields ? dim(num(1), 1) : nullptr,
                                  names[i].c_str()});
            add_type(names[i - 1].c_str(), fields);
        }
        Value top = number_value(0);
        EXPECT_EQ(error_of([&] { struct_create(&top, type_find("T1"), 0); }), c.error);
        if (c.error.empty()) {
            EXPECT_EQ(top.kind, VAL_STRUCT);
        }
        // top began as a number, so it can be released whether or not the structure was created.
        value_release(&top);
    }
}

TEST_F(ValuesTest, structure_fields_start_empty)
{
    add_type("INNER", {{"Z", nullptr, nullptr}});
    TypeDesc* outer = add_type("OUTER", {{"N", nullptr, nullptr},
                                         {"S$", nullptr, nullptr},
                                         {"GRID", dims({dim(num(2), 1), dim(num(3), 1)}), nullptr},
                                         {"ITEMS", empty_marker(1), "INNER"},
                                         {"SUB", nullptr, "INNER"},
                                         {"NAMES$", dim(num(1), 0), nullptr}});
    Value v;
    struct_create(&v, outer, 0);
    Value* f = v.structure->fields;
    EXPECT_EQ(f[0].kind, VAL_NUMBER);
    EXPECT_EQ(f[1].kind, VAL_STRING);
    EXPECT_EQ(f[1].text, nullptr);
    ASSERT_EQ(f[2].kind, VAL_ARRAY);
    // GRID is 2 by 3, hence 6 elements. ITEMS is a list and starts with none, but its type is
    // already set.
    EXPECT_EQ(f[2].array->total, 6);
    ASSERT_EQ(f[3].kind, VAL_ARRAY);
    EXPECT_EQ(f[3].array->total, 0);
    EXPECT_EQ(f[3].array->element_type, type_find("INNER"));
    ASSERT_EQ(f[4].kind, VAL_STRUCT);
    EXPECT_EQ(f[4].structure->type, type_find("INNER"));
    ASSERT_EQ(f[5].kind, VAL_ARRAY);
    // NAMES$ runs from 0 to 1, so items[1] is its last element, and the $ in the field's name
    // makes it text.
    EXPECT_EQ(f[5].array->items[1].kind, VAL_STRING);
    value_release(&v);

    // The first field can be built and the second cannot, so the failure comes from a type that is
    // partly valid. The target must remain the number it was and not hold half a structure.
    TypeDesc* broken = add_type("BROKEN", {{"A", dim(num(3)), nullptr}, {"B", nullptr, "NOPE"}});
    Value b = number_value(0);
    EXPECT_EQ(error_of([&] { struct_create(&b, broken, 0); }),
              "Unknown type NOPE (define it with TYPE ... END TYPE)");
    EXPECT_EQ(b.kind, VAL_NUMBER);
}

TEST_F(ValuesTest, field_slots_and_the_field_cache)
{
    TypeDesc* point = add_type("POINT", {{"X", nullptr, nullptr}, {"Y", nullptr, nullptr}});
    TypeDesc* other = add_type("OTHER", {{"Y", nullptr, nullptr}, {"X", nullptr, nullptr}});
    Variable* p = struct_variable("P", point);
    Variable* o = struct_variable("O", other);

    Node* px = field(var("P"), "X");
    field_slot(px)->number = 4;
    EXPECT_EQ(p->value.structure->fields[0].number, 4);
    // Besides returning the slot, field_slot writes the type and the field's position into the
    // node, so that the next use can skip the search by name.
    EXPECT_EQ(px->field_type, point);
    EXPECT_EQ(px->field_index, 0);

    // One node reaching a structure of another TYPE must not reuse the cached number.
    px->child1 = var("O");
    // X is field 0 in POINT but field 1 in OTHER. With the position remembered from P, the 6 would
    // land in Y, which is why field 0 is checked to be still 0.
    field_slot(px)->number = 6;
    EXPECT_EQ(o->value.structure->fields[1].number, 6);
    EXPECT_EQ(o->value.structure->fields[0].number, 0);
    EXPECT_EQ(px->field_type, other);

    EXPECT_EQ(error_of([&] { field_slot(field(var("P"), "Z")); }), "TYPE POINT has no field Z");
}

TEST_F(ValuesTest, field_base_must_be_a_structure)
{
    var_table_add(scope_.locals, "N");
    EXPECT_EQ(error_of([&] { field_slot(field(var("N"), "X")); }),
              "N is not a structure (declare it with DIM N AS type)");
    // The message is the same for a variable that exists as a number and for a name not seen
    // before.
    EXPECT_EQ(error_of([&] { field_slot(field(var("Q"), "X")); }),
              "Q is not a structure (declare it with DIM Q AS type)");
    // Looking up the base created Q as an ordinary number in the program table, although the field
    // access itself failed. array_of_arg_node, tested further down, does not do this.
    Variable* q = var_table_find(scope_.globals, "Q");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->value.kind, VAL_NUMBER);
}

TEST_F(ValuesTest, field_arrays_and_nested_fields)
{
    add_type("INNER", {{"Z", nullptr, nullptr}});
    TypeDesc* rec = add_type("REC", {{"X", nullptr, nullptr},
                                     {"TAGS", dim(num(3), 1), nullptr},
                                     {"LIST", empty_marker(1), nullptr},
                                     {"IN", nullptr, "INNER"}});
    Variable* r = struct_variable("R", rec);
    Value* tags = field_array_element(field_at(var("R"), "TAGS", {num(2)}));
    EXPECT_EQ(tags, &r->value.structure->fields[1].array->items[1]);
    // field_array_element also serves plain fields: without an index it returns the field's own
    // slot, here one structure deeper.
    Value* z = field_array_element(field(field(var("R"), "IN"), "Z"));
    EXPECT_EQ(z, &r->value.structure->fields[3].structure->fields[0]);

    // An array field requires an index and a plain field refuses one. A list field that is still
    // empty is reported separately from an index outside the bounds.
    EXPECT_EQ(error_of([&] { field_array_element(field(var("R"), "TAGS")); }),
              "Field TAGS is an array - give an index");
    EXPECT_EQ(error_of([&] { field_array_element(field_at(var("R"), "X", {num(1)})); }),
              "Field X is not an array");
    EXPECT_EQ(error_of([&] { field_array_element(field_at(var("R"), "LIST", {num(1)})); }),
              "The list LIST is empty - APPEND adds to it");
    EXPECT_EQ(error_of([&] { field_array_element(field_at(var("R"), "TAGS", {num(4)})); }),
              "Index 4 out of range for array TAGS (1 TO 3)");

    array_variable(scope_.locals, "RS", array_create(dim(num(2), 1), "RS", "REC", 0));
    // The base may itself be an array element, as in RS(2).X. Reading it back through
    // array_element_by_name shows that the write reached the stored structure and not a copy.
    Value* x = field_array_element(field(call("RS", {num(2)}), "X"));
    x->number = 8;
    EXPECT_EQ(array_element_by_name("RS", num(2))->structure->fields[0].number, 8);
}

// ---- Assignment targets ----------------------------------------------------------------

TEST_F(ValuesTest, variable_targets)
{
    // An unknown name is created on first use, in the program table when the scope has one. The
    // returned pointer is the variable's own value, so the caller can write through it.
    Value* fresh = target_value(var("NEW"));
    Variable* created = var_table_find(scope_.globals, "NEW");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(fresh, &created->value);
    EXPECT_EQ(var_table_find(scope_.locals, "NEW"), nullptr);
    EXPECT_EQ(target_value(var("NEW$"))->kind, VAL_STRING);

    Variable* local = var_table_add(scope_.locals, "V");
    var_table_add(scope_.globals, "V");
    // V exists in both tables, and the local variable hides the program's.
    EXPECT_EQ(target_value(var("V")), &local->value);

    Value outside = number_value(1);
    Variable* by_ref = var_table_add(scope_.locals, "R");
    // With ref set, the target is the value it points at, so an assignment reaches the caller's
    // variable and not the value stored in R.
    by_ref->ref = &outside;
    EXPECT_EQ(target_value(var("R")), &outside);

    array_variable(scope_.locals, "A", number_list({1}));
    // An array needs an index before it can be assigned to. A procedure name is refused both bare
    // and with arguments, and LEN is refused as a function without having been added to the
    // procedure list.
    EXPECT_EQ(error_of([&] { target_value(var("A")); }), "A is an array - give an index");
    add_procedure("F", 1);
    EXPECT_EQ(error_of([&] { target_value(var("F")); }), "Cannot assign to procedure name F");
    EXPECT_EQ(error_of([&] { target_value(call("F", {num(1)})); }),
              "Cannot assign to function F");
    EXPECT_EQ(error_of([&] { target_value(call("LEN", {num(1)})); }),
              "Cannot assign to function LEN");
    EXPECT_EQ(error_of([&] { target_value(num(1)); }), "A variable is required here");
    // With an index, the same call form that was refused for functions leads to the element.
    EXPECT_EQ(target_value(call("A", {num(1)})), array_element_by_name("A", num(1)));
}

TEST_F(ValuesTest, scope_without_program_table_creates_locals)
{
    // With no program table in the scope, new names go into locals, since there is no other table
    // for them.
    Scope main_like{scope_.locals, nullptr, nullptr, {}};
    g_scope = &main_like;
    Value* slot = target_value(var("M"));
    g_scope = &scope_;
    Variable* m = var_table_find(scope_.locals, "M");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(slot, &m->value);
}

// ---- DIM name() = {...} -------------------------------------------------------------------

struct InitCase {
    const char* text;
    const char* name;
    // The lower bound is used for every dimension, so {{1,2},{3,4},{5,6}} with 1 becomes 1 TO 3, 1
    // TO 2.
    int lower;
    std::string error;
    std::vector<int32_t> extent = {};
    std::vector<std::string> values = {};  // numbers as %g, texts as "s:" and the text
};

std::string describe(const Value& v)
{
    // The "s:" prefix keeps the text "1" apart from the number 1, so a value of the wrong kind
    // does not compare as equal.
    if (v.kind == VAL_STRING)
        return "s:" + std::string(v.text ? v.text : "");
    char out[32];
    snprintf(out, sizeof out, "%g", v.number);
    return out;
}

TEST_F(ValuesTest, dim_initialiser_shapes_values_and_messages)
{
    // The shape comes from the braces: the outer level counts rows and the next one columns, and
    // values are stored row by row. Error messages number values in that same running order, so
    // the 4 in {{"a","b"},{"c",4}} is value 4. Empty braces are allowed only as the whole
    // initialiser, where they make an empty list; an empty row is refused.
    const std::vector<InitCase> cases = {
        {"{1,2,3}", "A", 0, "", {3}, {"1", "2", "3"}},
        {"{-2,0.5}", "A", 1, "", {2}, {"-2", "0.5"}},
        {"{\"x\",\"y\"}", "T$", 1, "", {2}, {"s:x", "s:y"}},
        {"{\"\",\"b\"}", "T$", 0, "", {2}, {"s:", "s:b"}},
        {"{{1,2},{3,4},{5,6}}", "M", 1, "", {3, 2}, {"1", "2", "3", "4", "5", "6"}},
        {"{{{1,2},{3,4}},{{5,6},{7,8}}}", "C", 0, "", {2, 2, 2},
         {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"{{{{1}}}}", "D", 0, "", {1, 1, 1, 1}, {"1"}},
        {"{}", "T", 0, "", {0}, {}},
        {"{{1,2},{3}}", "G", 0,
         "DIM G() = {...}: row 2 has 1 values, row 1 has 2 - every row needs the same number"},
        {"{{1},{}}", "G", 0,
         "DIM G() = {...}: row 2 has 0 values, row 1 has 1 - every row needs the same number"},
        {"{{{1,2},{3,4}},{{5,6},{7}}}", "C", 0,
         "DIM C() = {...}: the parts in { } have different lengths (1 and 2) - they must be the "
         "same"},
        {"{{1},2}", "G", 0,
         "DIM G() = {...}: a value where a row in { } should be - every row needs { }"},
        {"{1,{2}}", "G", 0,
         "DIM G() = {...}: a row in { } where a value should be - every row needs the same depth"},
        {"{{{{{1}}}}}", "G", 0, "DIM G() = {...}: too many levels of { } (max 4)"},
        {"{{},{}}", "G", 0, "DIM G() = {...}: a row in { } is empty - every row needs values"},
        {"{{}}", "G", 0, "DIM G() = {...}: a row in { } is empty - every row needs values"},
        {"{1,\"a\"}", "A", 0,
         "DIM A() = {...}: A holds numbers - value 2 is text (a list of text needs a name with $: "
         "A$)"},
        {"{{\"a\",\"b\"},{\"c\",4}}", "T$", 0,
         "DIM T$() = {...}: T$ holds text - value 4 is a number (STR$ makes text of it)"},
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE(c.text);
        ArrayData* array = nullptr;
        Node* tree = braces(c.text);
        EXPECT_EQ(error_of([&] { array = array_from_initializer(tree, c.lower, c.name); }),
                  c.error);
        if (!c.error.empty())
            continue;
        ASSERT_EQ(array->ndims, static_cast<int32_t>(c.extent.size()));
        for (size_t d = 0; d < c.extent.size(); d++) {
            EXPECT_EQ(array->lower[d], c.lower);
            EXPECT_EQ(array->extent[d], c.extent[d]);
        }
        ASSERT_EQ(array->total, static_cast<int32_t>(c.values.size()));
        for (size_t i = 0; i < c.values.size(); i++) {
            EXPECT_EQ(describe(array->items[i]), c.values[i]);
            // describe gives "s:" both for null and for an allocated empty string, so the null
            // form has to be checked separately.
            if (c.values[i] == "s:") {
                EXPECT_EQ(array->items[i].text, nullptr);
            }
        }
        array_free(array);
    }
}

// ---- Lists ------------------------------------------------------------------------------

struct GrowCase {
    // total counts the elements in use, capacity the slots recorded before the growth step, and
    // grown the capacity expected after it. Capacity 0 means that no spare room is recorded.
    int32_t total;
    int32_t capacity;
    int32_t grown;
};

TEST_F(ValuesTest, list_growth_rule)
{
    // While capacity exceeds total, nothing changes. Otherwise the new capacity is 8 for fewer
    // than 8 elements and twice the total from 8 on: 5 gives 8, 8 gives 16 and 33 gives 66.
    const std::vector<GrowCase> cases = {
        {0, 0, 8}, {5, 0, 8}, {7, 8, 8}, {3, 8, 8}, {8, 0, 16},
        {8, 8, 16}, {8, 16, 16}, {20, 0, 40}, {33, 0, 66}, {40, 40, 80},
    };
    for (const GrowCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + "/" + std::to_string(c.capacity));
        // The block must really be as large as the state claims, so it has room for the greater of
        // the two counts. At least one slot is requested, which keeps the reallocation from asking
        // for zero bytes.
        int32_t slots = c.capacity > c.total ? c.capacity : c.total;
        ArrayData* list = array_create(empty_marker(1), "L$", nullptr, 0);
        size_t bytes = (slots ? slots : 1) * sizeof(Value);
        list->items = static_cast<Value*>(mem_realloc(list->items, bytes));
        for (int32_t i = 0; i < c.total; i++)
            make_string_value(&list->items[i], std::to_string(i).c_str());
        list->total = c.total;
        list->extent[0] = c.total;
        list->capacity = c.capacity;
        Value* before = list->items;

        array_list_grow(list);
        EXPECT_EQ(list->capacity, c.grown);
        if (c.grown == c.capacity) {
            // With room left the block must stay where it is, so pointers to its elements remain
            // valid. When it grows, they may not.
            EXPECT_EQ(list->items, before);
        }
        EXPECT_EQ(list->total, c.total);
        for (int32_t i = 0; i < c.total; i++)
            EXPECT_STREQ(list->items[i].text, std::to_string(i).c_str());
        // Writing at index total uses the slot that growing must have provided. Both counts are
        // raised before array_free, so that the new text is among the elements it releases.
        make_string_value(&list->items[c.total], "added");
        list->total++;
        list->extent[0]++;
        array_free(list);
    }
}

// ---- Arrays named by built-in arguments ------------------------------------------------------

TEST_F(ValuesTest, array_argument_lookup_creates_nothing)
{
    TypeDesc* rec = add_type("REC", {{"X", nullptr, nullptr}, {"TAGS", dim(num(2)), nullptr}});
    Variable* a = array_variable(scope_.globals, "A", number_list({1}));
    Variable* r = struct_variable("R", rec);
    var_table_add(scope_.locals, "N");

    // The argument must name a whole array: a bare variable or a field without an index.
    // Everything else here gives null and no error, which leaves the message to the calling
    // function.
    EXPECT_EQ(array_of_arg_node(var("A")), a->array);
    EXPECT_EQ(array_of_arg_node(field(var("R"), "TAGS")), r->value.structure->fields[1].array);
    EXPECT_EQ(array_of_arg_node(var("N")), nullptr);
    EXPECT_EQ(array_of_arg_node(var("UNSEEN")), nullptr);
    EXPECT_EQ(array_of_arg_node(field(var("R"), "X")), nullptr);
    // With an index the node means one element of TAGS, not the array, even though the field
    // itself is an array.
    EXPECT_EQ(array_of_arg_node(field_at(var("R"), "TAGS", {num(1)})), nullptr);
    EXPECT_EQ(array_of_arg_node(field(var("GHOST"), "TAGS")), nullptr);
    EXPECT_EQ(array_of_arg_node(call("A", {num(1)})), nullptr);
    EXPECT_EQ(array_of_arg_node(num(1)), nullptr);
    EXPECT_EQ(array_of_arg_node(nullptr), nullptr);
    EXPECT_EQ(var_table_find(scope_.globals, "UNSEEN"), nullptr);
    // The base of a field access is not created either, unlike in field_slot, where an unknown
    // base becomes a number variable.
    EXPECT_EQ(var_table_find(scope_.globals, "GHOST"), nullptr);
}

struct BytesOutCase {
    const char* label;
    std::vector<double> values;
    int32_t lower;
    int n;
    std::string bytes;
    std::string error;
};

TEST_F(ValuesTest, array_to_bytes_rules)
{
    // Elements are rounded before the range check: 255.4 becomes 255 and -0.4 becomes 0, but 255.5
    // becomes 256 and is refused. The message gives the index as the program sees it, so the first
    // element is 0 or 5 when the lower bound is 0 or 5.
    const std::vector<BytesOutCase> cases = {
        {"all", {65, 66, 67}, 1, 3, "ABC", ""},
        {"first two", {65, 66, 67}, 1, 2, "AB", ""},
        {"none", {65}, 1, 0, "", ""},
        {"rounded edges", {255.4, -0.4, 0}, 0, 3, std::string("\xFF\0\0", 3), ""},
        {"256", {1, 256}, 1, 2, "", "BYTES: element 2 must be 0-255 (&H00-&HFF)"},
        {"-1 at base 0", {-1}, 0, 1, "", "BYTES: element 0 must be 0-255 (&H00-&HFF)"},
        {"255.5 rounds up", {255.5}, 5, 1, "", "BYTES: element 5 must be 0-255 (&H00-&HFF)"},
        {"past the end", {1, 2, 3}, 1, 4, "", "BYTES: the array has only 3 elements"},
        {"negative count", {1}, 1, -1, "", "BYTES: the number of bytes cannot be negative"},
    };
    for (const BytesOutCase& c : cases) {
        SCOPED_TRACE(c.label);
        array_variable(scope_.locals, "D", number_list(c.values, c.lower));
        char* bytes = nullptr;
        EXPECT_EQ(error_of([&] { bytes = array_to_bytes(var("D"), c.n, "BYTES"); }), c.error);
        if (c.error.empty()) {
            // The length is given explicitly because the result may contain zero bytes, which
            // would end a C string early.
            EXPECT_EQ(std::string(bytes, c.n), c.bytes);
        }
        // The buffer belongs to the caller. After an error bytes is still null, which free
        // accepts.
        std::free(bytes);
        Variable* d = var_table_find(scope_.locals, "D");
        array_free(d->array);
        // The array has just been freed, so the pointer is cleared to keep TearDown from freeing
        // it a second time.
        d->array = nullptr;
        d->is_array = 0;
    }
}

TEST_F(ValuesTest, array_to_bytes_needs_a_one_dimensional_number_array)
{
    array_variable(scope_.locals, "M",
                   array_create(dims({dim(num(1)), dim(num(1))}), "M", nullptr, 0));
    array_variable(scope_.locals, "S$", array_create(dim(num(1)), "S$", nullptr, 0));
    var_table_add(scope_.locals, "N");
    EXPECT_EQ(error_of([&] { array_to_bytes(var("M"), 1, "BYTES"); }),
              "BYTES: the array must be one-dimensional");
    EXPECT_EQ(error_of([&] { array_to_bytes(var("S$"), 1, "BYTES"); }),
              "BYTES needs a number array");
    // A plain variable, an unknown name and a constant share this message, since none of them
    // leads to an array.
    const char* no_array = "BYTES needs an array name with the bytes, e.g. data";
    EXPECT_EQ(error_of([&] { array_to_bytes(var("N"), 1, "BYTES"); }), no_array);
    EXPECT_EQ(error_of([&] { array_to_bytes(var("UNSEEN"), 1, "BYTES"); }), no_array);
    EXPECT_EQ(error_of([&] { array_to_bytes(num(3), 1, "BYTES"); }), no_array);
}

TEST_F(ValuesTest, bytes_to_array_makes_a_list_of_unsigned_bytes)
{
    // The zero byte shows that the given length counts and not a terminator, and FF must come back
    // as 255, not as the -1 of a signed char.
    const char bytes[] = {0, static_cast<char>(0xFF), 'A'};
    ArrayData* d = bytes_to_array(var("D"), bytes, 3, "READN");
    // The name was unknown, so an array variable that owns its array was created for it in the
    // program table.
    Variable* v = var_table_find(scope_.globals, "D");
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->is_array && v->owns_array);
    EXPECT_EQ(v->array, d);
    EXPECT_EQ(d->ndims, 1);
    EXPECT_EQ(d->lower[0], 1);
    ASSERT_EQ(d->total, 3);
    EXPECT_EQ(d->items[0].number, 0);
    EXPECT_EQ(d->items[1].number, 255);
    EXPECT_EQ(d->items[2].number, 65);

    char* back = array_to_bytes(var("D"), 3, "WRITEN");
    EXPECT_EQ(std::string(back, 3), std::string(bytes, 3));
    std::free(back);

    // With no bytes, an existing array keeps its size and contents. A caller must therefore use
    // the byte count, not the array's total, to see how much arrived.
    EXPECT_EQ(bytes_to_array(var("D"), "zz", 0, "READN"), d);
    EXPECT_EQ(d->total, 3);
    EXPECT_EQ(d->items[1].number, 255);

    ArrayData* e = bytes_to_array(var("E"), "", 0, "READN");
    // A new array filled with no bytes has no dimensions at all, unlike an empty list, which has
    // one dimension of extent 0.
    EXPECT_EQ(e->ndims, 0);
    EXPECT_EQ(e->total, 0);
    EXPECT_EQ(var_table_find(scope_.globals, "E")->array, e);
}

TEST_F(ValuesTest, bytes_to_array_reshapes_number_arrays_and_refuses_others)
{
    array_variable(scope_.locals, "M",
                   array_create(dims({dim(num(2), 0), dim(num(2), 0)}), "M", nullptr, 0));
    // The array had 3 by 3 elements. It is replaced in shape as well as in content, so its old
    // bounds are gone and the bytes are numbered from 1.
    ArrayData* m = bytes_to_array(var("M"), "ab", 2, "READN");
    EXPECT_EQ(m->ndims, 1);
    EXPECT_EQ(m->lower[0], 1);
    EXPECT_EQ(m->extent[0], 2);
    EXPECT_EQ(m->total, 2);
    EXPECT_EQ(m->items[1].number, 'b');

    // An empty list has no text to lose, so it is accepted despite the $ in its name and its
    // elements become numbers. S$ below already holds strings and is refused.
    array_variable(scope_.locals, "E$", array_from_initializer(braces("{}"), 0, "E$"));
    ArrayData* e = bytes_to_array(var("E$"), "x", 1, "READN");
    EXPECT_EQ(e->items[0].kind, VAL_NUMBER);

    array_variable(scope_.locals, "S$", array_create(dim(num(1)), "S$", nullptr, 0));
    var_table_add(scope_.locals, "N");
    EXPECT_EQ(error_of([&] { bytes_to_array(var("S$"), "x", 1, "READN"); }),
              "READN needs a number array, e.g. data");
    const char* no_name = "READN needs a number array name, e.g. data";
    EXPECT_EQ(error_of([&] { bytes_to_array(var("NEW$"), "x", 1, "READN"); }), no_name);
    EXPECT_EQ(error_of([&] { bytes_to_array(num(1), "x", 1, "READN"); }), no_name);
    EXPECT_EQ(error_of([&] { bytes_to_array(var("N"), "x", 1, "READN"); }), no_name);
    // The name NEW$ is refused before a variable is made for it.
    EXPECT_EQ(var_table_find(scope_.globals, "NEW$"), nullptr);
}

char** heap_strings(std::vector<const char*> texts)
{
    // One slot more than needed, so that an empty list still gets a block. The strings are
    // separate allocations meant to be taken over by the array functions, while the pointer block
    // itself stays with the test and is freed there.
    char** items = static_cast<char**>(mem_alloc(sizeof(char*) * (texts.size() + 1)));
    for (size_t i = 0; i < texts.size(); i++)
        items[i] = texts[i] ? mem_strdup(texts[i]) : nullptr;
    return items;
}

TEST_F(ValuesTest, string_array_arguments_are_created_and_filled)
{
    ArrayData* parts = string_array_of_arg(var("PARTS$"), "SPLIT");
    Variable* v = var_table_find(scope_.globals, "PARTS$");
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->is_array && v->owns_array);
    EXPECT_EQ(parts->ndims, 1);
    EXPECT_EQ(parts->lower[0], 1);
    // A newly created text array starts as 1 TO 1 with one empty string, not as an empty list.
    ASSERT_EQ(parts->total, 1);
    EXPECT_EQ(parts->items[0].kind, VAL_STRING);

    char** items = heap_strings({"a", "", "c"});
    array_set_strings(var("PARTS$"), items, 3, "SPLIT");
    std::free(items);
    // The array is changed in place, so the parts pointer from before is still the right one. The
    // empty string is stored as null, as in other values.
    ASSERT_EQ(parts->total, 3);
    EXPECT_EQ(parts->extent[0], 3);
    EXPECT_STREQ(parts->items[0].text, "a");
    EXPECT_EQ(parts->items[1].text, nullptr);
    EXPECT_STREQ(parts->items[2].text, "c");

    // No strings make an empty list from 1, still with one dimension, and items may then be null.
    array_set_strings(var("PARTS$"), nullptr, 0, "SPLIT");
    EXPECT_EQ(parts->ndims, 1);
    EXPECT_EQ(parts->lower[0], 1);
    EXPECT_EQ(parts->total, 0);
    EXPECT_EQ(parts->capacity, 0);
}

TEST_F(ValuesTest, string_array_argument_refusals)
{
    TypeDesc* rec = add_type("REC", {{"L", empty_marker(0), nullptr}});
    struct_variable("R", rec);
    array_variable(scope_.locals, "NUMS", number_list({1}));
    array_variable(scope_.locals, "E", array_from_initializer(braces("{}"), 0, "E"));
    array_variable(scope_.locals, "E$", array_from_initializer(braces("{}"), 0, "E$"));
    array_variable(scope_.locals, "RL", array_create(empty_marker(0), "RL", "REC", 0));
    var_table_add(scope_.locals, "S$");

    // An empty variable list is judged by its name: E$ is accepted and E is not. The empty list in
    // field L passes without a $.
    EXPECT_NE(string_array_of_arg(var("E$"), "SPLIT"), nullptr);
    EXPECT_NE(string_array_of_arg(field(var("R"), "L"), "SPLIT"), nullptr);
    const char* not_text = "SPLIT needs a string array, e.g. parts$";
    EXPECT_EQ(error_of([&] { string_array_of_arg(var("NUMS"), "SPLIT"); }), not_text);
    EXPECT_EQ(error_of([&] { string_array_of_arg(var("E"), "SPLIT"); }), not_text);
    // RL is empty too, but its elements have a structure type, so it cannot take text.
    EXPECT_EQ(error_of([&] { string_array_of_arg(var("RL"), "SPLIT"); }), not_text);
    EXPECT_EQ(error_of([&] { string_array_of_arg(var("FRESH"), "SPLIT"); }), not_text);
    const char* no_name = "SPLIT needs an array name, e.g. parts$";
    EXPECT_EQ(error_of([&] { string_array_of_arg(var("S$"), "SPLIT"); }), no_name);
    EXPECT_EQ(error_of([&] { string_array_of_arg(str("x"), "SPLIT"); }), no_name);
    // A name without $ cannot become a text array, so FRESH is refused without being created.
    EXPECT_EQ(var_table_find(scope_.globals, "FRESH"), nullptr);

    // The strings handed over are freed when the target is refused.
    char** items = heap_strings({"a", "b"});
    EXPECT_EQ(error_of([&] { array_set_strings(var("NUMS"), items, 2, "SPLIT"); }), not_text);
    // Only the pointer block is left to free; freeing the two strings here as well would release
    // them twice.
    std::free(items);
}

TEST_F(ValuesTest, replacing_with_strings_makes_a_plain_list)
{
    add_type("REC", {{"X", nullptr, nullptr}});
    // Starts as far from the result as possible: two dimensions of structures. The element type
    // must be cleared along with the bounds, or later additions to the list would be made as REC
    // structures.
    ArrayData* array = array_create(dims({dim(num(2)), dim(num(2))}), "G", "REC", 0);
    char** items = heap_strings({"x", nullptr});
    array_replace_with_strings(array, items, 2);
    std::free(items);
    EXPECT_EQ(array->ndims, 1);
    EXPECT_EQ(array->lower[0], 1);
    EXPECT_EQ(array->extent[0], 2);
    EXPECT_EQ(array->total, 2);
    EXPECT_EQ(array->element_type, nullptr);
    EXPECT_STREQ(array->items[0].text, "x");
    // A null entry becomes an empty string element, so the kind is still text.
    EXPECT_EQ(array->items[1].kind, VAL_STRING);
    EXPECT_EQ(array->items[1].text, nullptr);
    array_free(array);
}

}  // namespace
