// Built-ins that take array names: the bounds, SORT, SPLIT and JOIN$, the list edits
// APPEND, INSERT, REMOVE and FIND, CALLFUNC, PRINTERS and PRINTSTYLE. An argument may run
// program code, so an array is fetched again after its other arguments are evaluated and
// never kept across such code; a compare function must leave the array it sorts alone.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/builtin_dispatch.h"
#include "core/console.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/exec_call.h"
#include "core/symbols.h"
#include "core/text.h"
#include "devices/prn.h"

// Types of this file only: an unnamed namespace keeps their names out of other files.
namespace {

enum ArrayBuiltinId : int {
    ID_UBOUND = 75,
    ID_LBOUND = 76,
    ID_SIZE = 77,
    ID_SPLIT = 82,
    ID_JOIN = 83,
    ID_CALLFUNC = 87,
    ID_CALLFUNC_TEXT = 88,
    ID_SORT = 89,
    ID_APPEND = 114,
    ID_INSERT = 115,
    ID_REMOVE = 116,
    ID_FIND = 117,
    ID_PRINTERS = 118,
    ID_PRINTSTYLE = 119,
};

}  // namespace

constexpr int PROC_NAME_MAX = 127;
constexpr int LIST_NAME_SIZE = 96;
constexpr int QUOTED_TEXT_SIZE = 48;
constexpr int STYLE_WORD_MAX = 39;
constexpr int STYLE_SIZE_MIN = 6;
constexpr int STYLE_SIZE_MAX = 72;

static const char* const STRUCT_NOT_NUMBER =
    "Expected a number, found a structure (use a field, e.g. a.x)";
static const char* const SORT_CHANGED =
    "SORT: the compare function must not change the array being sorted";
static const char* const SEPARATOR_NOT_STRING =
    "%s: the separator must be a string, e.g. \",\" or CHR$(9)";
static const char* const SEPARATOR_EMPTY = "%s: the separator cannot be empty";

// ---- Arguments ---------------------------------------------------------------------

static void require_list_count(const Node* first, int min, int max, const char* name)
{
    int count = count_argument_nodes(first);
    if (count < min || count > max)
        raise_runtime_error("Wrong number of arguments for %s", name);
}

// A string argument as a std::string, so that nothing is left to release on a raise.
static bool text_argument(Node* arg, std::string* out)
{
    Value v;
    eval_expr(&v, arg);
    if (v.kind != VAL_STRING) {
        value_release(&v);
        return false;
    }
    out->assign(value_text(&v));
    value_release(&v);
    return true;
}

