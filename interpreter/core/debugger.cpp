// The debugger: stop decisions before each statement (step, next, out, pause,
// breakpoints, start and error stops), the command loop while stopped, the poll of the
// connection while running, and the text form of values for the vars and print answers.
#include "core/debugger.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/errors.h"
#include "core/exec_call.h"
#include "core/node.h"
#include "core/run.h"
#include "core/symbols.h"
#include "core/text.h"
#include "devices/net_socket.h"

// debug_start greets the front end and arms a first stop; after that debug_hook gets a statement,
// polls the connection and decides whether debug_stop is due. debug_stop reports the position and
// stays in debug_command_loop until a command resumes, leaving its step mode in s_dbg for the next
// hook to judge. Over a connection, answers gather in s_dbg.answer, so they must be sent before
// the code waits or resumes. Losing the connection or the console input clears g_debug_on, and the
// program carries on without stops.
int32_t g_debug_on = 0;

namespace {

enum StepMode : int32_t { STEP_NONE = 0, STEP_STEP = 1, STEP_NEXT = 2, STEP_OUT = 3 };

constexpr int BREAKPOINT_MAX = 256;
constexpr int LINE_SIZE = 1024;
constexpr int OUT_SIZE = 2047;
constexpr int POLL_EVERY = 512;
constexpr int LIST_VARS_MAX = 4096;
constexpr int STRING_SHOWN_MAX = 300;
constexpr int ARRAY_SHOWN_MAX = 20;
constexpr int DEPTH_SHOWN_MAX = 3;

// The table owns file, a heap copy that delete_breakpoint frees.
struct Breakpoint {
    char* file;  // "" = the main program
    int32_t line;
};

// The file pointer is borrowed and compared by address when positions are matched; null stands for
// the main program.
struct Position {
    int32_t line;
    const char* file;
    int32_t depth;
    Node* statement;
};

// stop is where the program last halted and seen is the statement the hook was last given.
// source_path and source_text cache the one file whose lines were shown last.
struct DebugState {
    StepMode step_mode;
    int32_t step_depth;
    Position stop;  // stop.line: -2 before the start stop, -1 after a pause request
    Position seen;
    int32_t poll_counter;
    char recv_buffer[LINE_SIZE];
    int recv_length;
    Breakpoint breaks[BREAKPOINT_MAX];
    int break_count;
    std::string source_path;
    std::string source_text;
    std::string answer;  // lines for the connection not sent yet
};

DebugState s_dbg = {STEP_NONE, 0, {-2, nullptr, 0, nullptr}, {0, nullptr, 0, nullptr}, 0, {}, 0,
                    {}, 0, {}, {}, {}};

}  // namespace

static const char* main_path() { return g_program_name.c_str(); }
static const char* file_or_main(const char* file) { return file ? file : main_path(); }

// -debug: the protocol shares standard output with the program. With -debugport
// nothing of the debugger goes there, also not after the connection is gone.
static bool on_console() { return g_debug_port == 0; }

// A failed send or receive: the front end is gone, the program runs on without it.
static void drop_connection()
{
    net_close_socket(g_debug_socket);
    g_debug_socket = -1;
    g_debug_on = 0;
    // The step mode and the unsent lines go too, so nothing is left over for a peer that no longer
    // exists.
    s_dbg.step_mode = STEP_NONE;
    s_dbg.answer.clear();
}

// The lines gathered since the last send leave in one send: line by line, the second
// small write of an answer would wait for the peer's delayed acknowledgement.
static void send_answer()
{
    if (g_debug_socket < 0 || s_dbg.answer.empty())
        return;
    if (net_send_all(g_debug_socket, s_dbg.answer.data(), s_dbg.answer.size()) != 0)
        drop_connection();
    s_dbg.answer.clear();
}

// Over the connection the line waits in the answer until send_answer.
void debug_out(const char* format, ...)
{
    char line[OUT_SIZE + 1];
    va_list args;
    va_start(args, format);
    // At most 2046 characters are kept, because vsnprintf returns the full length even when it
    // cuts. For a text of 5000, length becomes 2046, the line break goes to index 2046 and 2047
    // bytes are sent.
    int n = vsnprintf(line, OUT_SIZE, format, args);
    va_end(args);
    size_t length = n < 0 ? 0 : (n > OUT_SIZE - 1 ? OUT_SIZE - 1 : (size_t)n);
    line[length++] = '\n';
    if (g_debug_socket >= 0) {
        s_dbg.answer.append(line, length);
    } else if (on_console()) {
        fwrite(line, 1, length, stdout);
        fflush(stdout);
    }
}

