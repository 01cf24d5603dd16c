// Record files: fixed-length records addressed by number, with blank records filling a
// gap; FIELD #, GET # and PUT # on RANDOM files, and WRITE # and READ # on RELATIVE and
// sequential files. The channel table, lookup and item routines belong to channels.cpp.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/channels.h"
#include "core/console.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/exec.h"
#include "core/node.h"
#include "core/symbols.h"
#include "core/text.h"
#include "core/value.h"

// Bounds both the pointer array that read_relative_record keeps on the stack and the count it
// passes to split_input_items, so the two stay in step.
constexpr int RECORD_ITEMS_MAX = 256;
// Filling a gap writes blank records; a far record number must not fill a disk.
constexpr int64_t RECORD_GAP_MAX_BYTES = 64LL * 1024 * 1024;
// The bound is exclusive: the largest whole number let through is 2147483646, so the record + 1
// kept as the next current record still fits in 32 bits.
constexpr double RECORD_NUMBER_MAX = 2147483647.0;

// ---- Record I/O

static int64_t record_offset(const Channel* channel, int32_t record)
{
    // Records count from 1, so record 1 starts at byte 0 and record 5 of an 80-byte file at byte
    // 320. Both factors are widened first, which keeps offsets past 2 GB from overflowing.
    return static_cast<int64_t>(channel->record_size) * (static_cast<int64_t>(record) - 1);
}

// Checks the number and the seek, but not whether the file reaches that far. Callers settle that
// beforehand: writing fills the gap, reading compares with the record count.
void channel_seek_record(Channel* channel, int32_t record)
{
    if (record < 1)
        raise_runtime_error("Record number must be 1 or more (channel #%d)",
                            channel_number(channel));
    int64_t offset = record_offset(channel, record);
    channel_seek(channel, offset, SEEK_SET);
    // The position is read back and compared, so a seek that did not arrive raises an error before
    // a record is read or written at the wrong place.
    if (channel_position(channel) != offset)
        raise_runtime_error("Cannot seek to record %d", record);
}

// A blank has the shape of a written record: on a RELATIVE file of 10-byte records it is nine
// spaces and a newline, elsewhere all spaces. READ # on such a RELATIVE record strips it to
// nothing and reports it as empty.
static std::string blank_record(const Channel* channel)
{
    std::string blanks(static_cast<size_t>(channel->record_size), ' ');
    if (channel->organization == ORG_RELATIVE)
        blanks.back() = '\n';
    return blanks;
}

static void write_bytes(Channel* channel, const char* bytes, size_t length)
{
    // Standard C wants a flush or a positioning call between reading and writing on one stream, so
    // the switch has to come before fwrite.
    channel_switch_to_writing(channel);
    if (fwrite(bytes, 1, length, channel->file) != length)
        raise_runtime_error("Write error on channel #%d", channel_number(channel));
}

// A partial last record is cut back to its start and overwritten by the blanks.
static void fill_record_gap(Channel* channel, int32_t record)
{
    int64_t length = channel_length(channel);
    int64_t wanted = record_offset(channel, record);
    // The record starts inside the file or exactly at its end, so no blanks are needed. The file
    // position is left as it was, which is why the caller seeks afterwards.
    if (length >= wanted)
        return;
    // With 10-byte records, a length of 25 and record 5 wanted at byte 40, whole is 2. Writing
    // restarts at byte 20 and lays down records 3 and 4, ending at byte 40.
    int64_t whole = length / channel->record_size;
    // The limit counts from the start of a partial last record, and it is tested before the first
    // blank is written, so a refused record leaves the file as it was.
    if (wanted - whole * channel->record_size > RECORD_GAP_MAX_BYTES)
        raise_runtime_error(
            "Record %d is too far past the end of channel #%d (the gap of blank records "
            "would exceed %lld bytes)",
            record, channel_number(channel), static_cast<long long>(RECORD_GAP_MAX_BYTES));
    channel_seek(channel, whole * channel->record_size, SEEK_SET);
    std::string blanks = blank_record(channel);
    // One seek is enough for the whole gap, since each write leaves the position at the start of
    // the next record.
    for (int64_t n = whole + 1; n < record; n++)
        write_bytes(channel, blanks.data(), blanks.size());
}

