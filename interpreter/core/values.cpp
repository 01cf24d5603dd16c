// Run-time data: making, copying, releasing and comparing Values; TYPE instances, DIM
// arrays and lists; element and field addressing through program-tree nodes; the DIM
// {...} initialiser; and the array-argument helpers of the built-ins. Empty text is
// always stored as NULL. A failure frees whatever was half built before it unwinds.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/eval.h"
#include "core/node.h"
#include "core/symbols.h"
#include "core/value.h"

// Storage is built bottom up: slots start as the number 0, are filled by recursive creation or
// copying, and are freed by a release that recurses the same way, which lets a failure at any
// point free a half-built tree. Element addresses come from folding indices into one row-major
// offset, and field chains resolve by mutual recursion between target_value and field_slot. The
// pointers handed out refer to live storage, so they last only until that array or structure is
// replaced, grown or freed. Built-ins reach arrays through array_of_arg_node and rebuild them as
// one-dimensional lists.
TypeDesc* g_types = nullptr;

// Bounds the recursion of struct_create; without it a TYPE that contains itself would recurse
// until the stack ran out.
constexpr int MAX_STRUCT_DEPTH = 20;

static const char* const UNKNOWN_TYPE = "Unknown type %s (define it with TYPE ... END TYPE)";
static const char* const EMPTY_LIST = "The list %s is empty - APPEND adds to it";

// ---- Values --------------------------------------------------------------------

Value* make_string_value(Value* out, const char* text)
{
    *out = text_value(text && *text ? mem_strdup(text) : nullptr);
    // The old contents of out are overwritten, not freed, so it may be uninitialised but must not
    // still own anything.
    return out;
}

// ---- Text notes and appending in place
//
// A string Value's number field is free, so it notes what is known of the text:
//   0           nothing; the buffer is exactly the text and its terminator
//   1           not plain ASCII
//   2 + n       plain ASCII, n bytes
//   2 + n + 0.5 plain ASCII, n bytes, in a grown buffer
//   -(1 + n)    not plain ASCII, n bytes, in a grown buffer
// A grown buffer (made only by value_append_text) holds the smallest power of two that
// fits the text and its terminator, so its spare room is never more than the text's
// length. Every other way of giving a Value a text starts at 0, and nothing changes a
// text in place but value_append_text, so a note is never stale.

struct TextNote {
    // Whether length below is valid; notes 0 and 1 carry no length.
    bool length_known;
    bool grown;
    int ascii;  // 1 yes, 0 no, -1 not known
    size_t length;
};

// Only meaningful for a string Value: in a number the same field is the number itself.
static TextNote read_text_note(const Value* v)
{
    double note = v->number;
    if (note >= 2) {
        size_t length = static_cast<size_t>(note - 2);
        // The conversion to size_t drops the half, and the comparison detects it: 7 means 5 bytes
        // in an exact buffer, 7.5 means 5 bytes in a grown one.
        return TextNote{true, note - 2 != static_cast<double>(length), 1, length};
    }
    // For example -6 means 5 bytes that are not plain ASCII, in a grown buffer.
    if (note < 0)
        return TextNote{true, true, 0, static_cast<size_t>(-note - 1)};
    return TextNote{false, false, note == 1 ? 0 : -1, 0};
}

static double grown_text_note(size_t length, bool ascii)
{
    double n = static_cast<double>(length);
    return ascii ? 2.5 + n : -(1 + n);
}

// Or-ing the bytes together keeps the top bit if any byte had it, so one test at the end is
// enough. Empty text counts as ASCII.
static bool bytes_are_ascii(const char* s, size_t length)
{
    unsigned char seen = 0;
    for (size_t i = 0; i < length; i++)
        seen |= static_cast<unsigned char>(s[i]);
    return seen < 0x80;
}

// The smallest power of two not below n (n > 1).
static size_t buffer_size_for(size_t n)
{
    // Above the largest power of two a size_t can hold, the shift below would be by the full
    // width, which is undefined.
    if (n > (SIZE_MAX >> 1) + 1)
        fatal_out_of_memory();
    // Working from n - 1 leaves exact powers alone: 8 gives 8, while 9 gives 16. With n = 1 the
    // builtin would get zero, for which its result is undefined.
    return static_cast<size_t>(1) << (64 - __builtin_clzll(static_cast<unsigned long long>(n - 1)));
}

int64_t value_ascii_length(Value* v)
{
    TextNote note = read_text_note(v);
    if (note.ascii < 0) {
        const char* s = value_text(v);
        size_t length = strlen(s);
        note.ascii = bytes_are_ascii(s, length) ? 1 : 0;
        // Overwriting the note is right because an unknown one is always 0, meaning an exact
        // buffer. Text that isn't ASCII gets 1, so later calls skip the scan.
        v->number = note.ascii ? 2.0 + static_cast<double>(length) : 1;
        note.length = length;
    }
    return note.ascii ? static_cast<int64_t>(note.length) : -1;
}

void value_set_text_buffer(Value* v, const char* bytes, size_t length)
{
    TextNote note = read_text_note(v);
    char* text = nullptr;
    if (length > 0) {
        text = static_cast<char*>(mem_alloc(length + 1));
        memcpy(text, bytes, length);
        text[length] = '\0';
    }
    v->text = text;
    // Only a grown note has to change, since the new buffer is exact. The other notes describe the
    // text itself, which stays the same.
    if (note.grown)
        v->number = note.ascii == 1 ? 2.0 + static_cast<double>(length) : 1;
}