// A complete line from the receive buffer, cut at 1023 bytes, without its CR.
static int take_buffered_line(char* out)
{
    char* lf = (char*)memchr(s_dbg.recv_buffer, '\n', (size_t)s_dbg.recv_length);
    if (!lf)
        return 0;
    int length = (int)(lf - s_dbg.recv_buffer);
    int kept = length > LINE_SIZE - 1 ? LINE_SIZE - 1 : length;
    memcpy(out, s_dbg.recv_buffer, (size_t)kept);
    if (kept > 0 && out[kept - 1] == '\r')
        kept--;
    out[kept] = '\0';
    // What follows the line moves to the front for the next call. With "s", CR, LF, "v", LF in the
    // buffer, out gets "s", rest is 2 and "v" with its LF stays.
    int rest = s_dbg.recv_length - length - 1;
    memmove(s_dbg.recv_buffer, lf + 1, (size_t)rest);
    s_dbg.recv_length = rest;
    return 1;
}

// The answer so far leaves before anything is read: the peer may be waiting for it.
static int read_socket_line(char* out, int blocking)
{
    send_answer();
    for (;;) {
        // Returns 1 with a line, 0 when the connection is gone and -1 when a non-blocking call
        // finds no complete line. In the last case a partial line stays in the buffer until a
        // later call.
        if (g_debug_socket < 0)
            return 0;
        if (take_buffered_line(out))
            return 1;
        if (!blocking && !net_wait_readable(g_debug_socket, 0))
            return -1;
        // A full buffer without a line break is discarded, because net_recv would otherwise be
        // given no room and a result of 0 counts as a lost connection.
        if (s_dbg.recv_length >= LINE_SIZE - 1)
            s_dbg.recv_length = 0;
        int n = net_recv(g_debug_socket, s_dbg.recv_buffer + s_dbg.recv_length,
                         LINE_SIZE - 1 - s_dbg.recv_length);
        if (n <= 0) {
            drop_connection();
            return 0;
        }
        s_dbg.recv_length += n;
    }
}

// Standard input is read only while stopped; a non-blocking call reports that nothing is waiting,
// because reading here would block the program.
static int read_console_line(char* out, int blocking)
{
    if (!blocking)
        return -1;
    fputs("(dbg) ", stdout);
    fflush(stdout);
    if (!fgets(out, LINE_SIZE, stdin))
        return 0;
    out[strcspn(out, "\r\n")] = '\0';
    return 1;
}

static int debug_read_line(char* out, int blocking)
{
    if (on_console())
        return read_console_line(out, blocking);
    return g_debug_socket >= 0 ? read_socket_line(out, blocking) : 0;
}

// ---- Value texts ----------------------------------------------------------------

static void append(StrBuf* buf, const char* text) { strbuf_append(buf, text); }

static void debug_value_text(StrBuf* buf, const Value* value, int depth);

// Shows the upper bound of each dimension and then the first items in storage order. A lower bound
// of 0 with an extent of 11 prints as 10, and an array of 21 items shows 20 followed by "...".
static void debug_array_text(StrBuf* buf, const ArrayData* array, int depth)
{
    char number[NUMBER_TEXT_SIZE + 16];
    append(buf, "(");
    for (int i = 0; i < array->ndims; i++) {
        snprintf(number, sizeof number, "%s%d", i ? ", " : "",
                 array->lower[i] + array->extent[i] - 1);
        append(buf, number);
    }
    append(buf, ") {");
    int shown = array->total < ARRAY_SHOWN_MAX ? array->total : ARRAY_SHOWN_MAX;
    for (int i = 0; i < shown; i++) {
        if (i)
            append(buf, ", ");
        debug_value_text(buf, &array->items[i], depth + 1);
    }
    if (array->total > ARRAY_SHOWN_MAX)
        append(buf, ", ...");
    append(buf, "}");
}

