// Console screen statements: CLS, CLEAR, COLOR and LOCATE. They write escape sequences
// straight to standard output (never into a channel or the LPRINT capture) and note
// that they did, so the end of the run can reset the colours.
#include <cstdio>

#include "core/console.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/exec.h"

constexpr int COLOR_MAX = 15;
constexpr int FOREGROUND_DARK = 30;    // 0-7 -> 30-37
constexpr int FOREGROUND_BRIGHT = 82;  // 8-15 -> 90-97
constexpr int BACKGROUND_DARK = 40;    // 0-7 -> 40-47
constexpr int BACKGROUND_BRIGHT = 92;  // 8-15 -> 100-107

static void screen_write(const char* sequence)
{
    g_ansi_used = 1;
    fputs(sequence, stdout);
}

static int32_t color_number(Node* expr)
{
    int32_t color = round_to_int(eval_number(expr));
    if (color < 0 || color > COLOR_MAX)
        raise_runtime_error("Color number out of range 0-%d", COLOR_MAX);
    return color;
}

static void write_color(int32_t color, int dark_base, int bright_base)
{
    char sequence[16];
    format_into(sequence, sizeof sequence, "\x1b[%dm", color + (color < 8 ? dark_base : bright_base));
    screen_write(sequence);
}

static void write_clear_screen()
{
    screen_write("\x1b[H\x1b[J");
    g_console_column = 0;
}

int exec_cls(Node* node)
{
    if (node->child1)
        write_color(color_number(node->child1), BACKGROUND_DARK, BACKGROUND_BRIGHT);
    write_clear_screen();
    fflush(stdout);
    return BLOCK_NEXT;
}

int exec_clear_screen(Node* node)
{
    write_clear_screen();
    fflush(stdout);
    return BLOCK_NEXT;
}

int exec_color(Node* node)
{
    Node* foreground = node->child1;
    write_color(color_number(foreground), FOREGROUND_DARK, FOREGROUND_BRIGHT);
    // The background is evaluated only once the foreground is on the screen.
    if (foreground->next)
        write_color(color_number(foreground->next), BACKGROUND_DARK, BACKGROUND_BRIGHT);
    fflush(stdout);
    return BLOCK_NEXT;
}

int exec_locate(Node* node)
{
    Node* row_expr = node->child1;
    // The column is evaluated before the row.
    int32_t column = round_to_int(eval_number(row_expr->next));
    int32_t row = round_to_int(eval_number(row_expr));
    if (row < 1 || column < 1)
        raise_runtime_error("LOCATE: row and column start at 1");
    char sequence[32];
    format_into(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
    screen_write(sequence);
    g_console_column = column - 1;
    fflush(stdout);
    return BLOCK_NEXT;
}
