// The bottom panel's portable rules: the Log's line format and size limit, the Problems
// table with its 200-row cap and row texts, and the strip's captions.
#pragma once
#include <string>
#include <vector>

const int problems_max = 200;
const size_t log_text_max = 1199;
const size_t log_limit = 60000;

// One Log line: "hh:mm:ss  text\r\n", the text cut to 1199 units.
std::u16string log_line(int hours, int minutes, int seconds, const std::u16string& text);
// Whether the Log is emptied before the next line is appended.
bool log_needs_clearing(size_t log_length);

struct ProblemRow {
    std::u16string path;
    long line = 0;  // 1-based; below 1 means the first line
};

struct ProblemTable {
    std::vector<ProblemRow> rows;
};

void problems_clear(ProblemTable& table);
// False when the table is full and the row is not added.
bool problems_append(ProblemTable& table, const ProblemRow& row);
bool problems_insert_top(ProblemTable& table, const ProblemRow& row);
// The 0-based line a row jumps to.
long problems_target_line(const ProblemRow& row);
std::u16string problems_row_text(bool is_error, const std::u16string& path, long line,
                                 const std::u16string& message, bool polish);
// "Problems" or "Problems (n)".
std::u16string problems_caption(int count, bool polish);