// Escapes tabs, line breaks, quotes and backslashes and turns other control characters into "?",
// so that a value always stays on one protocol line. The limit of 300 counts bytes of the source
// text, not the longer escaped form.
static void string_text(StrBuf* buf, const char* text)
{
    std::string out = "\"";
    size_t length = strlen(text);
    for (size_t i = 0; i < length && i < STRING_SHOWN_MAX; i++) {
        // As an unsigned value, a UTF-8 byte from 0x80 up is not mistaken for a control character
        // below 32.
        unsigned char c = (unsigned char)text[i];
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += '\\', out += (char)c;
        else
            out += c < 32 ? '?' : (char)c;
    }
    if (length > STRING_SHOWN_MAX)
        out += "...";
    out += '"';
    append(buf, out.c_str());
}

static void struct_text(StrBuf* buf, const StructInstance* instance, int depth)
{
    append(buf, instance->type->name);
    append(buf, " {");
    for (int i = 0; i < instance->type->field_count; i++) {
        if (i)
            append(buf, ", ");
        append(buf, instance->type->fields[i].name);
        append(buf, "=");
        debug_value_text(buf, &instance->fields[i], depth + 1);
    }
    append(buf, "}");
}

// Arrays and structs call back into this function with depth + 1. The value itself is depth 0,
// levels 1 to 3 are written out and level 4 becomes "...", which bounds the recursion however
// deeply values nest.
static void debug_value_text(StrBuf* buf, const Value* value, int depth)
{
    if (depth > DEPTH_SHOWN_MAX) {
        append(buf, "...");
    } else if (value->kind == VAL_STRING) {
        string_text(buf, value_text(value));
    } else if (value->kind == VAL_STRUCT && value->structure) {
        struct_text(buf, value->structure, depth);
    } else if (value->kind == VAL_ARRAY && value->array) {
        debug_array_text(buf, value->array, depth);
    } else {
        // A struct or array value without its data also ends up here and shows its number.
        char number[NUMBER_TEXT_SIZE];
        number_to_text(value->number, number);
        append(buf, number);
    }
}

static bool array_has_data(const Variable* var) { return var->array && var->array->items; }

// The value text of a variable: its array text, or its (aliased) value's text.
static std::string variable_text(const Variable* var)
{
    StrBuf buf{};
    if (var->is_array) {
        // An array without items leaves the text empty; debug_list_vars then puts "()" in its
        // place.
        if (array_has_data(var))
            debug_array_text(&buf, var->array, 0);
    } else {
        debug_value_text(&buf, var->ref ? var->ref : &var->value, 0);
    }
    // buf.text is still null when nothing was appended, and the text has to be copied before the
    // buffer is freed.
    std::string text = buf.text ? buf.text : "";
    free(buf.text);
    return text;
}

static bool debug_compare_names(const Variable* a, const Variable* b)
{
    return strcmp(a->name, b->name) < 0;
}

static void debug_list_vars(const VarTable* table, const char* word)
{
    std::vector<Variable*> vars;
    // The limit applies before sorting, so a larger table shows the first 4096 entries of its
    // chain, in name order.
    for (Variable* v = table->all; v && (int)vars.size() < LIST_VARS_MAX; v = v->table_next)
        vars.push_back(v);
    std::sort(vars.begin(), vars.end(), debug_compare_names);
    for (Variable* v : vars) {
        std::string text = variable_text(v);
        if (v->is_array && !array_has_data(v))
            text = "()";
        debug_out("var %s %s%s %s", word, v->name, v->is_array ? "()" : "", text.c_str());
    }
}

// ---- Source lines for the console -------------------------------------------------

// Line n of the file without its line end; false when there is no such line.
static bool source_line(const char* path, int n, std::string* out)
{
    // Path and text are replaced together. A file that fails to load is remembered with an empty
    // text, so listing more of its lines does not try the disk again.
    if (s_dbg.source_path != path) {
        s_dbg.source_path = path;
        s_dbg.source_text.clear();
        if (!load_text_file(path, s_dbg.source_text))
            s_dbg.source_text.clear();
    }
    const std::string& text = s_dbg.source_text;
    size_t start = 0;
    for (int i = 1; i < n; i++) {
        size_t lf = text.find('\n', start);
        if (lf == std::string::npos)
            return false;
        start = lf + 1;
    }
    if (start >= text.size())
        return false;
    size_t end = text.find_first_of("\r\n", start);
    *out = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}

static void debug_print_source_line(const char* path, int n)
{
    std::string text;
    if (n >= 1 && source_line(file_or_main(path), n, &text))
        printf("%5d  %.*s\n", n, (int)text.size(), text.c_str());
}

