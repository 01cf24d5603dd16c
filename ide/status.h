// The texts of the title bar, the status bar and the document tabs, built from plain
// values; what the texts are made of (caret, run arguments, the last run's error, the help
// entry) is looked up by the Win32 layer and passed in.
#pragma once
#include <string>

struct StatusInput {
    long line = 0;    // 0-based line of the caret
    long column = 0;  // 0-based column of the caret
    std::u16string path;
    bool has_args = false;
    std::u16string args;
    std::u16string error_text;  // empty: no error of the last run
    std::u16string error_file;
    long error_line = 0;        // 0: the error has no line
    const char* help_syntax = nullptr;  // the help entry at the caret, or none
    bool polish = false;
};

// The status bar's text, at most 599 units.
std::u16string status_text(const StatusInput& in);
// A line as the help lookup reads it: every character above 127 becomes the byte 1.
std::string status_help_line(const std::u16string& line);
// The tab caption: file name or "untitled", " *" when modified, long names shortened.
std::u16string doc_tab_caption_text(const std::u16string& path, bool modified, bool polish);
// The main window's title for a tab caption.
std::u16string title_text(const std::u16string& caption);

extern const char* const g_ide_version;
