// Pack format reader and the -pack writer. The reader trusts nothing in the trailer: a
// length or count that does not fit the file makes it "not packed", so a damaged or
// hostile file can never make it read outside the image.
#include "core/pack.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "core/errors.h"
#include "core/lexer.h"
#include "core/module.h"
#include "core/run.h"
#include "platform/sys.h"

// Turns a program and the modules it uses into one executable: the interpreter's image, then a
// payload of length-prefixed names and texts, then a 16-byte trailer. Writing starts in pack_main,
// which reads its own file, gathers the sources depth first, builds the payload and appends it
// last. Reading goes the other way, from the trailer back to the payload, and leaves its result in
// g_pack_table and g_pack_count. The two globals change together and only after a whole table has
// been parsed, and the table owns its strings, so the file bytes may be freed afterwards.
PackEntry* g_pack_table = nullptr;
int32_t g_pack_count = 0;

// Payload size (4 bytes), entry count (4 bytes) and magic (8 bytes), in that order at the very end
// of the file.
static const size_t TRAILER_SIZE = 16;
static const char MAGIC_PLAIN[] = "QORPACK1";
static const char MAGIC_SCRAMBLED[] = "QORPACK2";

// The kind of trailer the last 8 bytes of a file announce: 1 plain, 2 scrambled, 0 none.
static int trailer_magic(const unsigned char* last8)
{
    if (memcmp(last8, MAGIC_PLAIN, 8) == 0)
        return 1;
    return memcmp(last8, MAGIC_SCRAMBLED, 8) == 0 ? 2 : 0;
}
// Writer and reader share these three values; changing one makes the scrambled payloads of
// existing packed files decode to different bytes.
static const uint32_t SCRAMBLE_SEED = 0x51C0DE5Au;
static const uint32_t SCRAMBLE_M = 1664525u;
static const uint32_t SCRAMBLE_K = 1013904223u;
static const size_t NAME_MAX = 511;
static const int EXIT_PACK_FAILED = 20;

// XORs each byte with a stream that depends only on its position, so a second call over the same
// range restores the bytes. The range must therefore start at the first payload byte both when
// writing and when reading. The state wraps modulo 2^32, which unsigned arithmetic guarantees.
void pack_scramble(unsigned char* bytes, size_t length)
{
    uint32_t state = SCRAMBLE_SEED;
    for (size_t i = 0; i < length; i++) {
        state = state * SCRAMBLE_M + SCRAMBLE_K;
        bytes[i] ^= (unsigned char)((state >> 16) & 0xFF);
    }
}

// Lowest byte first whatever the host's byte order: 10 02 00 00 (hex) gives 0x210, which is 528.
static uint32_t read_u32_le(const unsigned char* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Returns a malloc block the caller frees, or nullptr with *length left untouched. The one spare
// byte keeps the request above zero, so an empty file yields a real block and length 0 instead of
// looking like a failure.
static unsigned char* read_whole_file(const char* path, size_t* length)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return nullptr;
    long size = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
    unsigned char* bytes = size >= 0 && fseek(file, 0, SEEK_SET) == 0
                               ? (unsigned char*)malloc((size_t)size + 1)
                               : nullptr;
    if (bytes && fread(bytes, 1, (size_t)size, file) != (size_t)size) {
        free(bytes);
        bytes = nullptr;
    }
    fclose(file);
    if (bytes)
        *length = (size_t)size;
    return bytes;
}

// Whether the file ends in a pack trailer; the whole file is read only when it does.
static bool ends_in_trailer(const char* path)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return false;
    unsigned char magic[8];
    bool found =
        fseek(file, -8, SEEK_END) == 0 && fread(magic, 1, 8, file) == 8 && trailer_magic(magic) != 0;
    fclose(file);
    return found;
}

// The payload stores no terminator, so one is added here; a zero byte inside the field would end
// the text early for code that uses it as a C string.
static char* heap_text(const unsigned char* bytes, size_t length)
{
    char* text = (char*)mem_alloc(length + 1);
    memcpy(text, bytes, length);
    text[length] = '\0';
    return text;
}

// One length-prefixed field at *pos, or false when it runs past the payload's end.
static bool read_field(const unsigned char* payload, size_t size, size_t* pos, char** out)
{
    // Relies on *pos never exceeding size. Comparing against the remainder, rather than adding the
    // length to *pos, keeps a huge length from wrapping round and passing the test.
    if (size - *pos < 4)
        return false;
    uint32_t length = read_u32_le(payload + *pos);
    *pos += 4;
    if (length > size - *pos)
        return false;
    *out = heap_text(payload + *pos, length);
    *pos += length;
    return true;
}