// The buffer must hold at least record_size bytes, because no length is passed or checked. The
// channel's access mode is not tested here either; exec_put and write_relative_record do that
// before calling. The result is the number of the following record.
int32_t channel_write_record(Channel* channel, int32_t record, const char* bytes)
{
    if (record < 1)
        raise_runtime_error("Record number must be 1 or more (channel #%d)",
                            channel_number(channel));
    fill_record_gap(channel, record);
    channel_seek_record(channel, record);
    write_bytes(channel, bytes, static_cast<size_t>(channel->record_size));
    fflush(channel->file);
    // Moves on only after the write, so an error raised above leaves the current record where it
    // was.
    channel->current_record = record + 1;
    return record + 1;
}

// The caller owns the returned buffer and releases it with std::free. It holds record_size bytes
// and a closing NUL, but the record may contain NUL bytes of its own, so callers copy it by size
// and not by strlen.
char* channel_read_record(Channel* channel, int32_t record)
{
    // Reading never creates blank records; a number past the record count is an error, where
    // writing would fill the gap.
    if (record < 1 || channel_record_count(channel) < record)
        raise_runtime_error("Record %d does not exist on channel #%d", record,
                            channel_number(channel));
    channel_seek_record(channel, record);
    channel_switch_to_reading(channel);
    size_t size = static_cast<size_t>(channel->record_size);
    char* buffer = static_cast<char*>(mem_alloc(size + 1));
    if (fread(buffer, 1, size, channel->file) != size) {
        // The raise does not come back here, so the buffer has to be freed first.
        std::free(buffer);
        raise_runtime_error("Read error on channel #%d", channel_number(channel));
    }
    buffer[size] = '\0';
    channel->current_record = record + 1;
    return buffer;
}

// The optional record expression, else the channel's current record.
static int32_t record_number(Channel* channel, Node* record_expr)
{
    // Each read or write leaves the current record one further on, so GET # without a number walks
    // through the file record by record.
    if (!record_expr)
        return channel->current_record;
    double record = eval_number(record_expr);
    // The upper bound is tested on the double, before the conversion to 32 bits. The lower bound
    // is tested after rounding, so there the rounded number decides.
    if (record >= RECORD_NUMBER_MAX)
        raise_runtime_error("Record number must be below %.0f (channel #%d)", RECORD_NUMBER_MAX,
                            channel_number(channel));
    int32_t rounded = round_to_int(record);
    if (rounded < 1)
        raise_runtime_error("Record number must be 1 or more (channel #%d)",
                            channel_number(channel));
    return rounded;
}

// ---- FIELD #

static Node* field_variable_node(Node* statement, const char* name)
{
    // Builds a variable node that no source text contains, so GET # and PUT # can pass a field to
    // eval_expr and assign_to_target like a parsed variable. Clearing the node first leaves every
    // link it does not set null. The name is shared, not copied, so the parsed FIELD # statement
    // must outlive the definition.
    Node* node = static_cast<Node*>(mem_alloc(sizeof(Node)));
    memset(node, 0, sizeof *node);
    node->kind = NODE_VARIABLE;
    node->line = statement->line;
    node->file = statement->file;
    node->name = const_cast<char*>(name);
    return node;
}

static void add_field(Channel* channel, Node* statement, Node* item, int32_t width)
{
    size_t count = static_cast<size_t>(channel->field_count) + 1;
    channel->fields =
        static_cast<FieldDef*>(mem_realloc(channel->fields, sizeof(FieldDef) * count));
    channel->fields[count - 1] = {item->name, width, field_variable_node(statement, item->name)};
    channel->field_count = static_cast<int32_t>(count);
}

// The statement name serves only the error message raised when the channel is not RANDOM.
static Channel* random_channel(Node* channel_expr, const char* statement)
{
    Channel* channel = channel_for_file_op(eval_number(channel_expr));
    if (channel->organization != ORG_RANDOM)
        raise_channel_wrong_organization(channel, ORG_RANDOM, statement);
    return channel;
}

