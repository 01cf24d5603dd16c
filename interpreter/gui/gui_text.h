// Text between the interpreter's UTF-8 and the UTF-16 of Windows: conversion, keyboard
// mnemonics, CR LF for edit fields, character positions, cuts that never split a
// character, and the "a|b|c" rows of TABLE cells. Portable; the Win32 half passes the
// UTF-16 texts to the system as they are.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// UTF-8 to UTF-16 as the system converts strictly; text the system would refuse
// (overlong forms, surrogates, values above U+10FFFF, cut sequences) is widened byte by
// byte instead, so the conversion never fails. Null gives "".
std::u16string gui_utf8_to_wide(const char* text);
std::u16string gui_utf8_to_wide(const std::string& text);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD, as the system's default conversion
// does.
std::string gui_wide_to_utf8(const std::u16string& wtext);
std::string gui_wide_to_utf8(const char16_t* wtext, size_t length);

// Captions: "&" shows as itself, "_" marks the next character as the mnemonic, "__" is
// one plain "_". The caption form adds "\tCtrl+X" for a shortcut letter.
std::u16string gui_menu_text(const char* text);
std::u16string gui_menu_caption(const char* text, char shortcut);
// Mnemonic marks taken out for measuring: "&&" is one "&", a single "&" is dropped.
std::u16string gui_strip_mnemonics(const std::u16string& wtext);

// A CR before every LF that has none.
std::u16string gui_text_to_crlf(const char* text);
// Index reached after n characters; CR LF and a surrogate pair each count as one.
size_t gui_char_to_utf16_index(const std::u16string& wtext, long n);

// The longest prefix of at most max_bytes (max_units) that ends on a character boundary.
size_t gui_utf8_cut_length(const char* text, size_t length, size_t max_bytes);
size_t gui_utf16_cut_length(const char16_t* wtext, size_t length, size_t max_units);

// TABLE rows: one piece per column up to a "|", the last column taking the rest, each
// piece at most 1023 bytes; a null text gives empty cells. Joining puts "|" between.
enum { GUI_CELL_MAX_BYTES = 1023, GUI_CELL_MAX_UNITS = 2048 };
std::vector<std::string> gui_row_split(const char* text, int columns);
std::string gui_row_join(const std::vector<std::string>& cells);