// Entries may be half filled: free accepts the null pointers left by the zeroing in
// table_from_payload.
static void free_table(PackEntry* table, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++) {
        free(table[i].name);
        free(table[i].text);
    }
    free(table);
}

// The table of the payload, or nullptr when an entry runs past it.
static PackEntry* table_from_payload(const unsigned char* payload, size_t size, uint32_t count)
{
    PackEntry* table = (PackEntry*)mem_alloc(sizeof(PackEntry) * ((size_t)count + 1));
    // The zeroing is what lets a failed parse be cleaned up, since fields not yet read are null.
    memset(table, 0, sizeof(PackEntry) * ((size_t)count + 1));
    size_t pos = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (!read_field(payload, size, &pos, &table[i].name) ||
            !read_field(payload, size, &pos, &table[i].text)) {
            // Entry i may already own its name when its text fails to parse, hence i + 1 and not
            // i.
            free_table(table, i + 1);
            return nullptr;
        }
    }
    return table;
}

// Sets *image_length to the whole length first, so each early return means "not packed" and leaves
// the current table alone. With a valid trailer it becomes the length without payload and trailer:
// for 1000 bytes and a payload of 100 it is 1000 - 16 - 100 = 884, and a count above 100 / 8 = 12
// is refused.
void pack_read_trailer(unsigned char* bytes, size_t length, size_t* image_length)
{
    *image_length = length;
    if (length <= TRAILER_SIZE)
        return;
    const unsigned char* magic = bytes + length - 8;
    int kind = trailer_magic(magic);
    if (kind == 0)
        return;
    bool plain = kind == 1;
    int32_t payload_size = (int32_t)read_u32_le(bytes + length - 16);
    uint32_t count = read_u32_le(bytes + length - 12);
    // Each entry needs at least its two lengths, which bounds the count by the payload.
    if (payload_size < 0 || (size_t)payload_size > length - TRAILER_SIZE || count == 0 ||
        count > (uint32_t)payload_size / 8)
        return;
    size_t image = length - TRAILER_SIZE - (size_t)payload_size;
    unsigned char* payload = bytes + image;
    if (!plain)
        pack_scramble(payload, (size_t)payload_size);
    PackEntry* table = table_from_payload(payload, (size_t)payload_size, count);
    // Scrambles the payload again so that the caller's buffer ends up as it was read, whether or
    // not the parse succeeded.
    if (!plain)
        pack_scramble(payload, (size_t)payload_size);
    if (!table)
        return;
    // The old table is released only now that its replacement is complete; a bad trailer never
    // costs the table already in place.
    if (g_pack_table)
        free_table(g_pack_table, (uint32_t)g_pack_count);
    g_pack_table = table;
    g_pack_count = (int32_t)count;
    *image_length = image;
}

// Called for its effect on g_pack_table; the bytes themselves are dropped at once. Checking the
// last 8 bytes first spares an unpacked file from being read in full.
void pack_detect(const char* path)
{
    size_t file_length = 0, image_length = 0;
    if (ends_in_trailer(path))
        free(pack_read_payload(path, &file_length, &image_length));
}

// The caller owns the returned bytes, which still include payload and trailer; image_length tells
// where the image stops. On nullptr neither length is written.
unsigned char* pack_read_payload(const char* path, size_t* file_length, size_t* image_length)
{
    size_t length = 0;
    unsigned char* bytes = read_whole_file(path, &length);
    if (!bytes)
        return nullptr;
    *file_length = length;
    pack_read_trailer(bytes, length, image_length);
    return bytes;
}

// ---- Collecting the files

int pack_list_add(std::vector<PackEntry>& list, const char* name, char* text)
{
    for (const PackEntry& entry : list) {
        if (strcmp(entry.name, name) == 0) {
            free(text);
            return 0;
        }
    }
    list.push_back(PackEntry{mem_strdup(name), text});
    return 1;
}

static const char* skip_blanks(const char* p)
{
    while (*p == ' ' || *p == '\t')
        p++;
    return p;
}

// Past "USE" and its blank or tab at the start of a line, or nullptr.
static const char* after_use_word(const char* line)
{
    // Or-ing with 0x20 folds upper to lower case. The tests run left to right and stop at the
    // first mismatch, so a line shorter than the word is not read past its terminator.
    const char* p = skip_blanks(line);
    if ((p[0] | 0x20) != 'u' || (p[1] | 0x20) != 's' || (p[2] | 0x20) != 'e')
        return nullptr;
    if (p[3] != ' ' && p[3] != '\t')
        return nullptr;
    return p + 4;
}

