// PRINT, PRINT # and LPRINT items (numbers, strings, the comma zones, ";" and TAB), and
// the PRINTER and LPRINT END statements. Every text leaves through console_write with
// the column counter of its target; the LPRINT capture is switched on only while an
// item is written, never while one is evaluated, so output of a nested call stays put.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/channels.h"
#include "core/console.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/exec.h"
#include "core/text.h"

constexpr int PRINT_ZONE_WIDTH = 16;
constexpr int CHANNEL_NUMBER_MAX = 255;

struct PrintTarget {
    int32_t* column;
    int32_t capture;
    Channel* channel;  // nullptr for the console and the printer
};

// The lookup and the write checks fail in the file class, which ends with them.
static Channel* channel_for_printing(int32_t number)
{
    int32_t saved_class = g_errcode_class;
    try {
        Channel* channel = channel_for_file_op(number);
        channel_prepare_sequential_write(channel);
        g_errcode_class = saved_class;
        return channel;
    } catch (...) {
        g_errcode_class = saved_class;
        throw;
    }
}

// An item may call a function that closes or reads the channel, so every write checks.
static FILE* target_stream(const PrintTarget* target)
{
    if (!target->channel)
        return g_out_stream;
    if (!target->channel->file)
        channel_for_printing(channel_number(target->channel));  // raises "not open"
    channel_switch_to_writing(target->channel);
    return target->channel->file;
}

static void target_write(const PrintTarget* target, const char* text)
{
    FILE* stream = target_stream(target);
    int32_t* saved_column = g_column_in_use;
    int32_t saved_capture = g_capture;
    FILE* saved_stream = g_out_stream;
    g_column_in_use = target->column;
    g_capture = target->capture;
    g_out_stream = stream;
    console_write(text);
    g_out_stream = saved_stream;
    g_capture = saved_capture;
    g_column_in_use = saved_column;
}

static void target_write_blanks(const PrintTarget* target, int64_t count)
{
    static const char BLANKS[] = "                                ";
    const int64_t chunk = sizeof BLANKS - 1;
    while (count >= chunk) {
        target_write(target, BLANKS);
        count -= chunk;
    }
    if (count > 0)
        target_write(target, BLANKS + (chunk - count));
}

static void print_value(const PrintTarget* target, const Value* value)
{
    if (value->kind == VAL_STRING) {
        target_write(target, value_text(value));
        return;
    }
    // A sign place before a number that is not negative, one blank after every number.
    char text[NUMBER_TEXT_SIZE + 2];
    text[0] = ' ';
    number_to_text(value->number, text + 1);
    strcat(text, " ");
    target_write(target, value->number < 0 ? text + 1 : text);
}

static void print_expression(const PrintTarget* target, Node* expr)
{
    Value value;
    eval_expr(&value, expr);
    if (value_is_compound(&value)) {
        value_release(&value);
        raise_runtime_error("PRINT cannot show a whole structure - print its fields");
    }
    print_value(target, &value);
    value_release(&value);
}

static void print_tab(const PrintTarget* target, Node* column_expr)
{
    int32_t wanted = round_to_int(eval_number(column_expr));
    if (wanted < 1)
        wanted = 1;
    if (*target->column >= wanted)
        target_write(target, "\n");
    target_write_blanks(target, static_cast<int64_t>(wanted) - 1 - *target->column);
}

static void print_item(const PrintTarget* target, Node* item)
{
    switch (item->kind) {
    case NODE_PRINT_COMMA:
        target_write_blanks(target, PRINT_ZONE_WIDTH - *target->column % PRINT_ZONE_WIDTH);
        break;
    case NODE_PRINT_SEMI:
        break;
    case NODE_PRINT_TAB:
        print_tab(target, item->child1);
        break;
    default:
        print_expression(target, item->child1);
        break;
    }
}

static void print_items(const PrintTarget* target, Node* first)
{
    Node* last = nullptr;
    for (Node* item = first; item; item = item->next) {
        print_item(target, item);
        last = item;
    }
    if (!last || (last->kind != NODE_PRINT_COMMA && last->kind != NODE_PRINT_SEMI))
        target_write(target, "\n");
}

// 0 for the console, else 1-255; the range test comes before any channel lookup.
static int32_t print_channel_number(Node* channel_expr)
{
    double number = eval_number(channel_expr);
    int32_t channel = round_to_int(number);
    if (channel < 0 || channel > CHANNEL_NUMBER_MAX) {
        g_errcode_class = 2;
        raise_runtime_error("Channel number must be 0-%d", CHANNEL_NUMBER_MAX);
    }
    return channel;
}

static void print_to_channel(int32_t number, Node* items)
{
    Channel* channel = channel_for_printing(number);
    PrintTarget target = {&channel->column, 0, channel};
    print_items(&target, items);
    if (channel->file)
        fflush(channel->file);
}

int exec_print(Node* node)
{
    if (node->flag == 2) {
        PrintTarget printer = {&g_lprint_column, 1, nullptr};
        print_items(&printer, node->child1);
        return BLOCK_NEXT;
    }
    int32_t channel = node->child4 ? print_channel_number(node->child4) : 0;
    if (channel != 0) {
        print_to_channel(channel, node->child1);
        return BLOCK_NEXT;
    }
    PrintTarget console = {&g_console_column, 0, nullptr};
    print_items(&console, node->child1);
    fflush(stdout);
    return BLOCK_NEXT;
}

int exec_printer(Node* node)
{
    Value value;
    eval_expr(&value, node->child1);
    if (value.kind != VAL_STRING) {
        value_release(&value);
        raise_runtime_error(
            "PRINTER needs a string: PRINTER \"\" (the default), PRINTER \"name\", "
            "\"socket://address\", \"ipp://address\" or \"file:name.pdf\"");
    }
    std::string address = value_text(&value);
    value_release(&value);
    // Text already captured belongs to the printer that was chosen when it was written.
    if (lprint_pending())
        lprint_flush(0);
    g_printer_address = address;
    return BLOCK_NEXT;
}

int exec_lprint_end(Node* node)
{
    if (lprint_pending())
        lprint_flush(0);
    return BLOCK_NEXT;
}