void value_append_texts(Value* v, const TextPiece* pieces, size_t count)
{
    size_t added = 0;
    for (size_t i = 0; i < count; i++) {
        added += pieces[i].length;
        // Unsigned addition that wraps gives a sum smaller than what was added.
        if (added < pieces[i].length)
            fatal_out_of_memory();
    }
    // Leaves the Value untouched, so an empty string keeps its NULL text and no buffer is made for
    // it.
    if (added == 0)
        return;
    TextNote note = read_text_note(v);
    // Note 1 already says the text isn't ASCII but not how long it is, so the length is measured
    // separately from the ASCII scan.
    if (!note.length_known) {
        note.length = v->text ? strlen(v->text) : 0;
        if (note.ascii < 0)
            note.ascii = bytes_are_ascii(value_text(v), note.length) ? 1 : 0;
    }
    size_t total = note.length + added;
    if (total < added)
        fatal_out_of_memory();
    // The size of a grown buffer isn't stored; it follows from the length, which works only while
    // every grown buffer has exactly this size.
    size_t old_size = note.grown ? buffer_size_for(note.length + 1) : note.length + 1;
    // An exact buffer is always replaced, as any addition exceeds it: 5 bytes plus 3 need 9 and
    // get 16. Adding 5 more then needs 14, so the block stays.
    if (total + 1 > old_size || !v->text)
        v->text = static_cast<char*>(mem_realloc(v->text, buffer_size_for(total + 1)));
    bool ascii = note.ascii == 1;
    // Taken after the reallocation, which may have moved the text.
    char* end = v->text + note.length;
    for (size_t i = 0; i < count; i++) {
        memcpy(end, pieces[i].text, pieces[i].length);
        // Once one piece isn't ASCII, the remaining ones are not scanned.
        ascii = ascii && bytes_are_ascii(pieces[i].text, pieces[i].length);
        end += pieces[i].length;
    }
    *end = '\0';
    v->number = grown_text_note(total, ascii);
}

// The starting value of an untyped element: an empty string or the number 0, chosen by
// name_is_string.
static Value empty_element(const char* name)
{
    Value v{};
    if (name_is_string(name))
        v.kind = VAL_STRING;
    return v;
}

static void release_elements(ArrayData* array)
{
    // Stops at total, not capacity: the spare slots of a grown list hold the number 0 and own
    // nothing.
    for (int32_t i = 0; i < array->total; i++)
        value_release(&array->items[i]);
}

void array_free(ArrayData* array)
{
    if (!array)
        return;
    release_elements(array);
    // The items may be NULL, as in an empty list, which free accepts. The element type is shared
    // and isn't freed.
    std::free(array->items);
    std::free(array);
}

static void struct_free(StructInstance* instance)
{
    if (!instance)
        return;
    // The field count is read from the TYPE, so a descriptor must outlive its instances.
    for (int32_t i = 0; i < instance->type->field_count; i++)
        value_release(&instance->fields[i]);
    std::free(instance->fields);
    std::free(instance);
}

void value_free_compound(Value* v)
{
    if (v->kind == VAL_STRUCT)
        struct_free(v->structure);
    else if (v->kind == VAL_ARRAY)
        array_free(v->array);
    *v = number_value(0);
}

// The Value stays usable: a string becomes the empty string and keeps its kind, while a compound
// becomes the number 0. Releasing it twice is therefore harmless.
void value_release_held(Value* v)
{
    if (v->kind == VAL_STRING) {
        std::free(v->text);
        v->text = nullptr;
        // Clears the note along with the text; an old one would claim a length for text that is
        // gone.
        v->number = 0;
    } else if (value_is_compound(v)) {
        value_free_compound(v);
    }
}

static Value* new_value_slots(int32_t count)
{
    // A count of zero still gets one slot, so the returned block always has room for a Value.
    size_t slots = count > 0 ? static_cast<size_t>(count) : 1;
    Value* items = static_cast<Value*>(mem_alloc(slots * sizeof(Value)));
    // Every slot must be releasable from the start, because a failure may free the block before
    // all of it is filled.
    for (size_t i = 0; i < slots; i++)
        items[i] = number_value(0);
    return items;
}

static StructInstance* struct_copy(const StructInstance* src)
{
    StructInstance* copy = static_cast<StructInstance*>(mem_alloc(sizeof(StructInstance)));
    // Instances share the descriptor; only the field values are duplicated.
    copy->type = src->type;
    copy->fields = new_value_slots(src->type->field_count);
    for (int32_t i = 0; i < src->type->field_count; i++)
        value_copy(&copy->fields[i], &src->fields[i]);
    return copy;
}

static ArrayData* array_copy(const ArrayData* src)
{
    ArrayData* copy = static_cast<ArrayData*>(mem_alloc(sizeof(ArrayData)));
    *copy = *src;
    // The copy allocates exactly total slots, so the source's growth room must not be carried
    // over. Keeping the old capacity would let array_list_grow skip an allocation and write past
    // the end.
    copy->capacity = 0;
    copy->items = new_value_slots(src->total);
    for (int32_t i = 0; i < src->total; i++)
        value_copy(&copy->items[i], &src->items[i]);
    return copy;
}