// The quoted name of a USE "file" line, or an empty string.
static std::string used_file_name(const char* line)
{
    const char* p = after_use_word(line);
    if (!p)
        return std::string();
    p = skip_blanks(p);
    if (*p != '"')
        return std::string();
    p++;
    std::string name;
    // An unclosed quote ends at the line end or at the length limit. USE followed by a bare word
    // never gets here, so class names are not looked up as files.
    while (*p && *p != '"' && *p != '\n' && name.size() < NAME_MAX)
        name += *p++;
    return name;
}

// Returns 0 only when a file is missing here or further down. A name already in the list counts as
// success without descending, so two modules that USE each other end the recursion.
static int collect_one(std::vector<PackEntry>& list, const std::string& name)
{
    char* found = nullptr;
    char* text = find_module_file(name.c_str(), &found);
    if (!text) {
        stream_printf(stderr, "quorlin -pack: module file not found: %s\n", name.c_str());
        return 0;
    }
    stdout_printf("  module %s (%s)\n", name.c_str(), found);
    free(found);
    if (!pack_list_add(list, name.c_str(), text))
        return 1;
    // The list now owns text, but the pointer stays valid because only the entry holding it can
    // move, not the characters.
    return pack_collect_modules(list, text);
}

// Each module is followed into its own USE lines before the next line is looked at: if the program
// uses A and B, and A uses C, the list grows as program, A, C, B. The first missing file stops the
// whole collection with 0.
int pack_collect_modules(std::vector<PackEntry>& list, const char* text)
{
    // The module's text is copied first: a new entry may move the list it lives in.
    std::string own(text);
    for (const char* line = own.c_str(); *line;) {
        std::string name = used_file_name(line);
        if (!name.empty() && !collect_one(list, name))
            return 0;
        const char* end = strchr(line, '\n');
        if (!end)
            break;
        line = end + 1;
    }
    return 1;
}

// ---- Comment stripping

static bool is_rem_line(const char* line)
{
    // The character after the word must be a blank, a line end or the end of the text, so a name
    // such as REMOVE is not mistaken for a comment.
    const char* p = skip_blanks(line);
    if ((p[0] | 0x20) != 'r' || (p[1] | 0x20) != 'e' || (p[2] | 0x20) != 'm')
        return false;
    char after = p[3];
    return after == ' ' || after == '\t' || after == '\r' || after == '\n' || after == '\0';
}

// Length of the line kept before its first comment mark outside double quotes.
static size_t code_length(const char* line, size_t length)
{
    // For PRINT "Hi!" ! greet the mark at index 9 lies inside the quotes and is passed over; the
    // one at index 12 ends the code, so 12 characters stay, the trailing blank included. The state
    // starts afresh on each line.
    bool in_string = false;
    for (size_t i = 0; i < length; i++) {
        if (line[i] == '"')
            in_string = !in_string;
        else if (!in_string && (line[i] == '!' || line[i] == '\''))
            return i;
    }
    return length;
}

// Works in place: the output never overtakes the line being read, and memmove copes with the
// overlap. Line breaks are kept even where the line becomes empty, so line numbers match the
// source.
void pack_strip_comments(char* text)
{
    char* out = text;
    const char* line = text;
    for (;;) {
        const char* end = strchr(line, '\n');
        size_t length = end ? (size_t)(end - line) : strlen(line);
        size_t keep = is_rem_line(line) ? 0 : code_length(line, length);
        memmove(out, line, keep);
        out += keep;
        if (!end)
            break;
        *out++ = '\n';
        line = end + 1;
    }
    *out = '\0';
}

// ---- The window check

static bool is_window_class(const Token& token)
{
    return token.kind == TOK_WORD &&
           (strcmp(token.text, "GUI") == 0 || strcmp(token.text, "GAME") == 0);
}