static void list_source()
{
    const char* path = file_or_main(g_cur_file);
    std::string text;
    for (int n = g_cur_line - 3; n <= g_cur_line + 3; n++) {
        // The line is looked up before the marker is printed, so numbers before the start or past
        // the end of the file leave no stray arrow or blanks.
        if (n < 1 || !source_line(path, n, &text))
            continue;
        fputs(n == g_cur_line ? "->" : "  ", stdout);
        debug_print_source_line(path, n);
    }
    fflush(stdout);
}

// ---- Breakpoints ----------------------------------------------------------------

static bool tail_matches(const char* longer, const char* shorter, const char* separators)
{
    // longer must really be the longer text, or the index below would fall before its start.
    // "util.bas" matches "lib/util.bas" because index 12 - 8 - 1 = 3 holds the slash; it does not
    // match "myutil.bas", where index 1 holds "y".
    size_t lo = strlen(longer), sh = strlen(shorter);
    return strchr(separators, longer[lo - sh - 1]) && strcmp(longer + lo - sh, shorter) == 0;
}

// A breakpoint may name more or less of the path than the running file does, so the shorter name
// must be a tail of the longer one that starts at a path boundary. Names of equal length must be
// identical.
static bool file_matches(const char* bp_file, const char* file)
{
    if (bp_file[0] == '\0')
        return !file || file == main_path() || strcmp(file, main_path()) == 0;
    if (!file)
        file = main_path();
    size_t b = strlen(bp_file), f = strlen(file);
    if (b == f)
        return strcmp(bp_file, file) == 0;
    if (b < f)
        return tail_matches(file, bp_file, "/:");
    return tail_matches(bp_file, file, "/:\\");
}

// Compares the file exactly as it was typed, unlike file_matches. "util.bas" and "lib/util.bas" on
// the same line are therefore two entries, and each is removed under its own spelling.
static int find_breakpoint(const char* file, int line)
{
    for (int i = 0; i < s_dbg.break_count; i++)
        if (s_dbg.breaks[i].line == line && strcmp(s_dbg.breaks[i].file, file) == 0)
            return i;
    return -1;
}

static void delete_breakpoint(int i)
{
    free(s_dbg.breaks[i].file);
    // The last entry fills the gap, so the order of the table is not kept and an index held from
    // before may now mean another breakpoint.
    s_dbg.breaks[i] = s_dbg.breaks[--s_dbg.break_count];
}

static void clear_breakpoints()
{
    while (s_dbg.break_count > 0)
        delete_breakpoint(s_dbg.break_count - 1);
}

// b/break adds, d/delete/clear remove. While running, refusals are answered "ok".
static void edit_breakpoints(const char* command, int argc, const char* a1, const char* a2,
                             bool running)
{
    bool adding = command[0] == 'b';
    if (!adding && argc == 1 && strcmp(a1, "all") == 0) {
        clear_breakpoints();
        debug_out("ok");
        return;
    }
    if (argc != 1 && argc != 2) {
        debug_out("err break [file] line");
        return;
    }
    // One argument is a line of the main program and two are a file and a line: "b 12" gives ""
    // and 12, "b lib/util.bas 7" gives that file and 7.
    const char* file = argc == 1 ? "" : a1;
    // atoi gives 0 for text that is not a number, which the range check then refuses.
    int line = atoi(argc == 1 ? a1 : a2);
    if (line < 1) {
        debug_out(running ? "ok" : "err line must be a number from 1");
        return;
    }
    // Adding a breakpoint that exists or deleting one that does not changes nothing and is still
    // answered "ok".
    int found = find_breakpoint(file, line);
    if (!adding && found >= 0)
        delete_breakpoint(found);
    if (adding && found < 0) {
        if (s_dbg.break_count >= BREAKPOINT_MAX) {
            debug_out(running ? "ok" : "err too many breakpoints");
            return;
        }
        s_dbg.breaks[s_dbg.break_count++] = Breakpoint{mem_strdup(file), line};
    }
    debug_out("ok");
}

// ---- Commands while stopped ---------------------------------------------------------

[[noreturn]] static void end_run_from_debugger()
{
    debug_out("ok");
    // The answer has to leave before the throw, since control does not come back to the command
    // loop that would send it.
    send_answer();
    g_debug_on = 0;
    g_exit_code = 0;
    throw EndUnwind{};
}

