// Run-time data: the Value every expression yields, TYPE structures, arrays and lists,
// and the operations every part of the interpreter and every module handler uses on
// them. A Value is a plain record owned by whoever holds it; value_release frees it.
#pragma once

#include <cstddef>
#include <cstdint>

struct Node;
struct TypeDesc;
struct StructInstance;
struct ArrayData;

enum ValueKind : int32_t {
    VAL_NUMBER = 0,
    VAL_STRING = 1,
    VAL_STRUCT = 2,  // kinds above VAL_STRING are the compound kinds
    VAL_ARRAY = 3,
};

struct Value {
    int32_t kind;
    double number;
    char* text;  // heap UTF-8 for VAL_STRING; nullptr is the empty string
    union {
        StructInstance* structure;
        ArrayData* array;
        void* compound;
    };
};

struct TypeField {
    char* name;
    Node* dims;  // nullptr, the first NODE_DIM_BOUND, or the empty-list marker
    char* type_name;
};

struct TypeDesc {
    char* name;
    int32_t line;
    int32_t field_count;
    TypeField* fields;
    TypeDesc* next;
};

struct StructInstance {
    TypeDesc* type;
    Value* fields;
};

constexpr int MAX_DIMS = 4;
constexpr int32_t MAX_ARRAY_ELEMENTS = 50000000;

struct ArrayData {
    int32_t ndims;
    int32_t lower[MAX_DIMS];
    int32_t extent[MAX_DIMS];
    int32_t total;
    Value* items;
    int32_t capacity;  // slots allocated for list growth; 0 = exactly total
    TypeDesc* element_type;
};

extern TypeDesc* g_types;  // every TYPE of the run, newest first

inline Value number_value(double n)
{
    Value v{};
    v.kind = VAL_NUMBER;
    v.number = n;
    return v;
}

// A string Value owning text (heap, or nullptr for ""). Field by field: on some paths
// the compiler turns Value{} into a slow string store.
inline Value text_value(char* text)
{
    Value v;
    v.kind = VAL_STRING;
    v.number = 0;
    v.text = text;
    v.compound = nullptr;
    return v;
}

inline bool value_is_compound(const Value* v)
{
    return v->kind > VAL_STRING;
}

inline const char* value_text(const Value* v)
{
    return v->text ? v->text : "";
}

Value* make_string_value(Value* out, const char* text);
// The byte length of a string Value's text when it is plain ASCII (character positions
// are then byte positions), noted on the Value for the next time; -1 when it is not.
int64_t value_ascii_length(Value* v);
// Appends the pieces in order (none may lie in v's own buffer) to the text of the
// string Value v, in place: the buffer grows by doubling, its spare room never more
// than the text's own length, and the notes on v stay right.
struct TextPiece {
    const char* text;
    size_t length;
};
void value_append_texts(Value* v, const TextPiece* pieces, size_t count);
inline void value_append_text(Value* v, const char* text, size_t length)
{
    TextPiece piece{text, length};
    value_append_texts(v, &piece, 1);
}
// Gives a string Value a fresh buffer of the size its text needs (none for ""), filled
// from bytes, its text's length bytes, keeping its notes right. Its old buffer is not
// touched: the caller has taken it and frees it.
void value_set_text_buffer(Value* v, const char* bytes, size_t length);
// Frees what a string or compound Value holds; a number holds nothing, and most
// Values released on hot paths are numbers, so that test is inline.
void value_release_held(Value* v);
inline void value_release(Value* v)
{
    if (v->kind != VAL_NUMBER)
        value_release_held(v);
}
void value_free_compound(Value* v);
void array_free(ArrayData* array);
void value_copy(Value* out, const Value* src);
void value_assign(Value* dst, const Value* src);
int value_compare(const Value* a, const Value* b);
[[noreturn]] void raise_numeric_overflow();
// Raises "Overflow or invalid numeric operation" for an infinity or a NaN.
inline void check_numeric_result(double x)
{
    if (!__builtin_isfinite(x))
        raise_numeric_overflow();
}
int32_t round_to_int(double x);
int64_t round_to_long(double x);

TypeDesc* type_find(const char* name);
ArrayData* array_create(Node* first_dim, const char* name, const char* type_name, int depth);
// As array_create, but dimensions without a written lower bound take those of
// default_lowers (when it has that many dimensions).
ArrayData* array_create_with_lowers(Node* first_dim, const char* name, const char* type_name,
                                    int depth, const ArrayData* default_lowers);
void struct_create(Value* out, TypeDesc* type, int depth);
ArrayData* array_from_initializer(Node* braces, int lower, const char* name);
Value* array_element(ArrayData* array, const char* name, Node* first_index);
Value* array_element_by_name(const char* name, Node* first_index);
// The element a call-shaped node (name and indices) addresses, its array found through
// the node's variable cache.
Value* array_element_of_node(Node* node);
// The pieces of array_element for callers that evaluate the indices themselves, in the
// same order: the array of an element node (its variable when already known) with its
// index count checked, then each index folded into the offset (raising when out of
// range), then the element.
struct Variable;
ArrayData* indexed_array_of_variable(Variable* var, Node* node, int given);
void check_index_count(const ArrayData* array, const char* name, int given);
int64_t add_array_index(const ArrayData* array, const char* name, int d, double index_number,
                        int64_t offset);
Value* array_item_at(ArrayData* array, const char* name, int64_t offset);
Value* field_slot(Node* field_node);
Value* field_array_element(Node* field_node);
Value* target_value(Node* target);
// The storage of a plain name as an assignment reaches it, for any node that carries a
// name and the variable cache (a name node, or a FOR node for its loop variable).
Value* variable_target(Node* target);
ArrayData* array_of_arg_node(Node* arg);
ArrayData* string_array_of_arg(Node* arg, const char* builtin_name);
void array_set_strings(Node* arg, char** items, int count, const char* builtin_name);
void array_replace_with_strings(ArrayData* array, char** items, int count);
char* array_to_bytes(Node* arg, int n, const char* builtin_name);
ArrayData* bytes_to_array(Node* arg, const char* bytes, int n, const char* builtin_name);
void array_list_grow(ArrayData* array);