// USE at a line start followed by a list of class words, as the module loader reads it.
static bool tokens_name_window_class(const std::vector<Token>& tokens)
{
    for (size_t i = 0; i < tokens.size(); i++) {
        bool line_start = i == 0 || tokens[i - 1].kind == TOK_EOL;
        if (!line_start || tokens[i].kind != TOK_WORD || strcmp(tokens[i].text, "USE") != 0)
            continue;
        // Steps over word and comma pairs: in USE MATH, GUI the index goes from MATH at 1 to GUI
        // at 3, and the comma at 2 is what allows the step. Anything other than a comma ends the
        // list.
        for (size_t j = i + 1; j < tokens.size() && tokens[j].kind == TOK_WORD; j += 2) {
            if (is_window_class(tokens[j]))
                return true;
            if (j + 1 >= tokens.size() || tokens[j + 1].kind != TOK_SYMBOL ||
                strcmp(tokens[j + 1].text, ",") != 0)
                break;
        }
    }
    return false;
}

bool pack_names_window_class(const char* text)
{
    std::vector<Token> saved;
    // tokenize fills the global token list, so the caller's tokens are set aside and swapped back
    // after success and after a refused text alike.
    saved.swap(g_tokens);
    bool names = false;
    try {
        tokenize(text);
        names = tokens_name_window_class(g_tokens);
    } catch (const ErrorUnwind&) {
        // A text the tokenizer refuses names no class; running it reports the fault.
        names = false;
    }
    g_tokens.swap(saved);
    return names;
}

// ---- The writer

void write_u32_le(FILE* stream, uint32_t value)
{
    // Byte order mirrors read_u32_le. The fwrite result is not looked at here; append_payload
    // finds a failure through ferror.
    unsigned char bytes[4] = {(unsigned char)(value & 0xFF), (unsigned char)((value >> 8) & 0xFF),
                              (unsigned char)((value >> 16) & 0xFF), (unsigned char)(value >> 24)};
    fwrite(bytes, 1, 4, stream);
}

struct PackRequest {
    std::string program;
    std::string output;  // empty without -o
    bool source = false;
    bool console = false;
};

