// INPUT and LINE INPUT: the console forms with their re-prompting, the hand-over of
// the channel forms to the channel layer, and the cutting of an input line into items.
// Badly formed console input never raises; it asks again. Only end of input raises.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/channels.h"
#include "core/console.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/exec.h"
#include "core/symbols.h"
#include "core/text.h"

// Runs INPUT and LINE INPUT from a statement node holding the prompt in child1, a linked list of
// targets in child2 and an optional channel expression in child4. Console INPUT loops: a line is
// cut into heap strings, these become values, and the values are assigned only once the whole line
// has proved good. LINE INPUT skips the cutting and gives each target one whole line. Channel 0
// means the console; other numbers go to the channel layer. The splitter and the converter release
// what they made before they report failure, so the loop can simply prompt again.
constexpr int INPUT_ITEMS_MAX = 64;
constexpr int CHANNEL_NUMBER_MAX = 255;

static const char INVALID_INPUT[] = "Invalid input - please re-enter\n";
static const char WRONG_ITEM_COUNT[] =
    "Wrong number of items (separate them with commas) - please re-enter\n";
static const char NOT_A_NUMBER[] = "Not a number - please re-enter\n";

// ---- Cutting a line into items

static bool is_blank_or_tab(char c)
{
    return c == ' ' || c == '\t';
}

static const char* skip_blanks_and_tabs(const char* s)
{
    while (is_blank_or_tab(*s))
        s++;
    return s;
}

static char* copy_span(const char* start, size_t length)
{
    char* text = static_cast<char*>(mem_alloc(length + 1));
    memcpy(text, start, length);
    text[length] = '\0';
    return text;
}

// *pos is at the opening quote; nullptr when the closing quote is missing.
static char* take_quoted_item(const char** pos)
{
    // A doubled quote stands for one quote character, so "a""b" yields a"b. *pos moves only on
    // success.
    const char* p = *pos + 1;
    std::string text;
    for (;;) {
        if (*p == '\0')
            return nullptr;
        if (*p == '"') {
            if (p[1] != '"')
                break;
            p++;
        }
        text += *p++;
    }
    *pos = skip_blanks_and_tabs(p + 1);
    return copy_span(text.data(), text.size());
}

static char* take_plain_item(const char** pos)
{
    // Only a comma ends a plain item, so a quote or blank in its middle is kept. The caller has
    // already skipped leading blanks, and the loop below drops trailing ones.
    const char* start = *pos;
    const char* end = start;
    while (*end != '\0' && *end != ',')
        end++;
    *pos = end;
    while (end > start && is_blank_or_tab(end[-1]))
        end--;
    return copy_span(start, static_cast<size_t>(end - start));
}

static void free_items(char** items, int count)
{
    for (int i = 0; i < count; i++)
        std::free(items[i]);
}

int split_input_items(const char* line, char** out, int max)
{
    int count = 0;
    const char* p = line;
    for (;;) {
        p = skip_blanks_and_tabs(p);
        char* item = *p == '"' ? take_quoted_item(&p) : take_plain_item(&p);
        // The limit is tested after the cut, so a surplus item is freed here by itself; it is not
        // yet counted in out. Freeing nullptr after a missing quote does nothing.
        if (!item || count == max) {
            std::free(item);
            free_items(out, count);
            return -1;
        }
        out[count++] = item;
        if (*p == '\0')
            return count;
        // Reached only after a quoted item, since a plain one stops at a comma or the end. Text
        // behind the closing quote, as in "a"x, spoils the line.
        if (*p != ',') {
            free_items(out, count);
            return -1;
        }
        p++;
    }
}

// ---- Targets and values

static bool target_takes_text(const Node* target)
{
    // A substring target takes text whatever its name says, and a target without a name counts as
    // numeric.
    return target->kind == NODE_SUBSTRING || (target->name && name_is_string(target->name));
}

static int count_targets(const Node* first)
{
    int count = 0;
    for (const Node* target = first; target; target = target->next)
        count++;
    return count;
}

static void release_values(Value* values, int count)
{
    for (int i = 0; i < count; i++)
        value_release(&values[i]);
}

// False when an item meant for a number is not one; nothing is left to release then.
static bool convert_items(Node* targets, char** items, Value* values)
{
    int i = 0;
    for (Node* target = targets; target; target = target->next, i++) {
        if (target_takes_text(target)) {
            make_string_value(&values[i], items[i]);
            continue;
        }
        double number;
        if (!text_to_number(items[i], &number)) {
            // values[i] has not been filled yet, so only the ones before it are released. With
            // 5,abc for two numbers, i is 1 and one value goes.
            release_values(values, i);
            return false;
        }
        values[i] = number_value(number);
    }
    return true;
}

