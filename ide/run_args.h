// The per-file run arguments: a table of {program path, argument text} pairs in UTF-8, the
// most recently set first, and the reader of the file "args.txt" that holds it between runs
// (one "path TAB arguments" line per entry). Saving the table lives with the Run commands.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

struct RunArgsEntry {
    std::string path;  // full path of the program, UTF-8
    std::string args;  // argument text, UTF-8
};

const size_t run_args_max = 200;
const size_t run_args_line_max = 2047;  // bytes of one line that are read
const size_t run_args_lookup_max = 1023;  // UTF-16 units handed out by the lookup

// Reads the table from an open file: lines cut to 2047 bytes (the rest of a longer line is
// skipped, never read as a line of its own), trailing CR and LF stripped, split at the first
// TAB; only lines with both parts non-empty count, in file order, up to 200 entries.
std::vector<RunArgsEntry> run_args_read(FILE* file);

// The arguments saved for exactly this path (byte comparison of the UTF-8 forms), cut to
// 1023 UTF-16 units; empty when there are none.
std::u16string run_args_lookup(const std::vector<RunArgsEntry>& table, const std::u16string& path);
