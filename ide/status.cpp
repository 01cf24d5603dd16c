// Title, status and tab caption texts (see status.h).
#include "status.h"
#include "string_table.h"
#include "text.h"

// Builds the title, status bar and tab texts from values passed in, with no window access. Fixed
// words come from the string table in the chosen language, and each visible text is cut to a
// length limit as its last step.
const char* const g_ide_version = "velkan 0.9.5-alpha (2026-12-05.2)";

static const size_t status_limit = 599;

std::string status_help_line(const std::u16string& line)
{
    std::string out;
    // One byte per UTF-16 unit keeps the length, so a column in the line is the same index in the
    // result.
    for (char16_t c : line)
        out += c > 127 ? '\x01' : (char)c;
    return out;
}

std::u16string status_text(const StatusInput& in)
{
    std::u16string out = ide_text(TX_STATUS_LINE, in.polish);
    out += text_decimal(in.line + 1);
    out += ide_text(TX_STATUS_COLUMN, in.polish);
    out += text_decimal(in.column + 1);
    if (!in.path.empty() && in.has_args) {
        out += ide_text(TX_STATUS_ARGS, in.polish);
        out += text_cut(in.args, 40);
        if (in.args.size() > 40)
            out += u"...";
    }
    bool error_here = !in.error_text.empty() && !in.path.empty() &&
                      text_equal_nocase(in.path, in.error_file) &&
                      (in.error_line == 0 || in.error_line == in.line + 1);
    if (error_here) {
        out += ide_text(TX_STATUS_ERROR, in.polish);
        out += in.error_text;
    } else if (in.help_syntax) {
        out += u"      ";
        for (size_t i = 0; i < 199 && in.help_syntax[i] && in.help_syntax[i] != '\n'; i++)
            out += (char16_t)(unsigned char)in.help_syntax[i];
    }
    return text_cut(out, status_limit);
}

std::u16string doc_tab_caption_text(const std::u16string& path, bool modified, bool polish)
{
    std::u16string name = path.empty() ? std::u16string(ide_text(TX_UNTITLED, polish))
                                       : text_file_part(path);
    std::u16string mark = modified ? u" *" : u"";
    // The mark is added after the shortening so that it survives: a modified 30-unit name becomes
    // 22 units, ".." and " *".
    std::u16string caption = name.size() >= 25 ? text_cut(name, 22) + u".." + mark : name + mark;
    return text_cut(caption, 63);
}

std::u16string title_text(const std::u16string& caption)
{
    return text_cut(text_from_ascii(g_ide_version) + u" - " + caption, 299);
}
