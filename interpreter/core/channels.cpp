// File channels: the table of channels #1 to #255, OPEN, CLOSE, ERASE #, SET #, ASK #,
// EOF and LOF, and the sequential reading that INPUT # and LINE INPUT # use. Record
// layout and the record statements live in records.cpp; every failure is a file error.
#include "core/channels.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/builtin_dispatch.h"
#include "core/console.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/exec.h"
#include "core/node.h"
#include "core/symbols.h"
#include "core/text.h"
#include "core/value.h"

// Keeps the open files in a fixed table indexed by channel number and runs the statements and
// functions that act on them. A channel expression is evaluated, checked and turned into a table
// slot, and the work is then done on that slot's stdio stream. Sequential input goes line by line:
// a line is cut into items, the items wait in the channel, and channel_next_item hands them out
// one at a time. last_op remembers the direction of the last transfer, so that reads and writes
// can share one stream. Moving, erasing or writing sequentially drops the waiting items, because
// they belong to the old file position.
constexpr int32_t ERRCODE_FILES = 2;
constexpr int32_t RECORD_SIZE_DEFAULT = 128;
constexpr double RECORD_SIZE_MIN = 2;
constexpr double RECORD_SIZE_MAX = 1000000;
// Bounds both the items of one input line and the words of a lone item, so split_blank_numbers can
// copy its words over the items array without a further size check.
constexpr int CHANNEL_ITEMS_MAX = 256;
// Has to equal the row of EOF in g_builtins, because channel_builtin tells its two functions apart
// by this id alone.
constexpr int BUILTIN_EOF = 64;

// Static storage starts zeroed, which is the closed state, so no set-up call is needed. Slot 0
// stands for the console and is not opened; the other slots match their channel numbers directly.
static Channel g_channels[CHANNEL_LAST + 1];

// Indexed by ChannelOrganization, so the order must follow that enum. The article is part of the
// text because the message reads "needs a RELATIVE file".
static const char* const ORGANIZATION_TEXT[] = {"a sequential (text)", "a RELATIVE", "a RANDOM"};
static const char STRUCT_NOT_NUMBER_TEXT[] =
    "Expected a number, found a structure (use a field, e.g. a.x)";

// ---- Lookup and errors

int channel_number(const Channel* channel)
{
    // The number is not stored in the channel but worked out from its place in the table, so the
    // pointer must point into g_channels and not to a copy.
    return static_cast<int>(channel - g_channels);
}

int channel_first_free()
{
    for (int number = 1; number <= CHANNEL_LAST; number++)
        if (!g_channels[number].file)
            return number;
    return 0;
}

void raise_bad_channel_number()
{
    g_errcode_class = ERRCODE_FILES;
    raise_runtime_error("Channel number must be 0-%d", CHANNEL_LAST);
}

void raise_channel_output_only(Channel* channel)
{
    raise_runtime_error("Channel #%d is open for output only", channel_number(channel));
}

void raise_channel_input_only(Channel* channel)
{
    raise_runtime_error("Channel #%d is open for input only", channel_number(channel));
}

// The organization passed in is the one the statement requires, not the one the channel has.
void raise_channel_wrong_organization(Channel* channel, int organization, const char* statement)
{
    raise_runtime_error("%s needs %s file (channel #%d)", statement,
                        ORGANIZATION_TEXT[organization], channel_number(channel));
}

[[noreturn]] static void raise_channel_not_open(int number)
{
    raise_runtime_error("Channel #%d is not open", number);
}

// Rounds and range-checks; 0 is allowed (callers decide what the console means).
static int channel_index(double number)
{
    if (!(number > -1e9 && number < 1e9))  // NaN and values round_to_int cannot hold
        raise_bad_channel_number();
    // Rounding comes before the range test, so 255.4 is accepted as channel 255 while 256 is
    // refused.
    int index = round_to_int(number);
    if (index < 0 || index > CHANNEL_LAST)
        raise_bad_channel_number();
    return index;
}

Channel* channel_for_file_op(double number)
{
    // Set before the checks, so that a bad number, the console and a closed channel all count as
    // file errors. The class stays set for errors the calling statement raises afterwards.
    g_errcode_class = ERRCODE_FILES;
    int index = channel_index(number);
    if (index == 0)
        raise_runtime_error("Channel #0 is the console - this operation needs a file");
    if (!g_channels[index].file)
        raise_channel_not_open(index);
    return &g_channels[index];
}