static void store_values(Node* targets, Value* values, int count)
{
    // Values are released here on both paths, so callers must not release them again. If an
    // assignment raises, targets before it keep their new contents.
    try {
        Node* target = targets;
        for (int i = 0; i < count; i++, target = target->next)
            assign_to_target(target, &values[i]);
    } catch (...) {
        release_values(values, count);
        throw;
    }
    release_values(values, count);
}

// ---- Channels

// 0 for the console, else 1-255.
static int32_t input_channel_number(Node* channel_expr)
{
    // The expression is rounded before the range check, and a result of 0 sends the statement to
    // the console.
    int32_t channel = round_to_int(eval_number(channel_expr));
    if (channel < 0 || channel > CHANNEL_NUMBER_MAX) {
        // The class must be set before the raise, because the raise does not return.
        g_errcode_class = 2;
        raise_runtime_error("Channel number must be 0-%d", CHANNEL_NUMBER_MAX);
    }
    return channel;
}

static Channel* channel_for_reading(int32_t number, const char* statement)
{
    Channel* channel = channel_for_file_op(number);
    if (channel->organization != ORG_SEQUENTIAL)
        raise_channel_wrong_organization(channel, ORG_SEQUENTIAL, statement);
    if (channel->access == CHANNEL_OUTPUT)
        raise_channel_output_only(channel);
    return channel;
}

static void read_channel_items(Node* targets, Channel* channel)
{
    // Each item is assigned before the next is read, so an error midway leaves the earlier targets
    // changed.
    for (Node* target = targets; target; target = target->next)
        assign_channel_item(target, channel_next_item(channel), channel);
}

static void read_channel_lines(Node* targets, Channel* channel)
{
    // Done once per statement, before the first line and not between lines.
    channel_discard_items(channel);
    for (Node* target = targets; target; target = target->next) {
        char* line = channel_read_line(channel);
        if (!line)
            raise_runtime_error("End of file on channel #%d", channel_number(channel));
        Value value;
        make_string_value(&value, line);
        std::free(line);
        // A count of 1 keeps store_values to this target although the list goes on behind it.
        store_values(target, &value, 1);
    }
}

// Channel reads fail in the file class; the statement leaves the class as it found it.
static void input_from_channel(Node* node, int32_t number, bool whole_lines)
{
    int32_t saved_class = g_errcode_class;
    try {
        Channel* channel =
            channel_for_reading(number, whole_lines ? "LINE INPUT #" : "INPUT #");
        if (whole_lines)
            read_channel_lines(node->child2, channel);
        else
            read_channel_items(node->child2, channel);
    } catch (...) {
        g_errcode_class = saved_class;
        throw;
    }
    g_errcode_class = saved_class;
}

// ---- Console forms

static void input_from_console(Node* node)
{
    int wanted = count_targets(node->child2);
    char* items[INPUT_ITEMS_MAX];
    Value values[INPUT_ITEMS_MAX];
    for (;;) {
        write_prompt(node->child1);
        char* line = console_read_line();
        if (!line)
            raise_runtime_error("End of input data at INPUT");
        int count = split_input_items(line, items, INPUT_ITEMS_MAX);
        std::free(line);
        if (count != wanted) {
            // A count of -1 means the splitter has already freed its items; a wrong positive count
            // leaves them to this loop.
            if (count > 0)
                free_items(items, count);
            console_write(wanted == 1 ? INVALID_INPUT : WRONG_ITEM_COUNT);
            continue;
        }
        // Every item is converted before any target is touched, so a bad number in the last place
        // leaves all variables as they were.
        bool converted = convert_items(node->child2, items, values);
        free_items(items, count);
        if (!converted) {
            console_write(NOT_A_NUMBER);
            continue;
        }
        // An error raised while assigning leaves the loop and is not answered with a new prompt.
        store_values(node->child2, values, count);
        return;
    }
}

static void line_input_from_console(Node* node)
{
    // The prompt is written again for each target, and the line is stored uncut, with its commas,
    // quotes and blanks.
    for (Node* target = node->child2; target; target = target->next) {
        write_prompt(node->child1);
        char* line = console_read_line();
        if (!line)
            raise_runtime_error("End of input data at LINE INPUT");
        Value value;
        make_string_value(&value, line);
        std::free(line);
        store_values(target, &value, 1);
    }
}

int exec_input(Node* node)
{
    int32_t channel = node->child4 ? input_channel_number(node->child4) : 0;
    if (channel != 0)
        input_from_channel(node, channel, false);
    else
        input_from_console(node);
    return BLOCK_NEXT;
}

int exec_line_input(Node* node)
{
    // All targets are checked before the channel expression is evaluated or a line is read, so a
    // wrong target uses up no input.
    for (const Node* target = node->child2; target; target = target->next)
        if (!target_takes_text(target))
            raise_runtime_error("LINE INPUT requires a string variable");
    int32_t channel = node->child4 ? input_channel_number(node->child4) : 0;
    if (channel != 0)
        input_from_channel(node, channel, true);
    else
        line_input_from_console(node);
    return BLOCK_NEXT;
}