static void command_vars()
{
    // At main level there are no separate locals, so the main table is listed once as global.
    if (g_scope == &g_main_scope || !g_scope->proc) {
        debug_list_vars(&g_main_table, "global");
    } else {
        debug_list_vars(g_scope->locals, "local");
        debug_list_vars(g_scope->globals ? g_scope->globals : &g_main_table, "global");
    }
    debug_out("ok");
}

static void command_print(int argc, const char* arg)
{
    if (argc < 1) {
        debug_out("err no variable %s", "(name?)");
        return;
    }
    std::string name = arg;
    // A subscript is cut off, so "p a(3)" looks up A and shows the whole array.
    name = name.substr(0, name.find('('));
    for (char& c : name)
        c = (char)toupper((unsigned char)c);
    // Locals are searched first, so a local hides a global of the same name.
    Variable* var = var_table_find(g_scope->locals, name.c_str());
    if (!var && g_scope->globals)
        var = var_table_find(g_scope->globals, name.c_str());
    if (!var) {
        debug_out("err no variable %s", name.c_str());
        return;
    }
    debug_out("val %s", variable_text(var).c_str());
    debug_out("ok");
}

static void command_backtrace()
{
    int depth = g_call_depth;
    int32_t line = g_cur_line;
    const char* file = g_cur_file;
    for (int level = depth; level >= 1; level--) {
        const CallRecord& record = g_call_records[level];
        debug_out("frame %d %s %d %s", level, record.proc ? record.proc->name : "-", line,
                  file_or_main(file));
        line = record.line;
        file = record.file;
    }
    debug_out("frame %d %s %d %s", 0, "-", line, file_or_main(file));
    debug_out("ok");
}

static void command_breaks()
{
    for (int i = 0; i < s_dbg.break_count; i++) {
        const Breakpoint& bp = s_dbg.breaks[i];
        debug_out("bp %s %d", bp.file[0] ? bp.file : main_path(), bp.line);
    }
    debug_out("ok");
}

static void command_help()
{
    debug_out("say commands: c(ont)  s(tep)  n(ext)  o(ut)  b(reak) [file] line  "
              "d(elete) [file] line | all");
    debug_out("say           breaks  v(ars)  p(rint) name  bt (stack)  l(ist)  stop  help");
    debug_out("ok");
}

static bool is_one_of(const char* word, const char* const* names)
{
    for (; *names; names++)
        if (strcmp(word, *names) == 0)
            return true;
    return false;
}

// 1 when the command resumes the program.
static int resume_command(const char* cmd)
{
    static const char* const cont[] = {"c", "cont", "run", nullptr};
    static const char* const step[] = {"s", "step", nullptr};
    static const char* const next[] = {"n", "next", nullptr};
    static const char* const out[] = {"o", "out", nullptr};
    if (is_one_of(cmd, cont)) {
        s_dbg.step_mode = STEP_NONE;
    } else if (is_one_of(cmd, step)) {
        s_dbg.step_mode = STEP_STEP;
    } else if (is_one_of(cmd, next)) {
        s_dbg.step_mode = STEP_NEXT;
        // The depth at the time of the command is the yardstick: deeper statements belong to calls
        // that "next" runs through.
        s_dbg.step_depth = g_call_depth;
    } else if (is_one_of(cmd, out)) {
        if (g_call_depth == 0) {
            debug_out("err not inside a SUB or FUNCTION");
            return 0;
        }
        s_dbg.step_mode = STEP_OUT;
        s_dbg.step_depth = g_call_depth;
    } else {
        // Tells the caller that this is no resuming command and the other groups are still to be
        // tried; 0 means the command was recognised but refused.
        return -1;
    }
    debug_out("ok");
    return 1;
}

