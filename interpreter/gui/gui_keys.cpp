// Key names of KEYDOWN and KEYPRESSED and their index into the key tables: letters
// 0..25, digits 26..35, then the named keys 36..66 in the order of the table below.
#include <cctype>
#include <cstring>

#include "gui/gui_object.h"

static const char* const k_named_keys[] = {
    "LEFT",      "RIGHT",  "UP",     "DOWN", "SPACE", "ENTER", "ESC", "TAB",
    "BACKSPACE", "LSHIFT", "RSHIFT", "CTRL", "ALT",   "F1",    "F2",  "F3",
    "F4",        "F5",     "F6",     "F7",   "F8",    "F9",    "F10", "DEL",
    "INS",       "HOME",   "END",    "PGUP", "PGDN",  "F11",   "F12",
};
enum { FIRST_NAMED_KEY = 36 };

static bool same_word(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::toupper((unsigned char)*a) != *b) return false;
    return *a == *b;
}

int gui_key_index(const char* name) {
    if (!name) return -1;
    if (name[0] && !name[1]) {
        unsigned char c = (unsigned char)name[0];
        if (c >= 'a' && c <= 'z') return c - 'a';
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= '0' && c <= '9') return 26 + (c - '0');
    }
    if (same_word(name, "RETURN"))
        name = "ENTER";
    else if (same_word(name, "SHIFT"))
        name = "LSHIFT";
    for (int i = 0; i < int(sizeof k_named_keys / sizeof k_named_keys[0]); ++i)
        if (same_word(name, k_named_keys[i])) return FIRST_NAMED_KEY + i;
    return -1;
}