static bool is_record_file(const Channel* channel)
{
    return channel->organization != ORG_SEQUENTIAL;
}

// ---- Stream primitives

// 64-bit positions: the plain fseek/ftell are 32-bit on Windows.
void channel_seek(Channel* channel, int64_t offset, int origin)
{
    // Repositioning also satisfies the rule about changing direction, so last_op is cleared and
    // the next read or write needs no extra seek.
    fseeko64(channel->file, static_cast<off64_t>(offset), origin);
    channel->last_op = LASTOP_NONE;
}

int64_t channel_position(Channel* channel)
{
    return static_cast<int64_t>(ftello64(channel->file));
}

// A stream that changes direction needs a positioning call in between.
void channel_switch_to_reading(Channel* channel)
{
    // A seek of zero bytes from the current position moves nothing, but C requires a flush or a
    // positioning call between output and input on an update stream.
    if (channel->last_op == LASTOP_WRITE)
        fseeko64(channel->file, 0, SEEK_CUR);
    channel->last_op = LASTOP_READ;
}

void channel_switch_to_writing(Channel* channel)
{
    if (channel->last_op == LASTOP_READ)
        fseeko64(channel->file, 0, SEEK_CUR);
    channel->last_op = LASTOP_WRITE;
}

void channel_discard_items(Channel* channel)
{
    for (int32_t i = 0; i < channel->item_count; i++)
        std::free(channel->items[i]);
    // The array slots may be null where an item was already handed out; free ignores those.
    // Resetting the pointer and both counters makes a second call harmless.
    std::free(channel->items);
    channel->items = nullptr;
    channel->item_count = 0;
    channel->item_pos = 0;
}

int64_t channel_length(Channel* channel)
{
    // Pending output is pushed out before measuring. The flush is skipped after a read, since
    // fflush on a stream whose last operation was input is undefined in standard C.
    if (channel->access != CHANNEL_INPUT && channel->last_op != LASTOP_READ)
        fflush(channel->file);
    // The length is found by seeking to the end, so the position is saved first and restored
    // afterwards. As a side effect last_op becomes LASTOP_NONE.
    int64_t here = channel_position(channel);
    channel_seek(channel, 0, SEEK_END);
    int64_t length = channel_position(channel);
    channel_seek(channel, here, SEEK_SET);
    return length;
}

int64_t channel_record_count(Channel* channel)
{
    // Integer division drops an incomplete record at the end: 300 bytes with 128-byte records
    // count as 2.
    return channel_length(channel) / channel->record_size;
}

static int peek_byte_present(Channel* channel)
{
    channel_switch_to_reading(channel);
    int c = fgetc(channel->file);
    if (c == EOF) {
        // The end-of-file flag is sticky; clearing it lets a later read try again, for example
        // after more data was written.
        clearerr(channel->file);
        return 0;
    }
    // The byte is pushed back, so the peek leaves the next read and the reported position as they
    // were.
    ungetc(c, channel->file);
    return 1;
}

int channel_has_more_data(Channel* channel)
{
    // Record files compare record numbers instead of peeking. With 3 whole records, current record
    // 3 still has data and current record 4 is at the end.
    if (is_record_file(channel))
        return channel_record_count(channel) >= channel->current_record ? 1 : 0;
    // Waiting items count as data even when the stream itself has already reached its end, which
    // is normal after reading the last line.
    if (channel->item_pos < channel->item_count)
        return 1;
    if (channel->access == CHANNEL_OUTPUT)
        return 0;
    return peek_byte_present(channel);
}

