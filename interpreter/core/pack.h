// Pack format: a packed executable is the interpreter's own image, a payload of named
// files (program first, then its modules) and a 16-byte trailer. The reader runs once at
// start; the -pack writer builds such a file and ends the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct PackEntry {
    char* name;  // heap, NUL-terminated
    char* text;  // heap, NUL-terminated
};

// File count + 1 entries, the last all null; entry 0 is the program. A count of 0
// means the running executable is not packed.
extern PackEntry* g_pack_table;
extern int32_t g_pack_count;

// The whole file (malloc'd) or nullptr when it cannot be read. A packed file's image
// length excludes payload and trailer, and its table becomes g_pack_table.
unsigned char* pack_read_payload(const char* path, size_t* file_length, size_t* image_length);
// The same on a file already in memory: the image length is the whole length unless a
// trailer fits; the bytes are as they were on return.
void pack_read_trailer(unsigned char* bytes, size_t length, size_t* image_length);
// At start: when the file ends in a pack trailer, its table becomes g_pack_table.
void pack_detect(const char* path);

// Keystream XOR; applying it twice restores the bytes.
void pack_scramble(unsigned char* bytes, size_t length);

// Appends {copy of name, text} unless the name is there already (then text is freed, 0).
int pack_list_add(std::vector<PackEntry>& list, const char* name, char* text);

// Adds every module file the text USEs, recursively; 0 after a module was not found.
int pack_collect_modules(std::vector<PackEntry>& list, const char* text);

// Comments out, line feeds kept (line numbers stay the same); in place.
void pack_strip_comments(char* text);

// True when the text names the module class GUI or GAME in a USE statement.
bool pack_names_window_class(const char* text);

void write_u32_le(FILE* stream, uint32_t value);

// The -pack command: argv[1] is "-pack", argv[2] the program. The exit code.
int pack_main(int argc, char** argv);
