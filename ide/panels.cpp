// Bottom panel rules (see panels.h).
#include "panels.h"
#include "string_table.h"
#include "text.h"

// Formats log lines, problem rows and captions, and keeps the problem table within its cap,
// without touching any window. Callers own the table and must mirror each change in whatever
// displays it.
static std::u16string two_digits(int value)
{
    std::u16string out;
    out += (char16_t)(u'0' + value / 10 % 10);
    out += (char16_t)(u'0' + value % 10);
    return out;
}

std::u16string log_line(int hours, int minutes, int seconds, const std::u16string& text)
{
    // Hours 9, minutes 5, seconds 7 and text "ok" give "09:05:07  ok" plus the line break.
    return two_digits(hours) + u":" + two_digits(minutes) + u":" + two_digits(seconds) + u"  " +
           text_cut(text, log_text_max) + u"\r\n";
}

bool log_needs_clearing(size_t log_length)
{
    // A length of exactly 60000 is still kept; 60001 triggers clearing.
    return log_length > log_limit;
}

void problems_clear(ProblemTable& table)
{
    table.rows.clear();
}

bool problems_append(ProblemTable& table, const ProblemRow& row)
{
    if ((int)table.rows.size() >= problems_max)
        return false;
    table.rows.push_back(row);
    return true;
}

bool problems_insert_top(ProblemTable& table, const ProblemRow& row)
{
    if ((int)table.rows.size() >= problems_max)
        return false;
    // Every existing row moves down one index, so a list showing the table must also insert at the
    // top.
    table.rows.insert(table.rows.begin(), row);
    return true;
}

long problems_target_line(const ProblemRow& row)
{
    return row.line < 1 ? 0 : row.line - 1;
}

std::u16string problems_row_text(bool is_error, const std::u16string& path, long line,
                                 const std::u16string& message, bool polish)
{
    return std::u16string(ide_text(is_error ? TX_KIND_ERROR : TX_KIND_WARNING, polish)) + u"  " +
           text_file_part(path) + u":" + text_decimal(line) + u"   " + message;
}

std::u16string problems_caption(int count, bool polish)
{
    std::u16string caption = ide_text(TX_PROBLEMS, polish);
    if (count > 0)
        caption += u" (" + text_decimal(count) + u")";
    return caption;
}