char* channel_read_line(Channel* channel)
{
    // Checked here as well, because the caller may hold the pointer while other statements or
    // assignments close the channel.
    if (!channel->file)
        raise_channel_not_open(channel_number(channel));
    channel_switch_to_reading(channel);
    std::string line;
    bool any = false;
    int c;
    while ((c = fgetc(channel->file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        // Carriage returns are dropped wherever they stand, so lines ending in CR LF and in LF
        // read alike.
        if (c != '\r')
            line += static_cast<char>(c);
    }
    if (c == EOF)
        clearerr(channel->file);
    // An empty line sets any through its newline and comes back as empty text; nullptr is kept for
    // a read that found no byte at all. A last line without a newline is still returned.
    if (!any)
        return nullptr;
    return mem_strdup(line.c_str());
}

// ---- Sequential items

[[noreturn]] static void raise_end_of_file(Channel* channel)
{
    raise_runtime_error("End of file on channel #%d", channel_number(channel));
}

static void buffer_items(Channel* channel, char** items, int count)
{
    // Copies the pointers, not the texts, so the channel takes over ownership of the items. The
    // previous list must be discarded first, as its pointer is overwritten here.
    channel->items = static_cast<char**>(mem_alloc(sizeof(char*) * static_cast<size_t>(count)));
    memcpy(channel->items, items, sizeof(char*) * static_cast<size_t>(count));
    channel->item_count = count;
    channel->item_pos = 0;
}

// Cuts text at blanks and tabs; the word count, or -1 when there are more than max.
static int split_words(const char* text, char** out, int max)
{
    int count = 0;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p == '\0')
            return count;
        const char* start = p;
        while (*p != '\0' && *p != ' ' && *p != '\t')
            p++;
        // Tested after a word has been found, so exactly max words still fit and trailing blanks
        // do not count against the limit.
        if (count == max)
            return -1;
        size_t length = static_cast<size_t>(p - start);
        out[count] = static_cast<char*>(mem_alloc(length + 1));
        memcpy(out[count], start, length);
        out[count][length] = '\0';
        count++;
    }
}

static void free_words(char** words, int count)
{
    for (int i = 0; i < count; i++)
        std::free(words[i]);
}

static bool all_numbers(char** words, int count)
{
    double ignored;
    for (int i = 0; i < count; i++)
        if (!text_to_number(words[i], &ignored))
            return false;
    return true;
}

// A lone unquoted item such as "1 2 3" is read as several numbers, so that files
// written with blanks between numbers can be read back item by item.
static int split_blank_numbers(const char* line, char** items, int count)
{
    // The line "1 2 3" arrives as one item and becomes three, while "12 High Street" stays one
    // item because its words are not all numbers. A quote anywhere in the line means the blanks
    // were intended.
    if (count != 1 || strchr(line, '"') || !strpbrk(items[0], " \t"))
        return count;
    char* words[CHANNEL_ITEMS_MAX];
    int word_count = split_words(items[0], words, CHANNEL_ITEMS_MAX);
    if (word_count < 0)
        return count;
    if (word_count < 2 || !all_numbers(words, word_count)) {
        free_words(words, word_count);
        return count;
    }
    // The single item is freed before its slot is overwritten by the first word; from here on the
    // words belong to the items array.
    std::free(items[0]);
    memcpy(items, words, sizeof(char*) * static_cast<size_t>(word_count));
    return word_count;
}

static void read_items_line(Channel* channel)
{
    channel_discard_items(channel);
    char* line = channel_read_line(channel);
    if (!line)
        raise_end_of_file(channel);
    char* items[CHANNEL_ITEMS_MAX];
    int count = split_input_items(line, items, CHANNEL_ITEMS_MAX);
    if (count < 0) {
        std::free(line);
        raise_runtime_error("Invalid data on channel #%d", channel_number(channel));
    }
    // Needs the raw line to look for quotes, since the cut item no longer shows them, so the line
    // is freed only afterwards.
    count = split_blank_numbers(line, items, count);
    std::free(line);
    buffer_items(channel, items, count);
}

char* channel_next_item(Channel* channel)
{
    // A loop rather than a single test, so that a line yielding no items is passed over. At the
    // end of the file read_items_line raises, which ends the loop.
    while (channel->item_pos >= channel->item_count)
        read_items_line(channel);
    char* item = channel->items[channel->item_pos];
    // Clearing the slot hands ownership to the caller; otherwise channel_discard_items would free
    // the same text again.
    channel->items[channel->item_pos++] = nullptr;
    return item;
}

static bool target_takes_text(const Node* target)
{
    return target->kind == NODE_SUBSTRING || (target->name && name_is_string(target->name));
}