// Makes a deep copy into out without releasing what was there, so out may be uninitialised, as in
// value_assign.
void value_copy(Value* out, const Value* src)
{
    if (src->kind == VAL_STRING) {
        // The copied text gets an exact buffer and note 0, even when the source buffer had grown.
        make_string_value(out, src->text);
        return;
    }
    *out = number_value(src->kind == VAL_NUMBER ? src->number : 0);
    if (src->kind == VAL_STRUCT) {
        out->kind = VAL_STRUCT;
        out->structure = struct_copy(src->structure);
    } else if (src->kind == VAL_ARRAY) {
        out->kind = VAL_ARRAY;
        out->array = src->array ? array_copy(src->array) : nullptr;
    }
}

// The copy is made before dst is released, so a Value may be assigned a part of itself.
void value_assign(Value* dst, const Value* src)
{
    // Two numbers own nothing, so this common case needs neither copy nor release.
    if (src->kind == VAL_NUMBER && dst->kind == VAL_NUMBER) {
        dst->number = src->number;
        return;
    }
    Value copy;
    value_copy(&copy, src);
    value_release(dst);
    *dst = copy;
}

int value_compare(const Value* a, const Value* b)
{
    if (value_is_compound(a) || value_is_compound(b))
        raise_runtime_error("Structures cannot be compared - compare their fields");
    if (a->kind != b->kind)
        raise_runtime_error("Cannot compare a number with a string");
    // A NaN is neither below nor above anything, so it compares as equal to every number.
    if (a->kind == VAL_NUMBER)
        return a->number < b->number ? -1 : (a->number > b->number ? 1 : 0);
    // Plain byte order, unlike collate_compare: case and accents matter, and digits are not read
    // as numbers.
    int order = strcmp(value_text(a), value_text(b));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void raise_numeric_overflow()
{
    raise_runtime_error("Overflow or invalid numeric operation");
}

// Out-of-range doubles saturate rather than wrap: converting them is undefined.
int32_t round_to_int(double x)
{
    if (std::isnan(x))
        return INT32_MIN;
    // Halves round upward, toward positive infinity: 2.5 gives 3 and -2.5 gives -2.
    double r = std::floor(x + 0.5);
    if (r >= 2147483647.0)
        return INT32_MAX;
    if (r <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(r);
}

int64_t round_to_long(double x)
{
    if (std::isnan(x))
        return INT64_MIN;
    double r = std::floor(x + 0.5);
    // As a double this constant is 2^63, one more than fits. The next double below it does fit, so
    // the test catches exactly the values that can't be converted.
    if (r >= 9223372036854775807.0)
        return INT64_MAX;
    if (r <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(r);
}

// ---- Arrays and structures -----------------------------------------------------

TypeDesc* type_find(const char* name)
{
    // Lets callers pass an absent type name; type_required, by contrast, raises when no type is
    // found.
    if (!name)
        return nullptr;
    for (TypeDesc* type = g_types; type; type = type->next)
        if (strcmp(type->name, name) == 0)
            return type;
    return nullptr;
}

static TypeDesc* type_required(const char* name)
{
    TypeDesc* type = type_find(name);
    if (!type)
        raise_runtime_error(UNKNOWN_TYPE, name);
    return type;
}

static bool is_empty_list_marker(const Node* dim)
{
    return dim->kind == NODE_DIM_BOUND && (dim->flag & 2) != 0;
}

// All fields are zero and items is NULL, so array_free accepts the header at once.
static ArrayData* new_array_header()
{
    ArrayData* array = static_cast<ArrayData*>(mem_alloc(sizeof(ArrayData)));
    *array = ArrayData{};
    return array;
}

// A one-dimensional list lower..lower+total-1 over the items already in place.
static void set_list_shape(ArrayData* array, int32_t lower, int32_t total)
{
    // Clears the unused dimensions too, so a former two-dimensional shape leaves nothing behind.
    for (int d = 0; d < MAX_DIMS; d++) {
        array->lower[d] = 0;
        array->extent[d] = 0;
    }
    array->ndims = 1;
    array->lower[0] = lower;
    array->extent[0] = total;
    array->total = total;
    // Zero says the items hold exactly total slots, so the caller must have allocated at least
    // that many.
    array->capacity = 0;
    array->element_type = nullptr;
}

static ArrayData* new_empty_list(int32_t lower, TypeDesc* element_type)
{
    ArrayData* array = new_array_header();
    set_list_shape(array, lower, 0);
    // Has to follow set_list_shape, which clears the element type.
    array->element_type = element_type;
    return array;
}

// Bounds of every dimension node into shape; the product is checked as it grows, so it
// can never overflow.
// A dimension written without its lower bound takes the default from `defaults` when
// given (REDIM PRESERVE keeps the old bounds), else the OPTION BASE stored in the node.
static void read_dimensions(ArrayData* shape, Node* dim, const char* name,
                            const ArrayData* defaults)
{
    int64_t total = 1;
    for (; dim; dim = dim->next) {
        // Checked before the next write, since lower and extent have room for MAX_DIMS entries
        // only.
        if (shape->ndims == MAX_DIMS)
            raise_runtime_error("Too many dimensions (max %d)", MAX_DIMS);
        double default_lower = dim->number;
        if (defaults && shape->ndims < defaults->ndims)
            default_lower = defaults->lower[shape->ndims];
        // Bounds are evaluated in source order, lower before upper, which shows when the
        // expressions have side effects.
        int32_t lower = round_to_int(dim->child1 ? eval_number(dim->child1) : default_lower);
        int32_t upper = round_to_int(eval_number(dim->child2));
        if (upper < lower)
            raise_runtime_error("Invalid range for array %s (%ld TO %ld)", name,
                                static_cast<long>(lower), static_cast<long>(upper));
        // Both ends are included, so 1 TO 10 gives 10. The sum is done in 64 bits because the
        // widest range of two int32_t bounds doesn't fit in 32.
        int64_t extent = static_cast<int64_t>(upper) - lower + 1;
        // The product so far is at most 50,000,000 and an extent at most 2^32, so the result stays
        // far below the 64-bit limit before it is tested.
        total *= extent;
        if (total > MAX_ARRAY_ELEMENTS)
            raise_runtime_error("Array %s is too large", name);
        shape->lower[shape->ndims] = lower;
        shape->extent[shape->ndims] = static_cast<int32_t>(extent);
        shape->ndims++;
    }
    shape->total = static_cast<int32_t>(total);
}

// The items start as numbers 0, which is also what a failure half-way leaves behind.
static void fill_elements(ArrayData* array, const char* name, int depth)
{
    // Without a TYPE the name decides: string names turn the zeros into empty strings, while
    // number arrays need no further work.
    if (!array->element_type) {
        if (name_is_string(name))
            for (int32_t i = 0; i < array->total; i++)
                array->items[i].kind = VAL_STRING;
        return;
    }
    try {
        for (int32_t i = 0; i < array->total; i++)
            struct_create(&array->items[i], array->element_type, depth + 1);
    } catch (...) {
        // This function frees the array on failure, so the caller must not touch or free it again.
        array_free(array);
        throw;
    }
}

ArrayData* array_create(Node* first_dim, const char* name, const char* type_name, int depth)
{
    return array_create_with_lowers(first_dim, name, type_name, depth, nullptr);
}

ArrayData* array_create_with_lowers(Node* first_dim, const char* name, const char* type_name,
                                    int depth, const ArrayData* default_lowers)
{
    // Looked up before anything is allocated, so an unknown type leaves nothing to clean up.
    TypeDesc* type = type_name ? type_required(type_name) : nullptr;
    if (first_dim && is_empty_list_marker(first_dim))
        return new_empty_list(round_to_int(first_dim->number), type);

    // The shape is worked out on the stack because evaluating a bound may raise; the heap header
    // comes only after that has succeeded.
    ArrayData shape{};
    read_dimensions(&shape, first_dim, name, default_lowers);
    ArrayData* array = new_array_header();
    *array = shape;
    array->element_type = type;
    array->items = new_value_slots(array->total);
    fill_elements(array, name, depth);
    return array;
}

static void field_create(Value* slot, const TypeField* field, int depth)
{
    if (field->dims) {
        // The slot stays a plain number until the array is complete, so if creation raises, the
        // enclosing structure can still be released. The depth is passed unchanged because
        // fill_elements adds the level itself.
        ArrayData* array = array_create(field->dims, field->name, field->type_name, depth);
        slot->kind = VAL_ARRAY;
        slot->array = array;
    } else if (field->type_name) {
        struct_create(slot, type_required(field->type_name), depth + 1);
    } else {
        *slot = empty_element(field->name);
    }
}

void struct_create(Value* out, TypeDesc* type, int depth)
{
    if (depth > MAX_STRUCT_DEPTH)
        raise_runtime_error("Structures nested too deep (TYPE %s)", type->name);
    StructInstance* instance = static_cast<StructInstance*>(mem_alloc(sizeof(StructInstance)));
    instance->type = type;
    instance->fields = new_value_slots(type->field_count);
    *out = number_value(0);
    // out takes ownership before any field is created, so on failure one call frees the instance
    // with the fields finished so far.
    out->kind = VAL_STRUCT;
    out->structure = instance;
    try {
        for (int32_t i = 0; i < type->field_count; i++)
            field_create(&instance->fields[i], &type->fields[i], depth);
    } catch (...) {
        value_free_compound(out);
        throw;
    }
}

// ---- DIM name() = {...} ----------------------------------------------------------

struct InitShape {
    const char* name;
    // Nesting depth and the item count at each level: {{1,2,3},{4,5,6}} has 2 levels with counts 2
    // and 3.
    int levels;
    int32_t counts[MAX_DIMS];
};

static int32_t init_list_count(const Node* list)
{
    int32_t count = 0;
    for (const Node* item = list->child1; item; item = item->next)
        count++;
    return count;
}

// The counts along the first element of every level; a {} there is still a level.
static void record_init_levels(InitShape* shape, Node* braces)
{
    for (Node* level = braces;;) {
        if (shape->levels == MAX_DIMS)
            raise_runtime_error("DIM %s() = {...}: too many levels of { } (max %d)", shape->name,
                                MAX_DIMS);
        int32_t count = init_list_count(level);
        shape->counts[shape->levels++] = count;
        Node* first = level->child1;
        // Descent ends at a plain value or at an empty list, so only the last recorded count can
        // be zero.
        if (count == 0 || first->kind != NODE_INIT_LIST)
            break;
        level = first;
    }
    // A lone {} is allowed and makes an empty list; an empty row inside other braces is not.
    if (shape->levels < 2)
        return;
    for (int d = 0; d < shape->levels; d++)
        if (shape->counts[d] == 0)
            raise_runtime_error("DIM %s() = {...}: a row in { } is empty - every row needs values",
                                shape->name);
}

// row is the 1-based position of node among the rows of the first level.
static void check_init_shape(const InitShape* shape, const Node* node, int depth, int32_t row)
{
    const char* name = shape->name;
    if (node->kind != NODE_INIT_LIST)
        raise_runtime_error(
            "DIM %s() = {...}: a value where a row in { } should be - every row needs { }", name);
    int32_t count = init_list_count(node);
    int32_t expected = shape->counts[depth];
    // Depth 1 is where the rows sit, so the message can name one: {{1,2},{3}} reports that row 2
    // has 1 value and row 1 has 2.
    if (count != expected && depth == 1)
        raise_runtime_error("DIM %s() = {...}: row %ld has %ld values, row 1 has %ld - every row "
                            "needs the same number",
                            name, static_cast<long>(row), static_cast<long>(count),
                            static_cast<long>(expected));
    if (count != expected)
        raise_runtime_error("DIM %s() = {...}: the parts in { } have different lengths (%ld and "
                            "%ld) - they must be the same",
                            name, static_cast<long>(count), static_cast<long>(expected));
    bool last_level = depth >= shape->levels - 1;
    int32_t position = 0;
    // Above the last level each item must itself be a list, which the recursive call checks; on
    // the last level no item may be one.
    for (const Node* item = node->child1; item; item = item->next) {
        position++;
        if (!last_level)
            check_init_shape(shape, item, depth + 1, position);
        else if (item->kind == NODE_INIT_LIST)
            raise_runtime_error("DIM %s() = {...}: a row in { } where a value should be - every "
                                "row needs the same depth",
                                name);
    }
}

// value_number counts from 1 in source order.
static void store_init_value(Value* slot, Value* v, int32_t value_number, const char* name)
{
    long k = value_number;
    if (value_is_compound(v)) {
        // Until it is stored, v belongs to this function, so anything it holds has to be freed
        // before raising.
        value_release(v);
        raise_runtime_error("DIM %s() = {...}: value %ld is a structure - only numbers or text",
                            name, k);
    }
    bool text_array = name_is_string(name) != 0;
    if (text_array && v->kind == VAL_NUMBER)
        raise_runtime_error(
            "DIM %s() = {...}: %s holds text - value %ld is a number (STR$ makes text of it)", name,
            name, k);
    if (!text_array && v->kind == VAL_STRING) {
        value_release(v);
        raise_runtime_error("DIM %s() = {...}: %s holds numbers - value %ld is text (a list of "
                            "text needs a name with $: %s$)",
                            name, name, k, name);
    }
    // Empty text from an expression may be an allocated empty string; it is freed and stored as
    // NULL to keep the rule for empty text.
    if (v->kind == VAL_STRING && v->text && !*v->text) {
        std::free(v->text);
        v->text = nullptr;
    }
    *slot = *v;
}

// Source order is row-major order, so the values fill the items front to back.
static void fill_init_values(ArrayData* array, const InitShape* shape, const Node* node, int depth,
                             int32_t* stored)
{
    for (Node* item = node->child1; item; item = item->next) {
        // Above the last level the items are rows. stored is shared through the recursion, so
        // numbering continues from one row into the next.
        if (depth < shape->levels - 1) {
            fill_init_values(array, shape, item, depth + 1, stored);
            continue;
        }
        Value v;
        eval_expr(&v, item);
        store_init_value(&array->items[*stored], &v, *stored + 1, shape->name);
        (*stored)++;
    }
}

ArrayData* array_from_initializer(Node* braces, int lower, const char* name)
{
    InitShape shape{};
    shape.name = name;
    record_init_levels(&shape, braces);
    // Must come before filling, which trusts the shape: the items are sized from the recorded
    // counts, and an uneven row would run past them or leave slots unset.
    check_init_shape(&shape, braces, 0, 1);
    if (shape.counts[0] == 0)
        return new_empty_list(lower, nullptr);

    int64_t total = 1;
    for (int d = 0; d < shape.levels; d++) {
        total *= shape.counts[d];
        if (total > MAX_ARRAY_ELEMENTS)
            raise_runtime_error("Array %s is too large", name);
    }
    ArrayData* array = new_array_header();
    for (int d = 0; d < shape.levels; d++) {
        // Every dimension gets the same lower bound: two rows of three with lower 1 are addressed
        // 1 TO 2 and 1 TO 3.
        array->lower[d] = lower;
        array->extent[d] = shape.counts[d];
    }
    array->ndims = shape.levels;
    array->total = static_cast<int32_t>(total);
    array->items = new_value_slots(array->total);
    try {
        int32_t stored = 0;
        fill_init_values(array, &shape, braces, 0, &stored);
    } catch (...) {
        // Frees the values stored so far; the slots not reached are still the number 0.
        array_free(array);
        throw;
    }
    return array;
}

// ---- Addressing by nodes ---------------------------------------------------------

static int count_nodes(const Node* list)
{
    int count = 0;
    for (; list; list = list->next)
        count++;
    return count;
}

// Callers rely on this before folding, since add_array_index reads the bounds of dimension d
// without checking d.
void check_index_count(const ArrayData* array, const char* name, int given)
{
    if (given > array->ndims)
        raise_runtime_error("Too many indices for array %s", name);
    if (given < array->ndims)
        raise_runtime_error("Too few indices for array %s", name);
}

int64_t add_array_index(const ArrayData* array, const char* name, int d, double index_number,
                        int64_t offset)
{
    int32_t index = round_to_int(index_number);
    int64_t lower = array->lower[d];
    int64_t upper = lower + array->extent[d] - 1;
    // For an empty dimension upper is lower - 1, so every index is refused.
    if (index < lower || index > upper)
        raise_runtime_error("Index %ld out of range for array %s (%ld TO %ld)",
                            static_cast<long>(index), name, static_cast<long>(lower),
                            static_cast<long>(upper));
    // Call for d = 0 first with offset 0, then feed each result into the next. With extents 2 and
    // 3 and lowers 1, indices (2,3) give 1, then 1 * 3 + 2 = 5, the last of six items.
    return offset * array->extent[d] + (index - lower);
}

Value* array_item_at(ArrayData* array, const char* name, int64_t offset)
{
    // Only an empty array without dimensions gets here with nothing to address.
    if (offset >= array->total)
        raise_runtime_error(EMPTY_LIST, name);
    return &array->items[offset];
}

Value* array_element(ArrayData* array, const char* name, Node* first_index)
{
    // A wrong number of indices raises before any index expression is evaluated.
    check_index_count(array, name, count_nodes(first_index));
    int64_t offset = 0;
    int d = 0;
    for (Node* index_node = first_index; index_node; index_node = index_node->next, d++)
        offset = add_array_index(array, name, d, eval_number(index_node), offset);
    return array_item_at(array, name, offset);
}

static Variable* find_variable(const char* name)
{
    // Locals hide globals of the same name. Nothing is created here, so a NULL result means that
    // neither table has the name.
    Variable* var = var_table_find(g_scope->locals, name);
    if (!var && g_scope->globals)
        var = var_table_find(g_scope->globals, name);
    return var;
}

// New names of a procedure belong to the program unless the procedure is EXTERNAL.
static Variable* add_variable(const char* name)
{
    return var_table_add(g_scope->globals ? g_scope->globals : g_scope->locals, name);
}

static ArrayData* array_of_element_variable(Variable* var, const char* name)
{
    // Runs first, so that its own check comes ahead of the general message below.
    if (!var)
        check_external_visibility(name);
    if (!var || !var->is_array || !var->array)
        raise_runtime_error("Unknown function or array %s (arrays are declared with DIM)", name);
    if (var->array->total == 0)
        raise_runtime_error(EMPTY_LIST, name);
    return var->array;
}

Value* array_element_of_node(Node* node)
{
    return array_element(array_of_element_variable(scope_variable_lookup(node), node->name),
                         node->name, node->child1);
}

ArrayData* indexed_array_of_variable(Variable* var, Node* node, int given)
{
    // Callers that don't hold the variable yet pass NULL, and it is looked up from the node.
    if (!var)
        var = scope_variable_lookup(node);
    ArrayData* array = array_of_element_variable(var, node->name);
    check_index_count(array, node->name, given);
    return array;
}

Value* array_element_by_name(const char* name, Node* first_index)
{
    return array_element(array_of_element_variable(find_variable(name), name), name, first_index);
}

static int32_t field_number(Node* field_node, TypeDesc* type)
{
    // The field's position is remembered in the node but is valid for one TYPE only, so a node
    // that meets another TYPE searches again.
    if (field_node->field_type == type && field_node->field_index >= 0 &&
        field_node->field_index < type->field_count)
        return field_node->field_index;
    for (int32_t i = 0; i < type->field_count; i++) {
        if (strcmp(type->fields[i].name, field_node->name) == 0) {
            field_node->field_type = type;
            field_node->field_index = i;
            return i;
        }
    }
    raise_runtime_error("TYPE %s has no field %s", type->name, field_node->name);
}

static const char* node_name(const Node* node)
{
    // Not every node has a name, and a NULL must not reach a %s in a message.
    return node->name ? node->name : "";
}

Value* field_slot(Node* field_node)
{
    Node* base = field_node->child1;
    if (base->kind == NODE_VARIABLE && !find_variable(base->name))
        check_external_visibility(base->name);
    // For a.b.c this recurses outward to a: each level finds the structure holding the next field,
    // and the result points into the instance rather than to a copy.
    Value* holder = target_value(base);
    if (holder->kind != VAL_STRUCT)
        raise_runtime_error("%s is not a structure (declare it with DIM %s AS type)",
                            node_name(base), node_name(base));
    StructInstance* instance = holder->structure;
    return &instance->fields[field_number(field_node, instance->type)];
}

static bool field_is_indexed(const Node* field_node)
{
    return (field_node->flag & 1) != 0;
}

Value* field_array_element(Node* field_node)
{
    Value* slot = field_slot(field_node);
    const char* name = field_node->name;
    // Index and kind have to agree: an array field needs an index here, and a plain field must not
    // have one.
    if (!field_is_indexed(field_node)) {
        if (slot->kind == VAL_ARRAY)
            raise_runtime_error("Field %s is an array - give an index", name);
        return slot;
    }
    if (slot->kind != VAL_ARRAY || !slot->array)
        raise_runtime_error("Field %s is not an array", name);
    if (slot->array->total == 0)
        raise_runtime_error(EMPTY_LIST, name);
    // A field's indices hang on child2, because child1 is the structure expression.
    return array_element(slot->array, name, field_node->child2);
}

Value* variable_target(Node* target)
{
    const char* name = target->name;
    // RESOLVED_NEITHER already rules out a procedure, so such a node skips the resolving call.
    if (target->resolved != RESOLVED_NEITHER && resolve_call_node(target) == RESOLVED_PROCEDURE)
        raise_runtime_error("Cannot assign to procedure name %s", name);
    Variable* var = scope_variable_cached(target);
    if (!var)
        var = scope_variable(target);
    if (var->is_array)
        raise_runtime_error("%s is an array - give an index", name);
    // When ref is set, the assignment goes to the Value it points to instead of the variable's
    // own.
    return var->ref ? var->ref : &var->value;
}

Value* target_value(Node* target)
{
    switch (target->kind) {
    case NODE_VARIABLE:
        return variable_target(target);
    case NODE_CALL:
        // An element and a function call look alike in the tree, so the name must resolve to
        // neither kind of routine before it is treated as an array.
        if (resolve_call_node(target) != RESOLVED_NEITHER)
            raise_runtime_error("Cannot assign to function %s", target->name);
        return array_element_of_node(target);
    case NODE_FIELD:
        return field_array_element(target);
    default:
        raise_runtime_error("A variable is required here");
    }
}

// ---- Array arguments of built-ins ------------------------------------------------

// A field chain p.q.r whose first variable does not exist yet names nothing.
static bool field_base_exists(const Node* field_node)
{
    const Node* base = field_node->child1;
    // Walks down to the innermost base: for p.q.r that is p.
    while (base && base->kind == NODE_FIELD)
        base = base->child1;
    return base && (base->kind != NODE_VARIABLE || find_variable(base->name));
}

ArrayData* array_of_arg_node(Node* arg)
{
    if (!arg)
        return nullptr;
    if (arg->kind == NODE_VARIABLE) {
        Variable* var = find_variable(arg->name);
        return var && var->is_array ? var->array : nullptr;
    }
    // The existence test comes before field_slot, so asking about an unknown name returns NULL
    // rather than trying to resolve it as a target.
    if (arg->kind == NODE_FIELD && !field_is_indexed(arg) && field_base_exists(arg)) {
        Value* slot = field_slot(arg);
        return slot->kind == VAL_ARRAY ? slot->array : nullptr;
    }
    return nullptr;
}

static Variable* add_array_variable(const char* name, ArrayData* array)
{
    Variable* var = add_variable(name);
    variable_set_array(var, array, true);
    return var;
}

static bool accepts_as_string_array(const ArrayData* array, const Node* arg)
{
    // The first element stands for the whole array. An empty one has none, so its type and the
    // name of the argument decide.
    if (array->total > 0)
        return array->items[0].kind == VAL_STRING;
    if (array->element_type)
        return false;
    return arg->kind == NODE_FIELD || (arg->kind == NODE_VARIABLE && name_is_string(arg->name));
}

ArrayData* string_array_of_arg(Node* arg, const char* builtin_name)
{
    ArrayData* array = array_of_arg_node(arg);
    if (array) {
        if (!accepts_as_string_array(array, arg))
            raise_runtime_error("%s needs a string array, e.g. parts$", builtin_name);
        return array;
    }
    // An array is created only for a plain name not in use yet; an existing simple variable is
    // refused.
    if (!arg || arg->kind != NODE_VARIABLE || find_variable(arg->name))
        raise_runtime_error("%s needs an array name, e.g. parts$", builtin_name);
    if (!name_is_string(arg->name))
        raise_runtime_error("%s needs a string array, e.g. parts$", builtin_name);
    array = new_array_header();
    // The new array starts as one empty string at index 1, so it already passes for a string array
    // by its first element.
    array->items = new_value_slots(1);
    array->items[0].kind = VAL_STRING;
    set_list_shape(array, 1, 1);
    add_array_variable(arg->name, array);
    return array;
}

// Leaves total as it was while items is NULL, so callers must set the shape before the array is
// used or freed.
static void drop_elements(ArrayData* array)
{
    release_elements(array);
    std::free(array->items);
    array->items = nullptr;
}

void array_replace_with_strings(ArrayData* array, char** items, int count)
{
    int32_t total = count > 0 ? count : 0;
    // The old elements are freed before the new ones are read, so items must not point at strings
    // this array owns.
    drop_elements(array);
    array->items = new_value_slots(total);
    for (int32_t i = 0; i < total; i++) {
        Value* slot = &array->items[i];
        slot->kind = VAL_STRING;
        if (items[i] && *items[i]) {
            // The array takes over each string without copying, but the items block itself stays
            // with the caller.
            slot->text = items[i];
        } else {
            std::free(items[i]);
            slot->text = nullptr;
        }
    }
    set_list_shape(array, 1, total);
}

void array_set_strings(Node* arg, char** items, int count, const char* builtin_name)
{
    ArrayData* array;
    try {
        array = string_array_of_arg(arg, builtin_name);
    } catch (...) {
        // The strings belong to this function from the call on, even when the argument turns out
        // to be unusable, so they are freed before the error passes on.
        for (int i = 0; i < count; i++)
            std::free(items[i]);
        throw;
    }
    if (count > 0) {
        array_replace_with_strings(array, items, count);
        return;
    }
    drop_elements(array);
    set_list_shape(array, 1, 0);
}

char* array_to_bytes(Node* arg, int n, const char* builtin_name)
{
    ArrayData* array = array_of_arg_node(arg);
    if (!array)
        raise_runtime_error("%s needs an array name with the bytes, e.g. data", builtin_name);
    if (array->ndims != 1)
        raise_runtime_error("%s: the array must be one-dimensional", builtin_name);
    if (n < 0)
        raise_runtime_error("%s: the number of bytes cannot be negative", builtin_name);
    if (n > array->total)
        raise_runtime_error("%s: the array has only %ld elements", builtin_name,
                            static_cast<long>(array->total));
    // All elements are checked before the buffer is allocated, so an error has nothing to free.
    for (int i = 0; i < n; i++) {
        const Value* element = &array->items[i];
        if (element->kind != VAL_NUMBER)
            raise_runtime_error("%s needs a number array", builtin_name);
        // Rounded before the range test: 254.6 is accepted as 255, and 255.5 is refused as 256.
        int32_t byte = round_to_int(element->number);
        if (byte < 0 || byte > 255)
            raise_runtime_error("%s: element %ld must be 0-255 (&H00-&HFF)", builtin_name,
                                static_cast<long>(static_cast<int64_t>(array->lower[0]) + i));
    }
    // The extra byte holds a terminator and keeps the request above zero when n is 0. The data may
    // contain zero bytes, so its length is n, not strlen.
    char* bytes = static_cast<char*>(mem_alloc(static_cast<size_t>(n) + 1));
    for (int i = 0; i < n; i++)
        bytes[i] = static_cast<char>(round_to_int(array->items[i].number));
    bytes[n] = '\0';
    return bytes;
}

// An existing simple variable is refused rather than shadowed by a second entry.
static ArrayData* new_byte_array_variable(Node* arg, const char* builtin_name)
{
    // Reached when the argument is not an array: only an unused plain name that isn't a string
    // name will do.
    if (!arg || arg->kind != NODE_VARIABLE || name_is_string(arg->name) ||
        find_variable(arg->name))
        raise_runtime_error("%s needs a number array name, e.g. data", builtin_name);
    ArrayData* array = new_array_header();
    add_array_variable(arg->name, array);
    return array;
}

ArrayData* bytes_to_array(Node* arg, const char* bytes, int n, const char* builtin_name)
{
    ArrayData* array = array_of_arg_node(arg);
    if (array && array->total > 0 && array->items[0].kind != VAL_NUMBER)
        raise_runtime_error("%s needs a number array, e.g. data", builtin_name);
    if (!array)
        array = new_byte_array_variable(arg, builtin_name);
    if (n <= 0)
        return array;
    drop_elements(array);
    array->items = new_value_slots(n);
    // Through unsigned char, so a byte FF becomes 255 and not -1.
    for (int i = 0; i < n; i++)
        array->items[i].number = static_cast<unsigned char>(bytes[i]);
    set_list_shape(array, 1, n);
    return array;
}

// Room for one more element; total and the extent are the caller's to raise.
void array_list_grow(ArrayData* array)
{
    int64_t needed = static_cast<int64_t>(array->total) + 1;
    // A capacity of 0 means the block holds exactly total items, so the larger of the two is the
    // true size.
    int64_t capacity = array->capacity > array->total ? array->capacity : array->total;
    if (capacity >= needed)
        return;
    if (needed > INT32_MAX)
        fatal_out_of_memory();
    if (capacity < 8)
        capacity = 8;
    // Doubling keeps repeated appends cheap: a full array of 10 grows to 20, and an empty one
    // starts at 8.
    while (capacity < needed)
        capacity *= 2;
    // Doubling may pass what capacity can store even though one more item still fits, so only that
    // one is added.
    if (capacity > INT32_MAX)
        capacity = needed;
    // The block may move, so element pointers taken before this call are no longer valid.
    array->items = static_cast<Value*>(
        mem_realloc(array->items, static_cast<size_t>(capacity) * sizeof(Value)));
    // Spare slots are made plain zeros, so a slot holds a valid Value as soon as the caller raises
    // total.
    for (int64_t i = array->total; i < capacity; i++)
        array->items[i] = number_value(0);
    array->capacity = static_cast<int32_t>(capacity);
}
