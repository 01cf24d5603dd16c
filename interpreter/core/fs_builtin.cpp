// File system built-ins (folders, sizes, dates, COPYFILE, FILES), bytes moved on open
// channels (FILESEEK ... FILECOPYN), the process environment, and the node built-ins that
// move text between arrays: CSVREAD, CSVLINE$, STRBYTES, BYTES$, and the digests SHA256$
// and HMAC$ (computed in devices/tls_digest). Paths reach the system only through
// platform/sys.h.
#include "core/builtin_dispatch.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/channels.h"
#include "core/csv.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/text.h"
#include "devices/tls_digest.h"
#include "platform/sys.h"

namespace fs = std::filesystem;

// These numbers must agree with the ids that callers pass to fs_builtin and fs_node_builtin. Ids
// without a constant here stand directly in FS_ROWS. The split follows the arguments: fs_builtin
// gets evaluated values, fs_node_builtin gets the argument nodes, because its built-ins read or
// fill a whole array.
static constexpr int ID_CSVREAD = 85;
static constexpr int ID_CSVLINE = 86;
static constexpr int ID_FILES = 90;
static constexpr int ID_FILEREADN = 92;
static constexpr int ID_FILEWRITEN = 93;
static constexpr int ID_STRBYTES = 96;
static constexpr int ID_BYTES = 97;
static constexpr int ID_UNIXTIME = 111;
static constexpr int ID_SHA256 = 112;
static constexpr int ID_HMAC = 113;

static constexpr size_t PATH_MESSAGE_SIZE = 700;
// Must not exceed PATH_MESSAGE_SIZE, because raise_cut formats into a buffer of that size whatever
// limit it is given.
static constexpr size_t FILES_MESSAGE_SIZE = 600;
static constexpr size_t COPY_BLOCK = 8192;
// Bounds the pattern that match_alternatives builds for each alternative; a joined pattern of 512
// bytes or more counts as no match.
static constexpr size_t PATTERN_JOIN_MAX = 512;
static constexpr size_t CHANNEL_COPY_BLOCK = 65536;
// Limits the count of one FILEREADN or FILEWRITEN call, and with it the buffer that FILEREADN
// allocates in one piece.
static constexpr int32_t READN_MAX = 16777216;

// ---- Messages and results