int exec_field(Node* node)
{
    Channel* channel = random_channel(node->child1, "FIELD #");
    // The old layout goes before the new list is read, so a second FIELD # replaces the first
    // instead of adding to it.
    channel_drop_fields(channel);
    int64_t total = 0;
    for (Node* item = node->child2; item; item = item->next) {
        int32_t width = round_to_int(eval_number(item->child1));
        if (width < 1)
            raise_runtime_error("Field width must be 1 or more");
        add_field(channel, node, item, width);
        // The sum is kept in 64 bits, so large widths cannot wrap below the record size. With LEN
        // = 20, widths 12 and 8 fit exactly, and one more field of any width is refused. The
        // fields may also cover less than the record.
        total += width;
        if (total > channel->record_size)
            raise_runtime_error("Fields (%lld bytes) do not fit in the record (LEN = %d)",
                                static_cast<long long>(total), channel->record_size);
    }
    return BLOCK_NEXT;
}

// ---- PUT # and GET #

static Channel* fielded_channel(Node* node, const char* statement)
{
    Channel* channel = random_channel(node->child1, statement);
    // GET # and PUT # take the layout of the record from FIELD # alone, so without one there is
    // nothing to split or build.
    if (channel->field_count == 0)
        raise_runtime_error("Channel #%d has no FIELD definition", channel_number(channel));
    return channel;
}

static void refuse_array_field(const FieldDef* field)
{
    // Tested at each GET # and PUT # and not at FIELD #, so the state of the variable at the time
    // of the transfer is what counts.
    if (scope_variable(field->variable)->is_array)
        raise_runtime_error("%s is an array - give an index", field->name);
}

// The field's text for PUT; a number that would lose digits to the width is refused.
static std::string field_text(const FieldDef* field)
{
    refuse_array_field(field);
    Value value;
    eval_expr(&value, field->variable);
    if (value.kind == VAL_STRING) {
        // The text is copied out before the value is released. A string longer than the field is
        // cut without an error: ten characters in a field of eight keep the first eight. Numbers
        // are refused instead.
        std::string text = value_text(&value);
        value_release(&value);
        return text.substr(0, static_cast<size_t>(field->width));
    }
    bool is_number = value.kind == VAL_NUMBER;
    double number = value.number;
    value_release(&value);
    if (!is_number)
        raise_runtime_error("%s is a structure - PUT # stores numbers and strings", field->name);
    char text[NUMBER_TEXT_SIZE];
    number_to_text(number, text);
    if (strlen(text) > static_cast<size_t>(field->width))
        raise_runtime_error("PUT #: %s = %s does not fit in its field of %d bytes", field->name,
                            text, field->width);
    return text;
}

// Starting from spaces pads short fields on the right and leaves any bytes beyond the last field
// blank. With LEN = 10, widths 6 and 4 and the strings AB and XY, AB sits at offset 0 and XY at
// offset 6. Each replace swaps equal lengths, so the record keeps its size.
static std::string build_random_record(const Channel* channel)
{
    std::string record(static_cast<size_t>(channel->record_size), ' ');
    size_t offset = 0;
    for (int32_t i = 0; i < channel->field_count; i++) {
        const FieldDef* field = &channel->fields[i];
        std::string text = field_text(field);
        record.replace(offset, text.size(), text);
        offset += static_cast<size_t>(field->width);
    }
    return record;
}

int exec_put(Node* node)
{
    Channel* channel = fielded_channel(node, "PUT #");
    int32_t record = record_number(channel, node->child2);
    // The whole record is built before anything is written, so a field that does not fit leaves
    // the file untouched.
    std::string bytes = build_random_record(channel);
    if (channel->access == CHANNEL_INPUT)
        raise_channel_input_only(channel);
    channel_write_record(channel, record, bytes.data());
    return BLOCK_NEXT;
}

// Takes over the value and releases it on both paths. Assignment can raise, and errors travel as
// C++ exceptions, so without the catch a string would be left behind.
static void store_value(Node* target, Value* value)
{
    try {
        assign_to_target(target, value);
    } catch (...) {
        value_release(value);
        throw;
    }
    value_release(value);
}