// Needs argc of at least 3, since argv[2] is read unconditionally. Unknown options are ignored, as
// is a final -o with nothing after it; a repeated -o keeps the last name.
static PackRequest read_pack_arguments(int argc, char** argv)
{
    PackRequest request;
    request.program = argv[2];
    // With one kind of separator left, entry_name_of has only '/' to search for.
    for (char& c : request.program)
        if (c == '\\')
            c = '/';
    for (int i = 3; i < argc; i++) {
        if (strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            request.output = argv[++i];
        else if (strcmp(argv[i], "-src") == 0)
            request.source = true;
        else if (strcmp(argv[i], "-console") == 0)
            request.console = true;
    }
    return request;
}

static std::string entry_name_of(const std::string& path)
{
    size_t cut = path.rfind('/');
    // Without a slash a drive prefix may remain: C:game.q becomes game.q.
    if (cut == std::string::npos)
        cut = path.rfind(':');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

static std::string output_name_of(const PackRequest& request, const std::string& entry_name)
{
    if (request.output.empty()) {
        // Only the last extension is replaced, so a.b.q gives a.b.exe; without a dot, npos makes
        // substr take the whole name. As entry_name has no directory, the default output lands in
        // the current one.
        size_t dot = entry_name.rfind('.');
        return entry_name.substr(0, dot) + ".exe";
    }
    std::string name = request.output;
    size_t cut = name.find_last_of("/\\");
    size_t last_part = cut == std::string::npos ? 0 : cut + 1;
    // The search starts after the last separator so that a dot in a directory does not count:
    // out.d/game still gets .exe.
    if (name.find('.', last_part) == std::string::npos)
        name += ".exe";
    return name.substr(0, NAME_MAX);
}

// Writes the layout read_field expects, name before text. The 8 is for the two length fields: a
// 3-byte name and a 10-byte text take 4 + 3 + 4 + 10 = 21 bytes. Reserving the total up front
// makes running out of memory show up at the one place that catches it.
static bool build_payload(const std::vector<PackEntry>& list, bool scramble, std::string* payload)
{
    size_t size = 0;
    for (const PackEntry& entry : list)
        size += strlen(entry.name) + strlen(entry.text) + 8;
    try {
        payload->reserve(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (const PackEntry& entry : list) {
        for (const char* field : {entry.name, entry.text}) {
            uint32_t length = (uint32_t)strlen(field);
            unsigned char bytes[4] = {(unsigned char)(length & 0xFF), (unsigned char)((length >> 8) & 0xFF),
                                      (unsigned char)((length >> 16) & 0xFF), (unsigned char)(length >> 24)};
            payload->append((const char*)bytes, 4);
            payload->append(field, length);
        }
    }
    if (scramble)
        pack_scramble((unsigned char*)&(*payload)[0], payload->size());
    return true;
}

// The format must take exactly one string, so messages with nothing to insert still end in %s.
static int pack_failed(const char* format, const char* value)
{
    stream_printf(stderr, format, value);
    return EXIT_PACK_FAILED;
}

static bool write_image(const std::string& output, const unsigned char* image, size_t length)
{
    FILE* file = fopen(output.c_str(), "wb");
    if (!file)
        return false;
    bool ok = fwrite(image, 1, length, file) == length;
    // fclose is called first so the file is closed even after a short write; its result counts
    // because buffered data may only fail to reach the disk then.
    return fclose(file) == 0 && ok;
}

static bool any_entry_names_window_class(const std::vector<PackEntry>& list)
{
    for (const PackEntry& entry : list)
        if (pack_names_window_class(entry.text))
            return true;
    return false;
}

// Step 11: appends payload and trailer; 0, or the exit code of a failure.
static int append_payload(const std::string& output, const std::string& payload, uint32_t count,
                          bool source)
{
    // Append mode puts the payload after whatever length the image now has. The trailer must be
    // the last thing written, as the reader finds it by counting back from the end of the file.
    FILE* file = fopen(output.c_str(), "ab");
    if (!file)
        return pack_failed("quorlin -pack: cannot write %s\n", output.c_str());
    fwrite(payload.data(), 1, payload.size(), file);
    write_u32_le(file, (uint32_t)payload.size());
    write_u32_le(file, count);
    fwrite(source ? MAGIC_PLAIN : MAGIC_SCRAMBLED, 1, 8, file);
    // The stream's error flag stays set once a write fails, so one check covers the writes above;
    // it has to be read before fclose ends the stream.
    bool ok = ferror(file) == 0;
    if (fclose(file) != 0 || !ok)
        return pack_failed("quorlin -pack: write error %s\n", output.c_str());
    return 0;
}

int pack_main(int argc, char** argv)
{
    PackRequest request = read_pack_arguments(argc, argv);
    const char* exe = own_exe_path();
    size_t file_length = 0, image_length = 0;
    unsigned char* image = exe ? pack_read_payload(exe, &file_length, &image_length) : nullptr;
    if (!image)
        return pack_failed("quorlin -pack: cannot read the interpreter file itself\n%s", "");
    std::string program_text;
    if (!load_text_file(request.program.c_str(), program_text))
        return pack_failed("quorlin -pack: cannot open %s\n", request.program.c_str());

    std::string entry_name = entry_name_of(request.program);
    g_program_name = request.program;
    std::vector<PackEntry> list;
    // The program itself is always entry 0, with its modules behind it; the copy is needed because
    // the list frees or keeps what it is given.
    pack_list_add(list, entry_name.c_str(), mem_strdup(program_text.c_str()));
    if (!pack_collect_modules(list, list[0].text))
        return EXIT_PACK_FAILED;
    // request.source must steer stripping, scrambling and the magic alike: -src keeps comments and
    // writes a plain payload under the plain magic.
    if (!request.source)
        for (PackEntry& entry : list)
            pack_strip_comments(entry.text);

    std::string output = output_name_of(request, entry_name);
    std::string payload;
    if (!build_payload(list, !request.source, &payload))
        return pack_failed("quorlin -pack: out of memory\n%s", "");
    // Only image_length bytes are written, so an interpreter that already carries a payload does
    // not pass it on to the new file.
    if (!write_image(output, image, image_length))
        return pack_failed("quorlin -pack: cannot write %s\n", output.c_str());
    free(image);

    // Icon and subsystem are changed while the file is still the bare image; the payload goes on
    // afterwards, so the trailer stays at the end.
    sys_set_exe_icon(request.program.c_str(), output.c_str());
    if (!request.console && any_entry_names_window_class(list) &&
        sys_set_pe_subsystem(output.c_str(), 2) == 0)
        stdout_printf("Program with windows: no console window (PRINT output is not visible; "
                      "-console keeps the console).\n");
    int failed = append_payload(output, payload, (uint32_t)list.size(), request.source);
    if (failed)
        return failed;
    sys_mark_executable(output.c_str());
    // One is subtracted because the list also counts the program.
    stdout_printf("Done: %s (program %s, modules: %d%s). Keep the program's files (graphics...) "
                  "next to it.\n",
                  output.c_str(), entry_name.c_str(), (int)list.size() - 1,
                  request.source ? ", with source" : "");
    return 0;
}