// Takes ownership of text and frees it on both branches before an error can be raised. The target
// decides the conversion: a string target keeps "007" as text, a numeric one stores 7.
void assign_channel_item(Node* target, char* text, Channel* channel)
{
    Value value;
    if (target_takes_text(target)) {
        make_string_value(&value, text);
        std::free(text);
    } else {
        double number;
        int ok = text_to_number(text, &number);
        std::free(text);
        if (!ok)
            raise_runtime_error("Number expected in data from channel #%d",
                                channel_number(channel));
        value = number_value(number);
    }
    // Assigning can fail, for instance on a bad subscript, and the value must be released on that
    // way out too.
    try {
        assign_to_target(target, &value);
    } catch (...) {
        value_release(&value);
        throw;
    }
    value_release(&value);
}

// To be called before sequential output. A 20-byte file opened by name starts at position 0, and
// as 0 differs from the length 20 the write is refused; after SET with POINTER END both are 20 and
// it goes through. Channels from the classic OPEN skip that test.
void channel_prepare_sequential_write(Channel* channel)
{
    if (channel->organization != ORG_SEQUENTIAL)
        raise_channel_wrong_organization(channel, ORG_SEQUENTIAL, "PRINT # and WRITE #");
    if (channel->access == CHANNEL_INPUT)
        raise_channel_input_only(channel);
    channel_discard_items(channel);
    // OPEN #n: NAME never truncates, so writing in the middle would overwrite old text.
    if (!channel->classic_open && channel_position(channel) != channel_length(channel)) {
        int n = channel_number(channel);
        raise_runtime_error(
            "Channel #%d: file pointer is not at the end (use ERASE #%d or SET #%d: POINTER END)",
            n, n, n);
    }
    channel_switch_to_writing(channel);
}

// ---- Closing

void channel_drop_fields(Channel* channel)
{
    // Frees the variable nodes but not the field names, which belong to the program tree.
    for (int32_t i = 0; i < channel->field_count; i++)
        std::free(channel->fields[i].variable);
    std::free(channel->fields);
    channel->fields = nullptr;
    channel->field_count = 0;
}

static void close_channel(Channel* channel)
{
    channel_discard_items(channel);
    if (channel->file)
        fclose(channel->file);
    channel_drop_fields(channel);
    std::free(channel->path);
    // Zeroing the whole record is what marks the channel closed and leaves no pointer to freed
    // memory behind.
    memset(channel, 0, sizeof *channel);
}

void close_all_channels()
{
    for (int i = 1; i <= CHANNEL_LAST; i++)
        if (g_channels[i].file)
            close_channel(&g_channels[i]);
}

// ---- OPEN

// The number-expected messages, then the range; 0 is left to the caller.
static int eval_channel_index(Node* expr)
{
    double number = eval_number(expr);
    // Set after the expression was evaluated, so an error inside the expression is not labelled a
    // file error by this function.
    g_errcode_class = ERRCODE_FILES;
    return channel_index(number);
}

static std::string eval_file_name(Node* expr, int index)
{
    Value value;
    eval_expr(&value, expr);
    bool is_text = value.kind == VAL_STRING;
    std::string name = is_text ? value_text(&value) : "";
    // The name is copied out and the value released before the checks, so that raising an error
    // leaks nothing.
    value_release(&value);
    if (index == 0)
        raise_runtime_error("Channel #0 is the console and cannot be opened");
    if (!is_text)
        raise_runtime_error("File name must be a string");
    if (g_channels[index].file)
        raise_runtime_error("Channel #%d is already open", index);
    return name;
}

static bool file_exists(const std::string& path)
{
    FILE* probe = fopen(path.c_str(), "rb");
    if (probe)
        fclose(probe);
    return probe != nullptr;
}

static void create_empty_file(const std::string& path)
{
    FILE* made = fopen(path.c_str(), "wb");
    if (!made)
        raise_runtime_error("Cannot create file %s", path.c_str());
    fclose(made);
}

static int32_t eval_record_size(Node* expr)
{
    double size = eval_number(expr);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(size >= RECORD_SIZE_MIN && size <= RECORD_SIZE_MAX))
        raise_runtime_error("Record size must be 2-1000000");
    return round_to_int(size);
}

enum OpenForMode : int32_t { FOR_INPUT = 10, FOR_OUTPUT = 11, FOR_APPEND = 12, FOR_RANDOM = 13 };

