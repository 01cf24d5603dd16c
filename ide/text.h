// UTF-16 text helpers of the IDE's portable half: conversion to and from UTF-8, decimal
// numbers, case-insensitive path comparison for ASCII letters and cuts to a buffer size.
// UTF-16 is char16_t here so that the same code runs on Linux, where wchar_t is 32 bits.
#pragma once
#include <cstdint>
#include <string>

std::u16string text_from_utf8(const std::string& utf8);
std::string text_to_utf8(const std::u16string& text);
std::u16string text_from_ascii(const char* ascii);
std::u16string text_decimal(int64_t value);
// Cuts to at most `units` UTF-16 units without splitting a surrogate pair.
std::u16string text_cut(const std::u16string& text, size_t units);
// Cuts UTF-8 to at most `bytes` bytes without splitting a character.
std::string text_cut_utf8(const std::string& text, size_t bytes);
// Paths compare without regard to the case of their letters (ASCII and Latin-1/2 pairs
// are enough for the portable half; the Windows layer may inject the system's comparator).
bool text_equal_nocase(const std::u16string& a, const std::u16string& b);
// A decimal integer the way the profile functions read one: optional blanks and sign, then
// digits; anything else after them is ignored; no digits read as 0.
int64_t text_parse_int(const std::u16string& text);
// The file name part of a path: after the last backslash or slash.
std::u16string text_file_part(const std::u16string& path);