// Whether a field is numeric is decided by what its variable holds at the moment, not by its name
// or by the bytes in the file.
static bool variable_holds_number(const FieldDef* field)
{
    Value value;
    eval_expr(&value, field->variable);
    bool is_number = value.kind == VAL_NUMBER;
    value_release(&value);
    return is_number;
}

static void get_field(const FieldDef* field, const std::string& text, int32_t record)
{
    refuse_array_field(field);
    Value value;
    // A string variable receives the full width, padding included: AB in a field of six comes back
    // with four spaces behind it.
    if (!variable_holds_number(field)) {
        make_string_value(&value, text.c_str());
        store_value(field->variable, &value);
        return;
    }
    // Leading spaces are skipped before conversion. A field of spaces alone finds no start and
    // gives 0, so numeric fields of a gap record read as zero.
    size_t start = text.find_first_not_of(' ');
    double number = 0;
    if (start != std::string::npos && !text_to_number(text.c_str() + start, &number))
        raise_runtime_error("Field %s in record %d is not a number", field->name, record);
    value = number_value(number);
    store_value(field->variable, &value);
}

int exec_get(Node* node)
{
    Channel* channel = fielded_channel(node, "GET #");
    if (channel->access == CHANNEL_OUTPUT)
        raise_channel_output_only(channel);
    int32_t record = record_number(channel, node->child2);
    char* bytes = channel_read_record(channel, record);
    std::string data(bytes, static_cast<size_t>(channel->record_size));
    std::free(bytes);
    // Field text later passes through c_str(), where a NUL would cut it short, so NULs become
    // spaces before the record is split.
    for (char& c : data)
        if (c == '\0')
            c = ' ';
    size_t offset = 0;
    for (int32_t i = 0; i < channel->field_count; i++) {
        const FieldDef* field = &channel->fields[i];
        // Fields are stored one by one from the left, so an error in a later field leaves the
        // earlier variables already changed.
        get_field(field, data.substr(offset, static_cast<size_t>(field->width)), record);
        offset += static_cast<size_t>(field->width);
    }
    return BLOCK_NEXT;
}

// ---- WRITE #

static void append_write_item(std::string* line, const Value* value)
{
    if (value->kind == VAL_NUMBER) {
        char text[NUMBER_TEXT_SIZE];
        number_to_text(value->number, text);
        *line += text;
        return;
    }
    if (value->kind != VAL_STRING)
        raise_runtime_error("WRITE # cannot write a whole structure - write its fields");
    *line += '"';
    // A quote inside the text is doubled so that it does not read as the closing one: a"b is
    // written as "a""b".
    for (const char* p = value_text(value); *p; p++) {
        if (*p == '"')
            *line += '"';
        *line += *p;
    }
    *line += '"';
}

static std::string write_line(Node* first)
{
    std::string line;
    for (Node* expr = first; expr; expr = expr->next) {
        Value value;
        eval_expr(&value, expr);
        if (expr != first)
            line += ',';
        // Appending a structure raises an error, and the value must be released before the error
        // travels on.
        try {
            append_write_item(&line, &value);
        } catch (...) {
            value_release(&value);
            throw;
        }
        value_release(&value);
    }
    return line;
}

[[noreturn]] static void raise_record_needs_relative(Channel* channel)
{
    raise_runtime_error("RECORD needs a RELATIVE file (channel #%d)", channel_number(channel));
}

static void write_relative_record(Channel* channel, Node* record_expr, const std::string& line)
{
    if (channel->access == CHANNEL_INPUT)
        raise_channel_input_only(channel);
    // One byte is reserved for the newline. With 10-byte records a line may have nine bytes; a
    // line of five gets four spaces and then the newline.
    int32_t limit = channel->record_size - 1;
    if (line.size() > static_cast<size_t>(limit))
        raise_runtime_error("Record too long for channel #%d (%lld > %d bytes)",
                            channel_number(channel), static_cast<long long>(line.size()), limit);
    int32_t record = record_number(channel, record_expr);
    std::string bytes = line;
    // The length was checked above, so this only pads and never cuts.
    bytes.resize(static_cast<size_t>(limit), ' ');
    bytes += '\n';
    channel_write_record(channel, record, bytes.data());
}