// OPEN name FOR mode AS n: the stdio mode for the chosen mode.
static const char* classic_open_mode(Channel* channel, int32_t mode, const std::string& path,
                                     bool exists)
{
    channel->classic_open = 1;
    switch (mode) {
    case FOR_INPUT:
        channel->access = CHANNEL_INPUT;
        if (!exists)
            raise_runtime_error("File not found: %s", path.c_str());
        return "rb";
    case FOR_OUTPUT:
        channel->access = CHANNEL_OUTPUT;
        return "wb";
    case FOR_APPEND:
        channel->access = CHANNEL_OUTPUT;
        return "ab";
    default:
        channel->access = CHANNEL_OUTIN;
        channel->organization = ORG_RANDOM;
        // "w+b" would empty an existing file, so it is used only when there is none yet; "r+b"
        // needs the file to exist.
        return exists ? "r+b" : "w+b";
    }
}

enum CreateOption : int32_t { CREATE_OLD = 0, CREATE_NEW = 1, CREATE_NEWOLD = 2 };

// OPEN #n: NAME never truncates; a file it needs is made empty first.
static const char* named_open_mode(Channel* channel, Node* node, const std::string& path,
                                   bool exists)
{
    // Here subkind is the access itself, 1 to 3, below the classic modes that start at 10;
    // open_channel uses that gap to tell the two forms apart. The node's number carries the
    // organization.
    channel->classic_open = 0;
    channel->access = node->subkind;
    channel->organization = static_cast<int32_t>(node->number);
    if (node->flag == CREATE_NEW && exists)
        raise_runtime_error("File already exists: %s", path.c_str());
    if (node->flag == CREATE_OLD && !exists)
        raise_runtime_error("File not found: %s (use CREATE NEWOLD to create it)", path.c_str());
    // Neither "rb" nor "r+b" creates a file, so a missing one is made empty beforehand, also for
    // input.
    if (!exists)
        create_empty_file(path);
    return channel->access == CHANNEL_INPUT ? "rb" : "r+b";
}

static void open_channel(Channel* channel, Node* node, const std::string& path)
{
    bool exists = file_exists(path);
    // The slot is filled while file is still null, so it does not count as open until fopen
    // succeeds. Record numbers start at 1.
    memset(channel, 0, sizeof *channel);
    channel->record_size = RECORD_SIZE_DEFAULT;
    channel->current_record = 1;
    if (node->child3)
        channel->record_size = eval_record_size(node->child3);
    const char* mode = node->subkind >= FOR_INPUT
                           ? classic_open_mode(channel, node->subkind, path, exists)
                           : named_open_mode(channel, node, path, exists);
    channel->file = fopen(path.c_str(), mode);
    if (!channel->file)
        raise_runtime_error("Cannot open file %s", path.c_str());
    channel->path = mem_strdup(path.c_str());
}

int exec_open(Node* node)
{
    int index = eval_channel_index(node->child1);
    std::string path = eval_file_name(node->child2, index);
    Channel* channel = &g_channels[index];
    try {
        open_channel(channel, node, path);
    } catch (...) {
        // An error can strike after size or access were stored; zeroing restores the closed state
        // before the error travels on.
        memset(channel, 0, sizeof *channel);
        throw;
    }
    return BLOCK_NEXT;
}

// ---- CLOSE and ERASE

static void close_listed_channel(Node* expr)
{
    int index = eval_channel_index(expr);
    if (index == 0)
        raise_runtime_error("Channel #0 is the console and cannot be closed");
    if (!g_channels[index].file)
        raise_channel_not_open(index);
    close_channel(&g_channels[index]);
}

int exec_close(Node* node)
{
    if (!node->child1) {
        close_all_channels();
        return BLOCK_NEXT;
    }
    // Channels are closed in list order. If a later one fails, the earlier ones stay closed, and
    // naming one channel twice raises "not open" the second time.
    for (Node* expr = node->child1; expr; expr = expr->next)
        close_listed_channel(expr);
    return BLOCK_NEXT;
}

int exec_erase_channel(Node* node)
{
    Channel* channel = channel_for_file_op(eval_number(node->child1));
    if (channel->access == CHANNEL_INPUT)
        raise_channel_input_only(channel);
    channel_discard_items(channel);
    fclose(channel->file);
    // Reopening with "w+b" is what empties the file; it also gives a stream open for both
    // directions at position 0.
    channel->file = fopen(channel->path, "w+b");
    if (!channel->file) {
        // close_channel frees the path, so it is copied first for the message. The old stream is
        // already closed and file is null, which keeps close_channel from closing it twice.
        std::string path = channel->path;
        close_channel(channel);
        raise_runtime_error("Cannot erase file %s", path.c_str());
    }
    channel->current_record = 1;
    channel->column = 0;
    channel->last_op = LASTOP_NONE;
    return BLOCK_NEXT;
}