// 1 resume, 0 stay stopped.
static int handle_stopped_command(const char* line)
{
    // Each width in the sscanf format is one less than its array, leaving room for the terminator.
    // Words that are not typed stay empty.
    char cmd[32] = "", a1[600] = "", a2[64] = "";
    int count = sscanf(line, "%31s %599s %63s", cmd, a1, a2);
    if (count <= 0) {
        // An empty line means step on the console, while over a connection it is ignored without
        // an answer.
        if (!on_console())
            return 0;
        strcpy(cmd, "s");
    }
    int argc = count > 1 ? count - 1 : 0;
    int resumed = resume_command(cmd);
    if (resumed >= 0)
        return resumed;
    static const char* const quit[] = {"stop", "q", "quit", nullptr};
    static const char* const vars[] = {"v", "vars", nullptr};
    static const char* const print[] = {"p", "print", nullptr};
    static const char* const bt[] = {"bt", "stack", "where", nullptr};
    static const char* const list[] = {"l", "list", nullptr};
    static const char* const edit[] = {"b", "break", "d", "delete", "clear", nullptr};
    static const char* const help[] = {"help", "h", "?", nullptr};
    if (is_one_of(cmd, quit))
        end_run_from_debugger();
    if (is_one_of(cmd, vars)) {
        command_vars();
    } else if (is_one_of(cmd, print)) {
        command_print(argc, a1);
    } else if (is_one_of(cmd, bt)) {
        command_backtrace();
    } else if (is_one_of(cmd, list)) {
        if (on_console())
            list_source();
        debug_out("ok");
    } else if (is_one_of(cmd, edit)) {
        edit_breakpoints(cmd, argc, a1, a2, false);
    } else if (strcmp(cmd, "breaks") == 0) {
        command_breaks();
    } else if (strcmp(cmd, "pause") == 0) {
        debug_out("ok");
    } else if (is_one_of(cmd, help)) {
        command_help();
    } else {
        debug_out("err unknown command %s (help)", cmd);
    }
    return 0;
}

// 1 resumed by a command, 0 the connection or the console input ended. The "ok" of
// the resuming command is sent at once: the program may run long before it polls.
static int debug_command_loop()
{
    char line[LINE_SIZE];
    // Checked on every round because sending an answer may have dropped the connection in the
    // meantime.
    while (g_debug_on) {
        if (debug_read_line(line, 1) != 1)
            return 0;
        if (handle_stopped_command(line)) {
            send_answer();
            // The send just before can lose the peer as well; the result is then 0 although the
            // command was a resuming one.
            return g_debug_on;
        }
    }
    return 0;
}

static void debug_stop(const char* reason)
{
    // Captured printer text goes out before the halt, so what the program has printed so far is on
    // paper while the user looks around.
    if (lprint_pending())
        lprint_flush(0);
    fflush(stdout);
    // Kept for step_stop_reason, which uses it to recognise further statements of the same line.
    s_dbg.stop = Position{g_cur_line, g_cur_file, g_call_depth, s_dbg.seen.statement};
    s_dbg.step_mode = STEP_NONE;
    // Ends a half-written output line so that the stop line starts in the first column.
    if (on_console() && g_console_column != 0) {
        fputs("\n", stdout);
        g_console_column = 0;
    }
    debug_out("stop %d %s %s", g_cur_line, reason, file_or_main(g_cur_file));
    if (on_console() && g_cur_line >= 1) {
        debug_print_source_line(g_cur_file, g_cur_line);
        fflush(stdout);
    }
    if (!debug_command_loop()) {
        g_debug_on = 0;
        s_dbg.step_mode = STEP_NONE;
    }
}

// ---- The hook ---------------------------------------------------------------------

static void handle_running_command(const char* line)
{
    if (strncmp(line, "pause", 5) == 0) {
        // A pause is a step whose stop line is -1. That value matches no real line, so the
        // same-line test cannot suppress the stop, and it also selects the reason "pause".
        s_dbg.step_mode = STEP_STEP;
        s_dbg.stop.line = -1;
        debug_out("ok");
    } else if (strncmp(line, "stop", 4) == 0) {
        end_run_from_debugger();
    } else if (line[0] == 'b' || line[0] == 'd' || strncmp(line, "clear", 5) == 0) {
        char cmd[32] = "", a1[600] = "", a2[64] = "";
        int count = sscanf(line, "%31s %599s %63s", cmd, a1, a2);
        edit_breakpoints(cmd, count > 1 ? count - 1 : 0, a1, a2, true);
    } else {
        debug_out("err the program runs - pause first");
    }
}

static void poll_connection()
{
    // The socket is looked at only on every 512th hook call, which keeps the cost for a running
    // program low; a pause request can wait that many statements.
    if (++s_dbg.poll_counter % POLL_EVERY != 0)
        return;
    char line[LINE_SIZE];
    // Takes all the complete commands that are waiting, until the read reports none or the
    // connection is lost.
    while (g_debug_on && g_debug_socket >= 0 && debug_read_line(line, 0) == 1)
        handle_running_command(line);
    send_answer();
}