static void write_sequential_line(Channel* channel, Node* record_expr, const std::string& line)
{
    if (record_expr)
        raise_record_needs_relative(channel);
    channel_prepare_sequential_write(channel);
    std::string bytes = line + "\n";
    fwrite(bytes.data(), 1, bytes.size(), channel->file);
    fflush(channel->file);
    // The line just written ended in a newline, so the next output on the channel starts at the
    // left edge.
    channel->column = 0;
}

int exec_write_channel(Node* node)
{
    Channel* channel = channel_for_file_op(eval_number(node->child1));
    // The items are evaluated before organization and access are tested, so side effects of
    // functions among them happen even when the statement is then refused.
    std::string line = write_line(node->child3);
    if (!channel->file)  // an item's function may have closed it
        raise_runtime_error("Channel #%d is not open", channel_number(channel));
    if (channel->organization == ORG_RANDOM)
        raise_channel_wrong_organization(channel, ORG_RELATIVE, "WRITE #");
    if (channel->organization == ORG_RELATIVE)
        write_relative_record(channel, node->child2, line);
    else
        write_sequential_line(channel, node->child2, line);
    return BLOCK_NEXT;
}

// ---- READ #

static int count_targets(const Node* first)
{
    int count = 0;
    for (const Node* target = first; target; target = target->next)
        count++;
    return count;
}

// Removes the newline and the padding that WRITE # added. Spaces inside a quoted string survive,
// since the closing quote stands behind them.
static void strip_record_end(std::string* text)
{
    size_t end = text->find_last_not_of("\n\r ");
    text->erase(end == std::string::npos ? 0 : end + 1);
}

// Needs exactly one item per target. The index moves on before each call, so an item already
// handed to assign_channel_item is not freed here: if the second of three fails, the catch frees
// only the third.
static void assign_items(Node* targets, char** items, int count, Channel* channel)
{
    int i = 0;
    try {
        for (Node* target = targets; target; target = target->next)
            assign_channel_item(target, items[i++], channel);
    } catch (...) {
        for (; i < count; i++)
            std::free(items[i]);
        throw;
    }
}

static void read_relative_record(Channel* channel, Node* node)
{
    int32_t record = record_number(channel, node->child2);
    char* bytes = channel_read_record(channel, record);
    std::string text(bytes, static_cast<size_t>(channel->record_size));
    std::free(bytes);
    text = text.c_str();  // a NUL byte ends the record text
    strip_record_end(&text);
    int n = channel_number(channel);
    if (text.empty())
        raise_runtime_error("Record %d is empty (channel #%d)", record, n);
    char* items[RECORD_ITEMS_MAX];
    int count = split_input_items(text.c_str(), items, RECORD_ITEMS_MAX);
    if (count < 0)
        raise_runtime_error("Invalid data in record %d (channel #%d)", record, n);
    int wanted = count_targets(node->child3);
    // The counts are compared before the first assignment, so a mismatch leaves all the variables
    // unchanged.
    if (count != wanted) {
        for (int i = 0; i < count; i++)
            std::free(items[i]);
        raise_runtime_error("Record %d has %d values, READ expects %d", record, count, wanted);
    }
    assign_items(node->child3, items, count, channel);
}

int exec_read_channel(Node* node)
{
    Channel* channel = channel_for_file_op(eval_number(node->child1));
    if (channel->organization == ORG_RANDOM)
        raise_channel_wrong_organization(channel, ORG_RELATIVE, "READ #");
    if (channel->organization == ORG_SEQUENTIAL && node->child2)
        raise_record_needs_relative(channel);
    if (channel->access == CHANNEL_OUTPUT)
        raise_channel_output_only(channel);
    if (channel->organization == ORG_RELATIVE) {
        read_relative_record(channel, node);
        return BLOCK_NEXT;
    }
    // Sequential items are fetched and assigned one at a time with no count beforehand, so a
    // failure partway leaves the earlier targets assigned.
    for (Node* target = node->child3; target; target = target->next)
        assign_channel_item(target, channel_next_item(channel), channel);
    return BLOCK_NEXT;
}