// A path may be long: the message is cut to the buffer rather than overflowing it.
[[noreturn]] static void raise_cut(size_t size, const char* format, ...)
{
    // The size argument may be smaller than this buffer but never larger. vsnprintf writes at most
    // size bytes including the terminating zero, so a limit of 700 leaves 699 bytes of text.
    char message[PATH_MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, size, format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign in a path is not taken for a format
    // directive.
    raise_runtime_error("%s", message);
}

// Takes over a heap text; the empty text is stored as NULL.
static void set_owned_text(Value* result, char* text)
{
    *result = Value{};
    // The result is overwritten without a release, so it must not own a text on entry. Afterwards
    // the result owns the buffer and the caller must not free it. NULL is accepted and gives the
    // empty string.
    result->kind = VAL_STRING;
    if (text && !*text) {
        std::free(text);
        text = nullptr;
    }
    result->text = text;
}

static bool path_info(const char* path, SysFileInfo* info)
{
    // The fields of info may be read only after this returned true, so callers test it first in
    // their && and || chains.
    return sys_file_info(path, info) == 0;
}

// ---- Folders

static void fs_mkdir(Value* result, Value* args, const char* name)
{
    const char* path = arg_string(args, 0, name);
    SysFileInfo info;
    if (path_info(path, &info))
        raise_cut(PATH_MESSAGE_SIZE, "MKDIR: %s already exists", path);
    // The error_code overload reports failure without throwing a C++ exception. create_directory
    // also returns false without an error when the folder already exists, so both the result and
    // the error are tested. One level is created; the parent must be there.
    std::error_code error;
    if (!fs::create_directory(fs::u8path(path), error) || error)
        raise_cut(PATH_MESSAGE_SIZE,
                  "MKDIR: cannot create the folder %s (does the folder above it exist?)", path);
    *result = number_value(0);
}

static void fs_rmdir(Value* result, Value* args, const char* name)
{
    const char* path = arg_string(args, 0, name);
    SysFileInfo info;
    if (!path_info(path, &info))
        raise_cut(PATH_MESSAGE_SIZE, "RMDIR: folder not found: %s", path);
    // fs::remove deletes plain files as well as empty folders, so a file has to be turned away
    // before the call.
    if (!info.is_folder)
        raise_cut(PATH_MESSAGE_SIZE, "RMDIR: %s is a file - use KILL", path);
    // A folder with entries sets the error, and a path that vanished since the check returns
    // false; both end in the same message.
    std::error_code error;
    if (!fs::remove(fs::u8path(path), error) || error)
        raise_cut(PATH_MESSAGE_SIZE, "RMDIR: cannot remove %s (is it empty?)", path);
    *result = number_value(0);
}

static void fs_chdir(Value* result, Value* args, const char* name)
{
    const char* path = arg_string(args, 0, name);
    SysFileInfo info;
    if (!path_info(path, &info) || !info.is_folder)
        raise_cut(PATH_MESSAGE_SIZE, "CHDIR: folder not found: %s", path);
    std::error_code error;
    // The current folder belongs to the whole process, so relative paths in every later file
    // operation start from here.
    fs::current_path(fs::u8path(path), error);
    if (error)
        raise_cut(PATH_MESSAGE_SIZE, "CHDIR: cannot enter %s", path);
    *result = number_value(0);
}

static void fs_curdir(Value* result, Value*, const char*)
{
    // When the folder cannot be determined the result is ".", which still works as a relative
    // path. A longer path is cut to 699 bytes.
    std::error_code error;
    fs::path current = fs::current_path(error);
    std::string text = error ? std::string(".") : current.u8string();
    if (text.size() > PATH_MESSAGE_SIZE - 1)
        text.resize(PATH_MESSAGE_SIZE - 1);
    // Backslashes become forward slashes, so programs see one separator on every platform.
    std::replace(text.begin(), text.end(), '\\', '/');
    make_string_value(result, text.c_str());
}

// ---- Files

static void fs_filesize(Value* result, Value* args, const char* name)
{
    const char* path = arg_string(args, 0, name);
    SysFileInfo info;
    if (!path_info(path, &info))
        raise_cut(PATH_MESSAGE_SIZE, "%s: file not found: %s", name, path);
    if (info.is_folder)
        raise_cut(PATH_MESSAGE_SIZE, "FILESIZE: %s is a folder", path);
    *result = number_value(static_cast<double>(info.size));
}

static void fs_filedate(Value* result, Value* args, const char* name)
{
    const char* path = arg_string(args, 0, name);
    SysFileInfo info;
    if (!path_info(path, &info))
        raise_cut(PATH_MESSAGE_SIZE, "%s: file not found: %s", name, path);
    std::time_t when = static_cast<std::time_t>(info.modified);
    const std::tm* local = std::localtime(&when);
    // A complete stamp has 17 characters: 8 for the date, a space and 8 for the time, as in
    // "20240131 09:05:00". Any other length is replaced by the empty string, and a time that
    // localtime cannot convert gives the empty string too.
    char text[32] = "";
    if (local && std::strftime(text, sizeof text, "%Y%m%d %H:%M:%S", local) != 17)
        text[0] = '\0';
    make_string_value(result, local ? text : "");
}

static void fs_isfolder(Value* result, Value* args, const char* name)
{
    const char* path = arg_string(args, 0, name);
    SysFileInfo info;
    *result = number_value(path_info(path, &info) && info.is_folder ? 1 : 0);
}

// A folder can be opened for reading on some systems; it never counts as a file here.
static void fs_fileexists(Value* result, Value* args, const char* name)
{
    const char* path = arg_string(args, 0, name);
    SysFileInfo info;
    bool found = false;
    if (path_info(path, &info) && !info.is_folder) {
        // The file is really opened, so one that is present but cannot be read counts as not
        // existing.
        FILE* file = std::fopen(path, "rb");
        found = file != nullptr;
        if (file)
            std::fclose(file);
    }
    *result = number_value(found ? 1 : 0);
}

static void copy_stream(FILE* from, FILE* to, const char* to_path)
{
    // The block is static to keep 8 KB off the stack; its contents mean nothing between calls.
    static char block[COPY_BLOCK];
    for (;;) {
        size_t got = std::fread(block, 1, sizeof block, from);
        if (got == 0)
            return;
        // A short write closes both files here, because the raise leaves fs_copyfile before its
        // own fclose calls. On a normal return the files stay open and the caller closes them.
        if (std::fwrite(block, 1, got, to) != got) {
            std::fclose(from);
            std::fclose(to);
            raise_cut(PATH_MESSAGE_SIZE, "COPYFILE: cannot write %s (disk full?)", to_path);
        }
    }
}

static void fs_copyfile(Value* result, Value* args, const char* name)
{
    const char* from_path = arg_string(args, 0, name);
    const char* to_path = arg_string(args, 1, name);
    SysFileInfo info;
    if (!path_info(from_path, &info) || info.is_folder)
        raise_cut(PATH_MESSAGE_SIZE, "COPYFILE: file not found: %s", from_path);
    // A missing target is the normal case; just an existing folder is refused. info is reused, so
    // the facts about the source are gone after this line.
    if (path_info(to_path, &info) && info.is_folder)
        raise_cut(PATH_MESSAGE_SIZE, "COPYFILE: %s is a folder - give the new file name", to_path);
    FILE* from = std::fopen(from_path, "rb");
    if (!from)
        raise_cut(PATH_MESSAGE_SIZE, "COPYFILE: cannot read %s", from_path);
    // Opening the target for writing would empty the source when both are one file.
    if (sys_same_file(from_path, to_path)) {
        // Copying a file onto itself counts as success and leaves it untouched.
        std::fclose(from);
        *result = number_value(0);
        return;
    }
    FILE* to = std::fopen(to_path, "wb");
    if (!to) {
        std::fclose(from);
        raise_cut(PATH_MESSAGE_SIZE, "COPYFILE: cannot write %s", to_path);
    }
    copy_stream(from, to, to_path);
    std::fclose(from);
    // The last bytes may still be in the stdio buffer, so a full disk can show up at fclose;
    // without this test a cut copy would be reported as success.
    if (std::fclose(to) != 0)
        raise_cut(PATH_MESSAGE_SIZE, "COPYFILE: cannot write %s (disk full?)", to_path);
    *result = number_value(0);
}

// ---- Bytes on open channels

static bool is_whole_at_least_zero(double x)
{
    // NaN fails the first comparison. The upper bound lies just below 2^63 and is tested before
    // the cast, because converting a larger double to int64_t is undefined. For example 2.5
    // becomes 2, differs from the original and is refused, while 3 passes.
    return x >= 0 && x < 9.2e18 && x == static_cast<double>(static_cast<int64_t>(x));
}

// Written data must reach the file before the position or the size is taken.
static void flush_unless_reading(Channel* channel)
{
    // fflush is defined for a stream whose last operation was not a read, so input channels and
    // channels that were just read are left alone.
    if (channel->access != CHANNEL_INPUT && channel->last_op != LASTOP_READ)
        std::fflush(channel->file);
}

static void fs_fileseek(Value* result, Value* args, const char* name)
{
    Channel* channel = channel_for_file_op(arg_number(args, 0, name));
    double position = arg_number(args, 1, name);
    if (!is_whole_at_least_zero(position))
        raise_runtime_error("FILESEEK: the position must be a whole number 0 or more");
    flush_unless_reading(channel);
    // Items left over from an earlier read belong to the old position and must not be handed out
    // after the jump.
    channel_discard_items(channel);
    int64_t target = static_cast<int64_t>(position);
    channel_seek(channel, target, SEEK_SET);
    // The position is read back and compared, so a seek that did not arrive raises an error
    // instead of letting later reads or writes hit the wrong place.
    if (channel_position(channel) != target)
        raise_runtime_error("FILESEEK: cannot go to position %.0f", position);
    // C requires a seek or a flush between reading and writing on an update stream. The seek has
    // just been done, so either may come next.
    channel->last_op = LASTOP_NONE;
    *result = number_value(0);
}

static void fs_filepos(Value* result, Value* args, const char* name)
{
    Channel* channel = channel_for_file_op(arg_number(args, 0, name));
    flush_unless_reading(channel);
    *result = number_value(static_cast<double>(channel_position(channel)));
}

static void fs_setfilesize(Value* result, Value* args, const char* name)
{
    Channel* channel = channel_for_file_op(arg_number(args, 0, name));
    double size = arg_number(args, 1, name);
    if (!is_whole_at_least_zero(size))
        raise_runtime_error("SETFILESIZE: the size must be a whole number 0 or more");
    if (channel->access == CHANNEL_INPUT)
        raise_runtime_error("SETFILESIZE: the file is open FOR INPUT");
    // Buffered writes go out first; otherwise they could reach the file after the size change and
    // make it grow again.
    std::fflush(channel->file);
    channel_discard_items(channel);
    int64_t new_size = static_cast<int64_t>(size);
    int64_t position = channel_position(channel);
    // When the file shrinks below the current position, the position moves to the new end. With
    // position 500, a new size of 200 moves it to 200, while a new size of 800 leaves it at 500.
    if (new_size < position) {
        channel_seek(channel, new_size, SEEK_SET);
        std::fflush(channel->file);
        position = new_size;
    }
    if (sys_truncate_file(channel->file, static_cast<uint64_t>(new_size)) != 0)
        raise_runtime_error(
            "SETFILESIZE: cannot change the size (disk full or the file is read only)");
    // The end-of-file and error flags describe the file before the change, so they are cleared
    // before the position is set again.
    std::clearerr(channel->file);
    channel_seek(channel, position, SEEK_SET);
    channel->last_op = LASTOP_NONE;
    *result = number_value(0);
}

static void fs_filecopyn(Value* result, Value* args, const char* name)
{
    double from_number = arg_number(args, 0, name);
    double to_number = arg_number(args, 1, name);
    double n = arg_number(args, 2, name);
    if (!is_whole_at_least_zero(n))
        raise_runtime_error("FILECOPYN: the number of bytes must be a whole number 0 or more");
    // All three numbers are read and the byte count is checked before either channel is looked up,
    // so a wrong count is reported ahead of a wrong channel.
    Channel* from = channel_for_file_op(from_number);
    Channel* to = channel_for_file_op(to_number);
    // Source and target need separate positions and separate reading and writing states; one
    // channel cannot hold both during the loop.
    if (from == to)
        raise_runtime_error("FILECOPYN: the two channels must be different");
    if (from->access == CHANNEL_OUTPUT)
        raise_channel_output_only(from);
    if (to->access == CHANNEL_INPUT)
        raise_channel_input_only(to);
    channel_discard_items(from);
    channel_switch_to_reading(from);
    channel_switch_to_writing(to);
    static char block[CHANNEL_COPY_BLOCK];
    int64_t remaining = static_cast<int64_t>(n), copied = 0;
    // Copies until n bytes are moved or the source ends. For n = 100000 the first pass asks for
    // 65536 bytes and the second for 34464. A source of 70000 bytes gives 4464 on the second pass,
    // which ends the loop, and the result is 70000. A count of 0 skips the loop and returns 0.
    while (remaining > 0) {
        size_t want = remaining < static_cast<int64_t>(sizeof block)
                          ? static_cast<size_t>(remaining) : sizeof block;
        size_t got = std::fread(block, 1, want, from->file);
        if (got == 0)
            break;
        if (std::fwrite(block, 1, got, to->file) != got)
            raise_runtime_error("FILECOPYN: cannot write to channel #%d (disk full?)",
                                channel_number(to));
        copied += static_cast<int64_t>(got);
        remaining -= static_cast<int64_t>(got);
        if (got < want)
            break;
    }
    *result = number_value(static_cast<double>(copied));
}

// ---- Environment and the other platforms' built-ins

static void fs_getenv(Value* result, Value* args, const char* name)
{
    // A variable that is not set gives the empty string, the same as one that is set but empty.
    const char* value = std::getenv(arg_string(args, 0, name));
    make_string_value(result, value ? value : "");
}

static void fs_unixtime(Value* result, Value*, const char*)
{
    *result = number_value(unix_time_now());
}

static void fs_tooltype(Value* result, Value* args, const char* name)
{
    // The argument is read although its text is not used; the result is the empty string for every
    // name.
    arg_string(args, 0, name);
    make_string_value(result, "");
}

static void fs_rexxsend(Value*, Value* args, const char* name)
{
    // Both arguments are read first, so an error raised for one of them comes before the message
    // about the platform.
    arg_string(args, 0, name);
    arg_string(args, 1, name);
    raise_runtime_error("REXXSEND$: ARexx is only on AROS");
}

// ---- Digests

// The optional form argument: 0 for hex (also when absent or ""), 1 for Base64.
static int digest_form_is_base64(Value* args, int count, int index, const char* name)
{
    // The form is the last argument, so a count that does not reach its index means it was left
    // out. index is 1 for SHA256$ and 2 for HMAC$. Just the all-lowercase and all-uppercase
    // spellings are accepted: "Hex" raises the error.
    if (count <= index)
        return 0;
    const char* form = arg_string(args, index, name);
    if (!*form || std::strcmp(form, "hex") == 0 || std::strcmp(form, "HEX") == 0)
        return 0;
    if (std::strcmp(form, "base64") == 0 || std::strcmp(form, "BASE64") == 0)
        return 1;
    raise_runtime_error("%s: the form is \"hex\" or \"base64\", not \"%s\"", name, form);
}

static const unsigned char* text_bytes(const char* text)
{
    return reinterpret_cast<const unsigned char*>(text);
}

static void fs_digest(Value* result, int id, Value* args, int count, const char* name)
{
    // SHA-256 and HMAC-SHA-256 both give 32 bytes, so one buffer and one conversion to text serve
    // both branches.
    unsigned char digest[32];
    int base64;
    if (id == ID_SHA256) {
        const char* text = arg_string(args, 0, name);
        base64 = digest_form_is_base64(args, count, 1, name);
        // The length comes from strlen, so the digest covers the bytes of the text without its
        // terminating zero.
        crypto_sha256(text_bytes(text), std::strlen(text), digest);
    } else {
        const char* key = arg_string(args, 0, name);
        const char* message = arg_string(args, 1, name);
        base64 = digest_form_is_base64(args, count, 2, name);
        crypto_hmac_sha256(text_bytes(key), std::strlen(key), text_bytes(message),
                           std::strlen(message), digest);
    }
    char* text = crypto_digest_text(digest, sizeof digest, base64);
    if (!text)
        fatal_out_of_memory();
    // The heap text from crypto_digest_text passes to the result and is not freed here.
    set_owned_text(result, text);
}

static void fs_freefile(Value* result, Value*, const char*)
{
    // Channel numbers start at 1, which leaves 0 to mean that none is free. The number is not
    // reserved: a second call before an OPEN may return the same one.
    int number = channel_first_free();
    if (number == 0)
        raise_runtime_error("FREEFILE: all channels #1-#%d are open", CHANNEL_LAST);
    *result = number_value(number);
}

// A row's function gets no argument count, so it suits built-ins that read a fixed set of
// arguments. Those with an optional argument need a path of their own, as the digests have.
struct FsRow {
    int id;
    void (*run)(Value* result, Value* args, const char* name);
};

static const FsRow FS_ROWS[] = {
    {81, fs_fileexists},
    {94, fs_fileseek},
    {95, fs_filepos},
    {98, fs_mkdir},
    {99, fs_rmdir},
    {100, fs_chdir},
    {101, fs_curdir},
    {102, fs_filesize},
    {103, fs_filedate},
    {104, fs_isfolder},
    {105, fs_copyfile},
    {106, fs_freefile},
    {108, fs_getenv},
    {109, fs_tooltype},
    {110, fs_rexxsend},
    {ID_UNIXTIME, fs_unixtime},
    {120, fs_setfilesize},
    {121, fs_filecopyn},
};

void fs_builtin(Value* result, int id, Value* args, int count, const char* name)
{
    // The digests are handled before the table because their optional form argument makes them
    // need count, which the functions in FS_ROWS do not receive.
    if (id == ID_SHA256 || id == ID_HMAC)
        return fs_digest(result, id, args, count, name);
    for (const FsRow& row : FS_ROWS)
        if (row.id == id)
            return row.run(result, args, name);
    raise_runtime_error("Internal error: unknown built-in function %d", id);
}

// ---- FILES

static int lower_byte(unsigned char c)
{
    // Changes A to Z and nothing else, independent of the locale. Bytes of UTF-8 sequences outside
    // ASCII are compared as they are.
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

static bool name_is_folder(const char* name)
{
    // Relies on list_folder, which appends "/" to folder names; the length test keeps the empty
    // name from being read before its start.
    size_t length = std::strlen(name);
    return length > 0 && name[length - 1] == '/';
}

// Negative, 0 or positive: folders first, then bytes compared without case.
static int files_name_compare(const char* a, const char* b)
{
    bool folder_a = name_is_folder(a), folder_b = name_is_folder(b);
    if (folder_a != folder_b)
        return folder_a ? -1 : 1;
    for (;; a++, b++) {
        // The casts to unsigned char keep bytes above 127 positive, so they sort after ASCII. The
        // loop stops at the first difference or when both names end. "a.bas" against "B.bas"
        // compares 97 with 98 and gives -1, so the first name comes first.
        int ca = lower_byte((unsigned char)*a), cb = lower_byte((unsigned char)*b);
        if (ca != cb || !ca)
            return ca - cb;
    }
}

static bool pattern_match_from(const char* pattern, const char* name);

// pattern points just after "(": tries each alternative followed by what comes after ")".
static bool match_alternatives(const char* pattern, const char* name)
{
    // The opening parenthesis has already been consumed, so depth starts at 1 and the loop stops
    // at the parenthesis that brings it back to 0. A pattern without one matches nothing.
    int depth = 1;
    const char* close = pattern;
    for (; *close; close++) {
        if (*close == '(')
            depth++;
        else if (*close == ')' && --depth == 0)
            break;
    }
    if (!*close)
        return false;
    std::string inner(pattern, close);
    const char* rest = close + 1;
    size_t start = 0;
    for (;;) {
        size_t bar = inner.find('|', start);
        size_t end = bar == std::string::npos ? inner.size() : bar;
        // The rest of the pattern is attached to each alternative, so a choice counts only if the
        // whole name fits. For "(bas|txt).old" the patterns tried are "bas.old" and then
        // "txt.old".
        std::string joined = inner.substr(start, end - start) + rest;
        if (joined.size() < PATTERN_JOIN_MAX && pattern_match_from(joined.c_str(), name))
            return true;
        // No further bar means that the last alternative has been tried. An empty alternative is
        // allowed: "a(|b)" matches both "a" and "ab".
        if (bar == std::string::npos)
            return false;
        start = bar + 1;
    }
}

static bool pattern_match_from(const char* pattern, const char* name)
{
    // The match covers the whole name: an exhausted pattern succeeds only if the name is exhausted
    // too.
    if (!*pattern)
        return !*name;
    // "*" and "#?" both stand for any run of characters, including none; "#" without a following
    // "?" is an ordinary character. The rest of the pattern is tried at each position up to the
    // terminating zero. For "*.bas" and "a.BAS" it fails at "a" and matches at ".BAS".
    if (*pattern == '*' || (pattern[0] == '#' && pattern[1] == '?')) {
        const char* rest = pattern + (*pattern == '*' ? 1 : 2);
        for (const char* at = name;; at++) {
            if (pattern_match_from(rest, at))
                return true;
            if (!*at)
                return false;
        }
    }
    // Takes exactly one byte, so a character of several UTF-8 bytes needs as many question marks.
    if (*pattern == '?')
        return *name && pattern_match_from(pattern + 1, name + 1);
    if (*pattern == '(')
        return match_alternatives(pattern + 1, name);
    return *name && lower_byte((unsigned char)*pattern) == lower_byte((unsigned char)*name) &&
           pattern_match_from(pattern + 1, name + 1);
}

static int files_pattern_match(const char* pattern, const char* name)
{
    return pattern_match_from(pattern, name) ? 1 : 0;
}

// The argument's text when it is a string; false (and nothing kept) otherwise.
static bool string_of_node(Node* arg, std::string* out)
{
    // The text is copied out so that the Value can be released before the caller raises an error.
    // An argument of another kind leaves out unchanged.
    Value v;
    eval_expr(&v, arg);
    bool is_string = v.kind == VAL_STRING;
    if (is_string)
        out->assign(value_text(&v));
    value_release(&v);
    return is_string;
}

static std::vector<char*> list_folder(const std::string& folder, const std::string& pattern)
{
    DirListing* listing = sys_dir_open(folder.c_str());
    if (!listing)
        raise_cut(FILES_MESSAGE_SIZE, "FILES: cannot read the folder %s",
                  folder.empty() ? "(current)" : folder.c_str());
    std::vector<char*> names;
    int is_folder = 0;
    while (const char* entry = sys_dir_next(listing, &is_folder)) {
        // The entries for the folder itself and its parent are left out of the list and of the
        // count.
        if (!std::strcmp(entry, ".") || !std::strcmp(entry, ".."))
            continue;
        // Folders are listed whatever the pattern says; it filters files alone. The names are heap
        // copies whose ownership passes to the caller with the vector.
        if (is_folder)
            names.push_back(mem_strdup((std::string(entry) + "/").c_str()));
        else if (pattern.empty() || files_pattern_match(pattern.c_str(), entry))
            names.push_back(mem_strdup(entry));
    }
    sys_dir_close(listing);
    return names;
}

static void files_builtin(Value* result, Node* first, const char* name)
{
    require_argument_count(first, 2, 3, name);
    std::string folder, pattern;
    // The string arguments are evaluated before the folder is read, so an error in them leaves no
    // heap names behind. The target stays a node, since the array itself is to be filled, not its
    // value read.
    if (!string_of_node(first, &folder))
        raise_runtime_error("FILES: the folder must be a string (\"\" = current)");
    Node* target = first->next;
    if (target->next && !string_of_node(target->next, &pattern))
        raise_runtime_error("FILES: the pattern must be a string, e.g. \"*.bas\"");
    std::vector<char*> names = list_folder(folder, pattern);
    // Names that are equal apart from case keep the order in which the system listed them, because
    // the sort is stable.
    std::stable_sort(names.begin(), names.end(), [](const char* a, const char* b) {
        return files_name_compare(a, b) < 0;
    });
    // The count is taken before the placeholder is added. An empty folder therefore gives an array
    // with one empty string but a result of 0, so programs must go by the result and not by the
    // array size.
    int count = static_cast<int>(names.size());
    if (names.empty())
        names.push_back(mem_strdup(""));
    try {
        array_set_strings(target, names.data(), static_cast<int>(names.size()), name);
    } catch (...) {
        names.clear();  // array_set_strings freed them
        throw;
    }
    *result = number_value(count);
}

// ---- CSVREAD, CSVLINE$

static char csv_separator_of(Node* arg, const char* name)
{
    // A missing argument means a comma. The length is counted in bytes, so "" and a character of
    // several UTF-8 bytes are refused, while ";" or a tab is accepted. Quotes and line breaks have
    // their own meaning in CSV and would make records ambiguous.
    if (!arg)
        return ',';
    std::string text;
    if (!string_of_node(arg, &text) || text.size() != 1 || text[0] == '"' || text[0] == '\r' ||
        text[0] == '\n')
        raise_runtime_error("%s: the separator must be one character (not a quote or a line break)",
                            name);
    return text[0];
}

// One record from a sequential channel; at the end of the file the array stays as it was.
static void csvread_channel(Value* result, Node* target, char separator, double number,
                            const char* name)
{
    Channel* channel = channel_for_file_op(number);
    if (channel->access == CHANNEL_OUTPUT)
        raise_channel_output_only(channel);
    if (channel->organization != ORG_SEQUENTIAL)
        raise_channel_wrong_organization(channel, ORG_SEQUENTIAL, "CSVREAD");
    // Leftover items and the reading mode are settled before the parser reads straight from the
    // FILE, which bypasses the channel's own item handling.
    channel_discard_items(channel);
    channel_switch_to_reading(channel);
    int32_t count = 0;
    // NULL means that no record was left: the result is 0 and the array is not replaced.
    char** fields = csv_read_record_file(channel->file, separator, &count);
    if (fields)
        array_replace_with_strings(string_array_of_arg(target, name), fields, count);
    // Frees the table of pointers; the strings in it were handed to the array. When fields is NULL
    // this does nothing.
    std::free(fields);
    *result = number_value(count);
}

static void csvread_builtin(Value* result, Node* first, const char* name)
{
    require_argument_count(first, 2, 3, name);
    Node* target = first->next;
    // Checks the target before anything is read, so a bad array argument does not cost a record
    // from the channel. The returned array is not kept: it is looked up again after the other
    // arguments have been evaluated.
    string_array_of_arg(target, name);
    char separator = csv_separator_of(target->next, name);
    Value source;
    eval_expr(&source, first);
    // The kind of the first argument chooses the source: a number is a channel to read one record
    // from, a string is the record itself. A number owns no memory, so this path needs no release.
    if (source.kind == VAL_NUMBER)
        return csvread_channel(result, target, separator, source.number, name);
    if (source.kind != VAL_STRING) {
        value_release(&source);
        raise_argument_not_string(0, name);
    }
    StrList fields;
    try {
        csv_parse_record(value_text(&source), nullptr, separator, &fields);
    } catch (...) {
        value_release(&source);
        // Until the array takes them over, the parsed fields belong to this function, so a failure
        // halfway through has to free those collected so far.
        for (char* item : fields.items)
            std::free(item);
        throw;
    }
    value_release(&source);
    int count = static_cast<int>(fields.items.size());
    array_replace_with_strings(string_array_of_arg(target, name), fields.items.data(), count);
    *result = number_value(count);
}

static void csvline_builtin(Value* result, Node* first, const char* name)
{
    require_argument_count(first, 1, 2, name);
    // The array is checked before the separator is evaluated and looked up again afterwards, so no
    // pointer to it is held across that evaluation.
    if (!array_of_arg_node(first))
        raise_runtime_error("%s needs an array name, e.g. %s(parts$)", name, name);
    char separator = csv_separator_of(first->next, name);
    ArrayData* array = array_of_arg_node(first);
    if (!array)
        raise_runtime_error("%s needs an array name, e.g. %s(parts$)", name, name);
    if (array->ndims != 1)
        raise_runtime_error("%s needs a one-dimensional array", name);
    // Every element is checked before the line is begun, so the error cannot leave a half-built
    // buffer behind. An array with an element type is refused without looking at its elements.
    bool plain = !array->element_type;
    for (int32_t i = 0; plain && i < array->total; i++)
        plain = !value_is_compound(&array->items[i]);
    if (!plain)
        raise_runtime_error("%s needs an array of strings or numbers", name);
    StrBuf line{};
    // The separator goes before every element except the first, so n elements give n - 1
    // separators and an empty last element still shows. With "," the elements "a", "" and 3 become
    // a,,3.
    for (int32_t i = 0; i < array->total; i++) {
        if (i > 0)
            strbuf_append_char(&line, separator);
        const Value* element = &array->items[i];
        char number[NUMBER_TEXT_SIZE];
        const char* text = value_text(element);
        if (element->kind == VAL_NUMBER) {
            number_to_text(element->number, number);
            text = number;
        }
        strbuf_append_csv_field(&line, text, separator);
    }
    // The buffer of line passes to the result, so it is not freed here. For an array without
    // elements nothing was appended, and the result is the empty string.
    set_owned_text(result, line.text);
}

// ---- FILEREADN, FILEWRITEN

static double number_of_node(Node* arg, const char* label, const char* name)
{
    Value v;
    eval_expr(&v, arg);
    if (v.kind != VAL_NUMBER) {
        // The release is needed just on this path, since the value may be a string or a structure;
        // a number owns nothing.
        value_release(&v);
        raise_runtime_error("%s: %s must be a number", name, label);
    }
    return v.number;
}

// The channel and the byte count of FILEREADN and FILEWRITEN, checked in that order.
static Channel* byte_channel_arguments(Node* first, int32_t* count, const char* name)
{
    require_argument_count(first, 3, 3, name);
    double number = number_of_node(first, "the channel", name);
    double n = number_of_node(first->next->next, "the number of bytes", name);
    // The count is rounded before it is compared, so the range applies to the value that is used.
    // The channel is looked up last, after both numbers have proved usable. The array, the middle
    // argument, is left to the caller.
    int32_t rounded = round_to_int(n);
    if (rounded < 0 || rounded > READN_MAX)
        raise_runtime_error("%s: the number of bytes must be 0-16777216", name);
    *count = rounded;
    return channel_for_file_op(number);
}

static void filereadn_builtin(Value* result, Node* first, const char* name)
{
    int32_t count = 0;
    Channel* channel = byte_channel_arguments(first, &count, name);
    if (channel->access == CHANNEL_OUTPUT)
        raise_channel_output_only(channel);
    channel_discard_items(channel);
    channel_switch_to_reading(channel);
    // The extra byte keeps the buffer non-empty for a count of 0. The vector frees itself if
    // bytes_to_array raises an error.
    std::vector<char> bytes(static_cast<size_t>(count) + 1);
    // Near the end of the file fewer bytes may arrive than were asked for. The array receives got
    // bytes and the result tells how many: a request for 100 with 30 left gives 30.
    size_t got = std::fread(bytes.data(), 1, static_cast<size_t>(count), channel->file);
    bytes_to_array(first->next, bytes.data(), static_cast<int>(got), name);
    *result = number_value(static_cast<double>(got));
}

static void filewriten_builtin(Value* result, Node* first, const char* name)
{
    int32_t count = 0;
    Channel* channel = byte_channel_arguments(first, &count, name);
    if (channel->access == CHANNEL_INPUT)
        raise_channel_input_only(channel);
    // The bytes are collected before the channel is switched to writing, so an error in the array
    // argument leaves the channel's state as it was.
    char* bytes = array_to_bytes(first->next, count, name);
    channel_switch_to_writing(channel);
    size_t written = std::fwrite(bytes, 1, static_cast<size_t>(count), channel->file);
    // Freed before the result is tested, so the raise below does not leak the buffer.
    std::free(bytes);
    if (written != static_cast<size_t>(count))
        raise_runtime_error("FILEWRITEN: cannot write to channel #%d (disk full?)",
                            channel_number(channel));
    *result = number_value(count);
}

// ---- STRBYTES, BYTES$

static void strbytes_builtin(Value* result, Node* first, const char* name)
{
    require_argument_count(first, 2, 2, name);
    std::string text;
    if (!string_of_node(first, &text))
        raise_runtime_error("STRBYTES: the first argument must be a string");
    // Checked while the length is still a size_t, before it is narrowed to int.
    if (text.size() > static_cast<size_t>(MAX_ARRAY_ELEMENTS))
        raise_runtime_error("%s: the text is too long for an array", name);
    int count = static_cast<int>(text.size());
    bytes_to_array(first->next, text.data(), count, name);
    *result = number_value(count);
}

static void bytes_builtin(Value* result, Node* first, const char* name)
{
    require_argument_count(first, 2, 2, name);
    Value n;
    eval_expr(&n, first->next);
    if (n.kind != VAL_NUMBER) {
        value_release(&n);
        raise_runtime_error("%s: %s must be a number", name, "the number of bytes");
    }
    int count = round_to_int(n.number);
    char* bytes = array_to_bytes(first, count, name);
    // Strings here end at their first zero byte, so such a byte would silently cut the text. The
    // message counts from 1: a zero at index 0 is reported as byte 1.
    for (int i = 0; i < count; i++) {
        if (bytes[i] == '\0') {
            std::free(bytes);
            raise_runtime_error(
                "BYTES$: byte %ld is 0 - a string cannot hold it (keep binary data in the array)",
                static_cast<long>(i) + 1);
        }
    }
    // The buffer itself becomes the result's text, without a copy, so it is freed above on the
    // error path and not here.
    set_owned_text(result, bytes);
}

void fs_node_builtin(Value* result, int id, Node* first_argument, const char* name)
{
    // Each case returns, so the error after the switch is reached just for an id without a case. A
    // new node built-in needs its constant and a case here.
    switch (id) {
    case ID_CSVREAD:
        return csvread_builtin(result, first_argument, name);
    case ID_CSVLINE:
        return csvline_builtin(result, first_argument, name);
    case ID_FILES:
        return files_builtin(result, first_argument, name);
    case ID_STRBYTES:
        return strbytes_builtin(result, first_argument, name);
    case ID_BYTES:
        return bytes_builtin(result, first_argument, name);
    case ID_FILEREADN:
        return filereadn_builtin(result, first_argument, name);
    case ID_FILEWRITEN:
        return filewriten_builtin(result, first_argument, name);
    }
    raise_runtime_error("Internal error: unknown built-in function %d", id);
}
