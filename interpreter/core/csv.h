// Reading one CSV record, from a text or from an open file, into a list of heap strings.
// Shared by CSVREAD and the database import; the quoting of a field for writing is
// strbuf_append_csv_field in core/text.h.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/symbols.h"
#include "core/text.h"

// Reads one record from file when it is given, else from text; the fields are appended
// to out. Returns the number of fields, 0 when the file had no record left.
int csv_parse_record(const char* text, FILE* file, char separator, StrList* out);

// Moves the field's text into the list ("" when it has none); the buffer is left empty.
void fieldlist_push(StrList* list, StrBuf* field);

// One record as a heap array of heap strings, or NULL and *count 0 at the end of file.
char** csv_read_record_file(FILE* file, char separator, int32_t* count);