// Cut to PROC_NAME_MAX bytes and upper-cased, as procedure names are stored.
static std::string procedure_name_of(const std::string& text)
{
    std::string name = text.substr(0, PROC_NAME_MAX);
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

static std::string separator_argument(Node* arg, const char* name)
{
    if (!arg)
        return ",";
    std::string separator;
    if (!text_argument(arg, &separator))
        raise_runtime_error(SEPARATOR_NOT_STRING, name);
    if (separator.empty())
        raise_runtime_error(SEPARATOR_EMPTY, name);
    return separator;
}

static Value text_result(StrBuf* buf)
{
    Value v{};
    v.kind = VAL_STRING;
    v.text = buf->length > 0 ? buf->text : nullptr;
    if (!v.text)
        std::free(buf->text);
    return v;
}

// An array header without dimensions holds nothing; it counts as an empty list.
static bool is_one_dimensional(const ArrayData* array)
{
    return array->ndims == 1 || (array->ndims == 0 && array->total == 0);
}

// ---- UBOUND, LBOUND, SIZE ----------------------------------------------------------

static ArrayData* bounded_array(Node* arg, const char* name)
{
    ArrayData* array = array_of_arg_node(arg);
    if (!array)
        raise_runtime_error("%s needs an array name, e.g. %s(t)", name, name);
    return array;
}

static double bound_of(int id, const ArrayData* array, int d)
{
    int64_t lower = array->lower[d];
    int64_t extent = array->extent[d];
    if (id == ID_LBOUND)
        return static_cast<double>(lower);
    if (id == ID_UBOUND)
        return static_cast<double>(lower + extent - 1);
    return static_cast<double>(extent);
}

static void bounds_builtin(Value* result, int id, Node* first, const char* name)
{
    int count = count_argument_nodes(first);
    if (count < 1)
        raise_runtime_error("Wrong number of arguments for function %s", name);
    ArrayData* array = bounded_array(first, name);
    if (count > 2)
        raise_runtime_error("Wrong number of arguments for function %s", name);
    if (count == 2) {
        int32_t d = round_to_int(eval_number(first->next));
        array = bounded_array(first, name);
        if (d < 1 || d > array->ndims)
            raise_runtime_error("%s: the array has %d dimension(s)", name,
                                static_cast<int>(array->ndims));
        *result = number_value(bound_of(id, array, d - 1));
        return;
    }
    if (id == ID_SIZE) {
        *result = number_value(array->total);
        return;
    }
    if (array->ndims > 1)
        raise_runtime_error("%s: give the dimension for a %d-dimensional array, e.g. %s(t, 1)",
                            name, static_cast<int>(array->ndims), name);
    *result = number_value(bound_of(id, array, 0));
}

// ---- CALLFUNC, CALLFUNC$ -----------------------------------------------------------

static void callfunc_builtin(Value* result, int id, Node* first, const char* name)
{
    if (!first)
        raise_runtime_error("Wrong number of arguments for function %s", name);
    std::string text;
    if (!text_argument(first, &text))
        raise_runtime_error("%s: the function name must be a string", name);
    std::string proc_name = procedure_name_of(text);
    const char* shown = proc_name.c_str();
    if (proc_name.empty())
        raise_runtime_error("%s: empty function name", name);
    Procedure* proc = find_procedure(shown);
    if (!proc)
        raise_runtime_error("%s: unknown function %s", name, shown);
    if (!proc->is_function)
        raise_runtime_error("%s: %s is a SUB - use CALL", name, shown);
    bool gives_text = name_is_string(proc->name) != 0;
    if (id == ID_CALLFUNC && gives_text)
        raise_runtime_error("%s: %s returns a string - use CALLFUNC$", name, shown);
    if (id == ID_CALLFUNC_TEXT && !gives_text)
        raise_runtime_error("%s: %s returns a number - use CALLFUNC", name, shown);
    call_procedure(result, proc, first->next);
}

// ---- SORT --------------------------------------------------------------------------

namespace {

// One SORT in progress. The array is addressed through its argument node after every
// compare call, and items and total must be what they were: only then may the sort go on.
struct SortRun {
    Node* arg;
    ArrayData* array;
    Value* items;
    int32_t total;
    Procedure* compare;  // nullptr: plain ascending or descending order
    bool descending;
    SortRun* outer;
};

}  // namespace

static SortRun* s_sort_runs = nullptr;  // innermost first; a compare function may SORT too

static bool is_being_sorted(const ArrayData* array)
{
    for (const SortRun* run = s_sort_runs; run; run = run->outer)
        if (run->array == array)
            return true;
    return false;
}

static void refuse_change_while_sorted(const ArrayData* array)
{
    if (is_being_sorted(array))
        raise_runtime_error("%s", SORT_CHANGED);
}

static void check_sort_kinds(const ArrayData* array, const char* name)
{
    if (array->total < 2)
        return;
    int32_t kind = array->items[0].kind;
    bool plain = kind == VAL_NUMBER || kind == VAL_STRING;
    for (int32_t i = 1; plain && i < array->total; i++)
        plain = array->items[i].kind == kind;
    if (!plain)
        raise_runtime_error("%s: only arrays of numbers or of strings", name);
}

static ArrayData* sortable_array(Node* arg, const char* name)
{
    ArrayData* array = array_of_arg_node(arg);
    if (!array)
        raise_runtime_error(
            "%s: the first argument must be an array name, e.g. SORT(t) or SORT(names$)", name);
    if (!is_one_dimensional(array))
        raise_runtime_error("%s: the array must be one-dimensional", name);
    check_sort_kinds(array, name);
    return array;
}

static void read_sort_option(Node* option_node, SortRun* run, const char* name)
{
    Value option;
    eval_expr(&option, option_node);
    if (option.kind == VAL_NUMBER) {
        run->descending = option.number != 0;
        return;
    }
    if (option.kind != VAL_STRING) {
        value_release(&option);
        raise_runtime_error("%s", STRUCT_NOT_NUMBER);
    }
    std::string proc_name = procedure_name_of(value_text(&option));
    value_release(&option);
    Procedure* proc = find_procedure(proc_name.c_str());
    if (!proc || !proc->is_function || name_is_string(proc->name))
        raise_runtime_error("%s: %s must be a FUNCTION that returns a number", name,
                            proc_name.c_str());
    run->compare = proc;
}

// Stable top-down merge sort of items[0..n), the result left in items or, when
// into_temp, in temp (n slots). Each half is sorted into the other buffer and merged
// back, so nothing is copied back after a merge. take_right(a, b) says whether b of the
// right run goes before a of the left run; it may answer anything, the indices stay
// inside the runs whatever it says.
template <typename T, typename TakeRight>
static void merge_sort_to(T* items, T* temp, int32_t n, bool into_temp, const TakeRight& take_right)
{
    if (n < 2) {
        if (n == 1 && into_temp)
            temp[0] = items[0];
        return;
    }
    int32_t half = n / 2;
    merge_sort_to(items, temp, half, !into_temp, take_right);
    merge_sort_to(items + half, temp + half, n - half, !into_temp, take_right);
    const T* from = into_temp ? items : temp;
    T* to = into_temp ? temp : items;
    int32_t left = 0, right = half, out = 0;
    while (left < half && right < n) {
        if (take_right(from[left], from[right]))
            to[out++] = from[right++];
        else
            to[out++] = from[left++];
    }
    while (left < half)
        to[out++] = from[left++];
    while (right < n)
        to[out++] = from[right++];
}

template <typename T, typename TakeRight>
static void merge_sort(T* items, int32_t n, const TakeRight& take_right)
{
    std::vector<T> temp(static_cast<size_t>(n));
    merge_sort_to(items, temp.data(), n, false, take_right);
}

namespace {

// What a plain sort moves instead of whole elements: a small key and the element it
// came from. A text's key holds its first sixteen bytes as two numbers, most
// significant byte first and 0 past the end, so that comparing keys orders as strcmp
// does on those bytes and most comparisons never reach the text itself.
struct TextKey {
    uint64_t head[2];
    const Value* item;
};

}  // namespace

static TextKey text_key(const Value* item)
{
    const char* s = value_text(item);
    TextKey key{{0, 0}, item};
    bool ended = false;
    for (int i = 0; i < 16; i++) {
        ended = ended || s[i] == '\0';
        key.head[i / 8] = key.head[i / 8] << 8 | (ended ? 0u : static_cast<unsigned char>(s[i]));
    }
    return key;
}

// strcmp's order of the two elements' texts, from their keys when they differ there.
static int text_key_order(const TextKey& a, const TextKey& b)
{
    for (int i = 0; i < 2; i++) {
        if (a.head[i] != b.head[i])
            return a.head[i] < b.head[i] ? -1 : 1;
        if ((a.head[i] & 0xff) == 0)  // both end within this part of the key
            return 0;
    }
    return strcmp(value_text(a.item) + 16, value_text(b.item) + 16);
}

// The length of a text that ends within its key (else -1), and its bytes in out.
static int text_in_key(const TextKey& key, char* out)
{
    if ((key.head[1] & 0xff) != 0)
        return -1;
    int length = 0;
    for (int i = 0; i < 16; i++) {
        unsigned shift = 8u * static_cast<unsigned>(7 - i % 8);
        char c = static_cast<char>((key.head[i / 8] >> shift) & 0xff);
        if (c == '\0')
            break;
        out[length++] = c;
    }
    return length;
}

// The elements put in the keys' order, each moved whole (its notes go with it), and
// each text copied to a fresh buffer in the new order, so that a walk over the sorted
// array reads memory in order instead of jumping across the heap at every element.
// Short texts are copied from their keys, so their old buffers are freed first, in the
// order they lie, for the copies to reuse in turn; long ones are copied from their old
// buffers, asked for ahead of their turn, and those are freed last. The elements' own
// slots, copied out already, hold the buffers to free meanwhile.
static void move_texts_in_key_order(ArrayData* array, const std::vector<TextKey>& keys)
{
    constexpr size_t AHEAD = 16;
    size_t n = keys.size();
    Value* items = array->items;
    std::vector<Value> moved;
    moved.reserve(n);
    for (const TextKey& key : keys)
        moved.push_back(*key.item);
    char bytes[16];
    for (size_t k = 0; k < n; k++)
        items[keys[k].item - items].text = text_in_key(keys[k], bytes) >= 0 ? moved[k].text : nullptr;
    for (size_t i = 0; i < n; i++) {
        std::free(items[i].text);
        items[i].text = nullptr;
    }
    for (size_t k = 0; k < n; k++) {
        Value* v = &moved[k];
        int length = text_in_key(keys[k], bytes);
        if (length >= 0) {
            value_set_text_buffer(v, bytes, static_cast<size_t>(length));
            continue;
        }
        if (k + AHEAD < n && moved[k + AHEAD].text)
            __builtin_prefetch(moved[k + AHEAD].text);
        char* old = v->text;
        value_set_text_buffer(v, old, strlen(old));
        items[keys[k].item - items].text = old;
    }
    for (size_t i = 0; i < n; i++)
        std::free(items[i].text);
    memcpy(static_cast<void*>(items), moved.data(), n * sizeof(Value));
}

// Nothing here can raise or run program code, so the elements move as soon as they
// are in order. Texts are sorted by keys, since comparing the texts themselves would
// reach all over the heap; their order (strcmp's) is a strict weak ordering, so the
// library's stable sort gives exactly what the merge sort gives. Numbers are sorted
// as they lie, which reads memory in order.
static void sort_plain(ArrayData* array, bool descending)
{
    int32_t n = array->total;
    if (array->items[0].kind == VAL_STRING) {
        std::vector<TextKey> keys(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; i++)
            keys[i] = text_key(&array->items[i]);
        if (descending)
            std::stable_sort(keys.begin(), keys.end(), [](const TextKey& a, const TextKey& b) {
                return text_key_order(a, b) > 0;
            });
        else
            std::stable_sort(keys.begin(), keys.end(), [](const TextKey& a, const TextKey& b) {
                return text_key_order(a, b) < 0;
            });
        move_texts_in_key_order(array, keys);
        return;
    }
    merge_sort(array->items, n, [descending](const Value& a, const Value& b) {
        return descending ? b.number > a.number : b.number < a.number;
    });
}

static void check_sort_target_unchanged(const SortRun* run)
{
    ArrayData* now = array_of_arg_node(run->arg);
    if (now != run->array || now->items != run->items || now->total != run->total ||
        !is_one_dimensional(now))
        raise_runtime_error("%s", SORT_CHANGED);
}

// A literal argument node holding a copy of an element; text keeps the copy alive.
static void set_literal_argument(Node* node, std::string* text, const Value* element)
{
    *node = Node{};
    node->line = g_cur_line;
    node->file = g_cur_file;
    if (element->kind == VAL_STRING) {
        text->assign(value_text(element));
        node->kind = NODE_STRING;
        node->name = &(*text)[0];
    } else {
        node->kind = NODE_NUMBER;
        node->number = element->number;
    }
}

static double call_compare(const SortRun* run, int32_t first, int32_t second)
{
    Node first_node, second_node;
    std::string first_text, second_text;
    set_literal_argument(&first_node, &first_text, &run->items[first]);
    set_literal_argument(&second_node, &second_text, &run->items[second]);
    first_node.next = &second_node;
    Value answer;
    call_procedure(&answer, run->compare, &first_node);
    if (answer.kind != VAL_NUMBER) {
        value_release(&answer);
        raise_runtime_error("SORT: the compare function must return a number");
    }
    check_sort_target_unchanged(run);
    return answer.number;
}

// The compare function sees the elements in place while positions are sorted; the
// elements move only once every comparison is done, so a raise leaves them all there.
static void sort_with_function(const SortRun* run)
{
    size_t n = static_cast<size_t>(run->total);
    std::vector<int32_t> order(n);
    for (size_t i = 0; i < n; i++)
        order[i] = static_cast<int32_t>(i);
    merge_sort(order.data(), run->total, [run](int32_t a, int32_t b) {
        double answer = call_compare(run, b, a);
        return run->descending ? answer > 0 : answer < 0;
    });
    std::vector<Value> moved(n);
    for (size_t i = 0; i < n; i++)
        moved[i] = run->items[order[i]];
    for (size_t i = 0; i < n; i++)
        run->items[i] = moved[i];
}

static void sort_builtin(Value* result, Node* first, const char* name)
{
    require_argument_count(first, 1, 2, name);
    sortable_array(first, name);
    SortRun run{};
    run.arg = first;
    if (first->next)
        read_sort_option(first->next, &run, name);
    ArrayData* array = sortable_array(first, name);
    refuse_change_while_sorted(array);
    *result = number_value(0);
    if (array->total < 2)
        return;
    if (!run.compare) {
        sort_plain(array, run.descending);
        return;
    }
    run.array = array;
    run.items = array->items;
    run.total = array->total;
    run.outer = s_sort_runs;
    s_sort_runs = &run;
    try {
        sort_with_function(&run);
    } catch (...) {
        s_sort_runs = run.outer;
        throw;
    }
    s_sort_runs = run.outer;
}

// ---- SPLIT, JOIN$ ------------------------------------------------------------------

static std::vector<char*> cut_at_separator(const std::string& text, const std::string& separator)
{
    size_t count = 1;
    for (size_t at = text.find(separator); at != std::string::npos;
         at = text.find(separator, at + separator.size()))
        count++;
    std::vector<char*> pieces;
    pieces.reserve(count);
    size_t start = 0;
    for (;;) {
        size_t found = text.find(separator, start);
        size_t end = found == std::string::npos ? text.size() : found;
        char* piece = static_cast<char*>(mem_alloc(end - start + 1));
        memcpy(piece, text.data() + start, end - start);
        piece[end - start] = '\0';
        pieces.push_back(piece);
        if (found == std::string::npos)
            return pieces;
        start = found + separator.size();
    }
}

static void split_builtin(Value* result, Node* first, const char* name)
{
    require_argument_count(first, 2, 3, name);
    Node* target = first->next;
    string_array_of_arg(target, name);
    std::string separator = separator_argument(target->next, name);
    std::string text;
    if (!text_argument(first, &text))
        raise_runtime_error("%s: the first argument must be a string", name);
    ArrayData* array = string_array_of_arg(target, name);
    refuse_change_while_sorted(array);
    std::vector<char*> pieces = cut_at_separator(text, separator);
    int count = static_cast<int>(pieces.size());
    array_replace_with_strings(array, pieces.data(), count);
    *result = number_value(count);
}

static ArrayData* joinable_array(Node* arg, const char* name)
{
    ArrayData* array = array_of_arg_node(arg);
    if (!array)
        raise_runtime_error("%s needs an array name, e.g. %s(parts$)", name, name);
    if (!is_one_dimensional(array))
        raise_runtime_error("%s needs a one-dimensional array", name);
    bool plain = !array->element_type;
    for (int32_t i = 0; plain && i < array->total; i++)
        plain = !value_is_compound(&array->items[i]);
    if (!plain)
        raise_runtime_error("%s needs an array of strings or numbers", name);
    return array;
}

static void join_builtin(Value* result, Node* first, const char* name)
{
    require_argument_count(first, 1, 2, name);
    joinable_array(first, name);
    std::string separator = separator_argument(first->next, name);
    ArrayData* array = joinable_array(first, name);
    StrBuf joined{};
    for (int32_t i = 0; i < array->total; i++) {
        if (i > 0)
            strbuf_append(&joined, separator.c_str());
        const Value* element = &array->items[i];
        if (element->kind == VAL_STRING) {
            strbuf_append(&joined, value_text(element));
            continue;
        }
        char number[NUMBER_TEXT_SIZE];
        number_to_text(element->number, number);
        strbuf_append(&joined, number);
    }
    *result = text_result(&joined);
}

// ---- APPEND, INSERT, REMOVE, FIND --------------------------------------------------

static void list_display_name(const Node* arg, char out[LIST_NAME_SIZE])
{
    if (arg->kind == NODE_FIELD && arg->child1 && arg->child1->kind == NODE_VARIABLE)
        format_into(out, LIST_NAME_SIZE, "%s.%s", arg->child1->name, arg->name);
    else
        format_into(out, LIST_NAME_SIZE, "%s", arg->name ? arg->name : "the list");
}

static bool variable_exists(const char* name)
{
    if (var_table_find(g_scope->locals, name))
        return true;
    return g_scope->globals && var_table_find(g_scope->globals, name);
}

static ArrayData* list_of_arg(Node* arg, const char* name)
{
    char shown[LIST_NAME_SIZE];
    list_display_name(arg, shown);
    ArrayData* list = array_of_arg_node(arg);
    if (!list && arg->kind == NODE_VARIABLE && !variable_exists(arg->name))
        raise_runtime_error(
            "%s: %s is not a list yet - create it first with DIM %s() or DIM %s() = {...}", name,
            shown, shown, shown);
    if (!list)
        raise_runtime_error("%s needs a list (an array name) first, e.g. %s(names$, ...)", name,
                            name);
    if (!is_one_dimensional(list))
        raise_runtime_error("%s works on a list with one dimension - %s has %d", name, shown,
                            static_cast<int>(list->ndims));
    return list;
}

// Its elements say what a list holds; an empty one goes by its name.
static bool list_holds_text(const ArrayData* list, const Node* arg)
{
    if (list->total > 0)
        return list->items[0].kind == VAL_STRING;
    return arg->name && name_is_string(arg->name);
}

static void check_record_fits(const ArrayData* list, const Value* value, const char* shown,
                              const char* name)
{
    const char* type = list->element_type->name;
    if (value->kind != VAL_STRUCT)
        raise_runtime_error(
            "%s: %s holds %s records - give a whole record, e.g. DIM one AS %s ... %s(%s, one)",
            name, shown, type, type, name, shown);
    const char* given = value->structure->type->name;
    if (strcmp(given, type) != 0)
        raise_runtime_error("%s: %s holds %s records - this one is a %s", name, shown, type,
                            given);
}

static void check_value_fits(const ArrayData* list, const Node* arg, const Value* value,
                             const char* name)
{
    char shown[LIST_NAME_SIZE];
    list_display_name(arg, shown);
    if (list->element_type) {
        check_record_fits(list, value, shown, name);
        return;
    }
    bool holds_text = list_holds_text(list, arg);
    if (value_is_compound(value))
        raise_runtime_error("%s: %s holds %s - a whole structure cannot go in", name, shown,
                            holds_text ? "text" : "numbers");
    if (holds_text && value->kind == VAL_NUMBER) {
        char number[NUMBER_TEXT_SIZE];
        number_to_text(value->number, number);
        raise_runtime_error("%s: %s holds text - %s is a number (STR$(%s) makes text of it)", name,
                            shown, number, number);
    }
    if (!holds_text && value->kind == VAL_STRING) {
        char quoted[QUOTED_TEXT_SIZE];
        format_into(quoted, sizeof quoted, "%s", value_text(value));
        raise_runtime_error("%s: %s holds numbers - \"%s\" is text (VAL makes a number of it; a "
                            "list of text needs a name with $)",
                            name, shown, quoted);
    }
}

// The list once every other argument is evaluated: that may have run program code.
static ArrayData* list_for_change(Node* arg, const char* name)
{
    ArrayData* list = list_of_arg(arg, name);
    refuse_change_while_sorted(list);
    return list;
}

// The value moves into the list; nothing after this can raise.
static void list_insert_at(ArrayData* list, int64_t index, Value* value)
{
    array_list_grow(list);
    Value* slot = &list->items[index];
    memmove(slot + 1, slot, static_cast<size_t>(list->total - index) * sizeof(Value));
    if (value->kind == VAL_STRING && value->text && !*value->text) {
        std::free(value->text);
        value->text = nullptr;
    }
    *slot = *value;
    *value = number_value(0);
    list->ndims = 1;
    list->total++;
    list->extent[0] = list->total;
}

static void check_list_room(const ArrayData* list, const Node* arg)
{
    if (list->total < MAX_ARRAY_ELEMENTS)
        return;
    char shown[LIST_NAME_SIZE];
    list_display_name(arg, shown);
    raise_runtime_error("Array %s is too large", shown);
}

static void check_insert_position(const ArrayData* list, const Node* arg, int64_t position)
{
    int64_t lower = list->lower[0];
    int64_t end = lower + list->total;
    if (position >= lower && position <= end)
        return;
    char shown[LIST_NAME_SIZE];
    list_display_name(arg, shown);
    if (list->total == 0)
        raise_runtime_error("INSERT: %s is empty - position %ld adds the first one", shown,
                            static_cast<long>(lower));
    raise_runtime_error("INSERT: position %ld is outside %s (%ld to %ld; %ld adds at the end)",
                        static_cast<long>(position), shown, static_cast<long>(lower),
                        static_cast<long>(end - 1), static_cast<long>(end));
}

// APPEND when has_position is false; the value is released on every raise.
static void store_in_list(Node* list_arg, bool has_position, int64_t position, Value* value,
                          const char* name)
{
    try {
        ArrayData* list = list_for_change(list_arg, name);
        check_value_fits(list, list_arg, value, name);
        if (!has_position)
            position = static_cast<int64_t>(list->lower[0]) + list->total;
        check_insert_position(list, list_arg, position);
        check_list_room(list, list_arg);
        list_insert_at(list, position - list->lower[0], value);
    } catch (...) {
        value_release(value);
        throw;
    }
}

static void append_builtin(Value* result, Node* first, const char* name)
{
    require_list_count(first, 2, 2, name);
    list_of_arg(first, name);
    Value value;
    eval_expr(&value, first->next);
    store_in_list(first, false, 0, &value, name);
    *result = number_value(0);
}

static void insert_builtin(Value* result, Node* first, const char* name)
{
    require_list_count(first, 3, 3, name);
    list_of_arg(first, name);
    int64_t position = round_to_long(eval_number(first->next));
    Value value;
    eval_expr(&value, first->next->next);
    store_in_list(first, true, position, &value, name);
    *result = number_value(0);
}

static void remove_builtin(Value* result, Node* first, const char* name)
{
    require_list_count(first, 2, 2, name);
    list_of_arg(first, name);
    int64_t position = round_to_long(eval_number(first->next));
    ArrayData* list = list_for_change(first, name);
    char shown[LIST_NAME_SIZE];
    list_display_name(first, shown);
    if (list->total == 0)
        raise_runtime_error("%s: %s is empty", name, shown);
    int64_t lower = list->lower[0];
    int64_t upper = lower + list->total - 1;
    if (position < lower || position > upper)
        raise_runtime_error("%s: position %ld is outside %s (%ld to %ld)", name,
                            static_cast<long>(position), shown, static_cast<long>(lower),
                            static_cast<long>(upper));
    int64_t index = position - lower;
    Value* slot = &list->items[index];
    value_release(slot);
    memmove(slot, slot + 1, static_cast<size_t>(list->total - index - 1) * sizeof(Value));
    if (list->capacity < list->total)
        list->capacity = list->total;
    list->total--;
    list->extent[0] = list->total;
    list->items[list->total] = number_value(0);
    *result = number_value(0);
}

static ArrayData* searchable_list(Node* arg, const char* name)
{
    ArrayData* list = list_of_arg(arg, name);
    if (!list->element_type)
        return list;
    char shown[LIST_NAME_SIZE];
    list_display_name(arg, shown);
    raise_runtime_error("FIND compares numbers or text - %s holds records. Look at a field in a "
                        "loop: FOR i = LBOUND(%s) TO UBOUND(%s): IF %s(i).name$ = x$ THEN ...",
                        shown, shown, shown, shown);
}

static bool element_matches(const Value* element, const Value* wanted)
{
    if (element->kind != wanted->kind)
        return false;
    if (element->kind == VAL_NUMBER)
        return element->number == wanted->number;
    return strcmp(value_text(element), value_text(wanted)) == 0;
}

static double find_in_list(Node* first, Value* wanted, const char* name)
{
    int64_t start = INT64_MIN;
    if (first->next->next)
        start = round_to_long(eval_number(first->next->next));
    ArrayData* list = searchable_list(first, name);
    check_value_fits(list, first, wanted, name);
    int64_t lower = list->lower[0];
    for (int64_t i = start > lower ? start - lower : 0; i < list->total; i++)
        if (element_matches(&list->items[i], wanted))
            return static_cast<double>(lower + i);
    return static_cast<double>(lower - 1);
}

static void find_builtin(Value* result, Node* first, const char* name)
{
    require_list_count(first, 2, 3, name);
    searchable_list(first, name);
    Value wanted;
    eval_expr(&wanted, first->next);
    double found;
    try {
        found = find_in_list(first, &wanted, name);
    } catch (...) {
        value_release(&wanted);
        throw;
    }
    value_release(&wanted);
    *result = number_value(found);
}

// ---- PRINTERS, PRINTSTYLE ----------------------------------------------------------

static void printers_builtin(Value* result, Node* first, const char* name)
{
    require_argument_count(first, 1, 1, name);
    ArrayData* array = string_array_of_arg(first, name);
    refuse_change_while_sorted(array);
    char** names = nullptr;
    int count = prn_list_printers(&names);
    array_replace_with_strings(array, names, count);
    std::free(names);
    *result = number_value(count);
}

namespace {

struct PrintStyle {
    char font;  // c Courier, s sans, r serif
    int size;
    int bold;
    int italic;
};

// A word of PRINTSTYLE and what it changes; 0 and -1 leave a part as it is.
struct StyleWord {
    const char* word;
    char font;
    int bold;
    int italic;
};

}  // namespace

static const StyleWord STYLE_WORDS[] = {
    {"COURIER", 'c', -1, -1}, {"FIXED", 'c', -1, -1}, {"SANS", 's', -1, -1},
    {"SERIF", 'r', -1, -1},   {"BOLD", 0, 1, -1},     {"NOBOLD", 0, 0, -1},
    {"ITALIC", 0, -1, 1},     {"NOITALIC", 0, -1, 0},
};

static PrintStyle current_print_style()
{
    PrintStyle style;
    style.font = g_print_style[1];
    style.size = (g_print_style[2] - '0') * 10 + (g_print_style[3] - '0');
    style.bold = g_print_style[4] == '1';
    style.italic = g_print_style[5] == '1';
    return style;
}

// Digits after an optional sign, up to the first other character, as atoi reads them.
static long decimal_prefix(const char* text)
{
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        text++;
    long value = 0;
    for (; *text >= '0' && *text <= '9' && value < 1000000; text++)
        value = value * 10 + (*text - '0');
    return negative ? -value : value;
}

static void apply_style_word(PrintStyle* style, const std::string& word)
{
    for (const StyleWord& entry : STYLE_WORDS) {
        if (word != entry.word)
            continue;
        if (entry.font)
            style->font = entry.font;
        if (entry.bold >= 0)
            style->bold = entry.bold;
        if (entry.italic >= 0)
            style->italic = entry.italic;
        return;
    }
    if (word.compare(0, 5, "SIZE=") == 0) {
        long size = decimal_prefix(word.c_str() + 5);
        if (size < STYLE_SIZE_MIN || size > STYLE_SIZE_MAX)
            raise_runtime_error("PRINTSTYLE: size must be 6 to 72 (points)");
        style->size = static_cast<int>(size);
        return;
    }
    raise_runtime_error("PRINTSTYLE: unknown word %s (courier, sans, serif, bold, italic, size=N; "
                        "\"no...\" turns off, \"\" = Courier 10 pt)",
                        word.c_str());
}

static bool is_style_separator(char c)
{
    return c == ' ' || c == '\t' || c == ',';
}

static void apply_style_words(PrintStyle* style, const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        if (is_style_separator(text[i])) {
            i++;
            continue;
        }
        std::string word;
        for (; i < text.size() && !is_style_separator(text[i]); i++) {
            char c = text[i];
            if (word.size() < STYLE_WORD_MAX)
                word += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
        apply_style_word(style, word);
    }
}

static void printstyle_builtin(Value* result, Node* first, const char* name)
{
    require_argument_count(first, 1, 1, name);
    std::string text;
    if (!text_argument(first, &text))
        raise_runtime_error("PRINTSTYLE needs a string, e.g. PRINTSTYLE(\"bold size=14\")");
    PrintStyle style{'c', 10, 0, 0};
    if (!text.empty()) {
        style = current_print_style();
        apply_style_words(&style, text);
    }
    char header[PRINT_STYLE_SIZE] = {static_cast<char>(STYLE_MARKER),
                                     style.font,
                                     static_cast<char>('0' + style.size / 10),
                                     static_cast<char>('0' + style.size % 10),
                                     static_cast<char>('0' + style.bold),
                                     static_cast<char>('0' + style.italic)};
    print_style_set(header);
    *result = number_value(0);
}

// ---- Routing -----------------------------------------------------------------------

void array_builtin(Value* result, int id, Node* first_argument, const char* name)
{
    switch (id) {
    case ID_UBOUND:
    case ID_LBOUND:
    case ID_SIZE:
        return bounds_builtin(result, id, first_argument, name);
    case ID_SPLIT:
        return split_builtin(result, first_argument, name);
    case ID_JOIN:
        return join_builtin(result, first_argument, name);
    case ID_CALLFUNC:
    case ID_CALLFUNC_TEXT:
        return callfunc_builtin(result, id, first_argument, name);
    case ID_SORT:
        return sort_builtin(result, first_argument, name);
    case ID_APPEND:
        return append_builtin(result, first_argument, name);
    case ID_INSERT:
        return insert_builtin(result, first_argument, name);
    case ID_REMOVE:
        return remove_builtin(result, first_argument, name);
    case ID_FIND:
        return find_builtin(result, first_argument, name);
    case ID_PRINTERS:
        return printers_builtin(result, first_argument, name);
    case ID_PRINTSTYLE:
        return printstyle_builtin(result, first_argument, name);
    default:
        raise_runtime_error("Internal error: %s is not an array built-in", name);
    }
}