// ---- SET # and ASK #

enum SetWhat : int32_t { SET_POINTER_BEGIN = 1, SET_POINTER_END = 2, SET_RECORD = 3 };

static void set_record(Channel* channel, Node* record_expr)
{
    double record = eval_number(record_expr);
    if (!is_record_file(channel))
        raise_runtime_error("SET RECORD needs a RELATIVE or RANDOM file (channel #%d)",
                            channel_number(channel));
    int32_t rounded = round_to_int(record);
    if (rounded < 1)
        raise_runtime_error("Record number must be 1 or more (channel #%d)",
                            channel_number(channel));
    // Only the number is stored; the stream does not move here.
    channel->current_record = rounded;
}

int exec_set_channel(Node* node)
{
    Channel* channel = channel_for_file_op(eval_number(node->child1));
    channel_discard_items(channel);
    channel->last_op = LASTOP_NONE;
    switch (node->flag) {
    case SET_POINTER_BEGIN:
        if (is_record_file(channel))
            channel->current_record = 1;
        else
            channel_seek(channel, 0, SEEK_SET);
        break;
    case SET_POINTER_END:
        // One past the last whole record, so the next record written there extends the file: with
        // 3 records the current one becomes 4.
        if (is_record_file(channel))
            channel->current_record = static_cast<int32_t>(channel_record_count(channel) + 1);
        else
            channel_seek(channel, 0, SEEK_END);
        break;
    default:
        set_record(channel, node->child2);
        break;
    }
    return BLOCK_NEXT;
}

enum AskWhat : int32_t { ASK_FILESIZE = 1, ASK_RECORD = 2, ASK_POINTER = 3 };

static const char* pointer_place(Channel* channel)
{
    // Tested first, so an empty file reports END and not BEGIN.
    if (!channel_has_more_data(channel))
        return "END";
    bool moved = is_record_file(channel)
                     ? channel->current_record != 1
                     : channel_position(channel) != 0 || channel->item_pos > 0;
    return moved ? "MIDDLE" : "BEGIN";
}

static Value ask_value(Channel* channel, int32_t what)
{
    Value value;
    switch (what) {
    case ASK_FILESIZE:
        // Counts records for record files and bytes for sequential ones. LOF gives bytes in both
        // cases: 384 bytes with 128-byte records are 3 here and 384 there.
        value = number_value(static_cast<double>(is_record_file(channel)
                                                     ? channel_record_count(channel)
                                                     : channel_length(channel)));
        break;
    case ASK_RECORD:
        if (!is_record_file(channel))
            raise_runtime_error("ASK RECORD needs a RELATIVE or RANDOM file (channel #%d)",
                                channel_number(channel));
        value = number_value(channel->current_record);
        break;
    default:
        make_string_value(&value, pointer_place(channel));
        break;
    }
    return value;
}

int exec_ask_channel(Node* node)
{
    Channel* channel = channel_for_file_op(eval_number(node->child1));
    for (Node* item = node->child2; item; item = item->next) {
        Value value = ask_value(channel, item->flag);
        try {
            assign_to_target(item->child1, &value);
        } catch (...) {
            value_release(&value);
            throw;
        }
        value_release(&value);
        // The assignment may have closed this very channel, so it is checked again before the next
        // item uses the stream.
        if (!channel->file)
            raise_channel_not_open(channel_number(channel));
    }
    return BLOCK_NEXT;
}

// ---- EOF and LOF

void channel_builtin(Value* result, int id, Value* args, int, const char*)
{
    if (args[0].kind != VAL_NUMBER)
        raise_runtime_error("%s", args[0].kind == VAL_STRING ? "Expected a number, found a string"
                                                             : STRUCT_NOT_NUMBER_TEXT);
    Channel* channel = channel_for_file_op(args[0].number);
    // EOF gives 1 at the end of the data and 0 before it; the other id routed here gives the
    // length in bytes.
    double answer = id == BUILTIN_EOF ? !channel_has_more_data(channel)
                                      : static_cast<double>(channel_length(channel));
    *result = number_value(answer);
}