static const char* step_stop_reason()
{
    const Position& stop = s_dbg.stop;
    // Several statements on one line make up one step: a different statement at the same line,
    // file and depth does not stop. The same statement coming round again, as in a loop, does.
    if (stop.line == g_cur_line && stop.file == g_cur_file && stop.depth == g_call_depth &&
        stop.statement != s_dbg.seen.statement)
        return nullptr;
    // After "next" at depth 1, statements at depth 1 or 0 stop and those in a call at depth 2 do
    // not. After "out" at depth 1, only depth 0 stops.
    bool stops = s_dbg.step_mode == STEP_STEP ||
                 (s_dbg.step_mode == STEP_NEXT && g_call_depth <= s_dbg.step_depth) ||
                 (s_dbg.step_mode == STEP_OUT && g_call_depth < s_dbg.step_depth);
    if (!stops)
        return nullptr;
    return stop.line == -2 ? "start" : stop.line == -1 ? "pause" : "step";
}

static bool breakpoint_hit(int32_t line, const char* file)
{
    for (int i = 0; i < s_dbg.break_count; i++)
        if (s_dbg.breaks[i].line == line && file_matches(s_dbg.breaks[i].file, file))
            return true;
    return false;
}

// g_cur_line and g_cur_file must already name this statement when the hook is called, because the
// step test and the stop line read them and not the node.
void debug_hook(Node* statement)
{
    int32_t line = statement->line;
    const char* file = statement->file;
    Position& seen = s_dbg.seen;
    // Has to be worked out before seen is overwritten. A breakpoint fires on arriving at a line,
    // not again for the line's other statements, but it does fire when the same statement repeats.
    bool new_position = line != seen.line || file != seen.file || statement == seen.statement;
    seen = Position{line, file, g_call_depth, statement};
    // Polling comes before the stop tests, so a pause or a new breakpoint already applies to this
    // statement. It can also lose the connection, hence the check that follows.
    if (g_debug_socket >= 0)
        poll_connection();
    if (!g_debug_on)
        return;
    if (s_dbg.step_mode != STEP_NONE) {
        const char* reason = step_stop_reason();
        if (reason) {
            debug_stop(reason);
            // Leaving here prevents a second stop on the same statement when its line has a
            // breakpoint too.
            return;
        }
    }
    if (new_position && breakpoint_hit(line, file))
        debug_stop("break");
}

void debug_error_stop()
{
    // The message goes out ahead of the stop line, so the front end has the error text when it
    // learns of the halt.
    debug_out("say error: %.1023s", g_error_text);
    debug_stop("error");
}

// Returns 0 when the debugger is ready and 20 when no connection could be made. on_console reads
// g_debug_port and not this argument, so the two must agree.
int debug_start(int port)
{
    if (port == 0) {
        fputs("quorlin debugger - help for the commands; Enter = step\n", stdout);
        fflush(stdout);
    } else {
        int32_t sock = net_startup() == 0 ? net_tcp_connect("127.0.0.1", port, 5000) : -1;
        if (sock < 0) {
            fflush(stdout);
            stream_printf(stderr, "-debugport %d: no debugger listens on 127.0.0.1:%d\n", port,
                          port);
            return 20;
        }
        // A stop line follows the "ok" of a step in a second write.
        net_set_no_delay(sock);
        // Set before the greeting, because debug_out picks its target by this socket.
        g_debug_socket = sock;
    }
    g_debug_on = 1;
    debug_out("hello quorlin %s %s", QOR_VERSION, QOR_BUILD);
    // Step mode together with line -2 makes the first hooked statement stop with the reason
    // "start".
    s_dbg.step_mode = STEP_STEP;
    s_dbg.stop.line = -2;
    send_answer();
    return 0;
}

void debug_end_line(int exit_code)
{
    // Over a connection the end is reported even after a "stop" command, which clears g_debug_on
    // but leaves the socket open. On the console the line appears only while debugging is still
    // on.
    if (g_debug_socket < 0 && !(on_console() && g_debug_on))
        return;
    fflush(stdout);
    debug_out("end %d", exit_code);
    send_answer();
}
