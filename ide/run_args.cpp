// Reading the per-file run arguments from "args.txt" and looking them up by program path.
// Knows nothing of windows or dialogs; the Win32 layer opens the file and keeps the table.
#include "run_args.h"
#include "text.h"

// One line of at most `run_args_line_max` bytes with its LF, or false at the end of the file.
// A longer line is cut at a character boundary and its remainder read past.
static bool read_line(FILE* file, std::string* line)
{
    line->clear();
    int c;
    bool any = false;
    while ((c = fgetc(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (line->size() < run_args_line_max + 1)
            line->push_back((char)c);
    }
    if (line->size() > run_args_line_max)
        *line = text_cut_utf8(*line, run_args_line_max);
    return any;
}

static void strip_line_end(std::string* line)
{
    while (!line->empty() && (line->back() == '\r' || line->back() == '\n'))
        line->pop_back();
}

std::vector<RunArgsEntry> run_args_read(FILE* file)
{
    std::vector<RunArgsEntry> table;
    if (!file)
        return table;
    std::string line;
    while (table.size() < run_args_max && read_line(file, &line)) {
        strip_line_end(&line);
        size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size())
            continue;
        table.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return table;
}

std::u16string run_args_lookup(const std::vector<RunArgsEntry>& table, const std::u16string& path)
{
    std::string key = text_to_utf8(path);
    for (const RunArgsEntry& e : table)
        if (e.path == key)
            return text_cut(text_from_utf8(e.args), run_args_lookup_max);
    return std::u16string();
}
