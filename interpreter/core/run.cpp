// Entry of the interpreter: the command line, read strictly by position, the order in
// which a program is read, checked and run, and the order in which a run ends, with
// the exit codes the IDE relies on (0 or STOP n, 5 usage, 10 error, 20 cannot start).
#include "core/run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/checker.h"
#include "core/channels.h"
#include "core/console.h"
#include "core/debugger.h"
#include "core/errors.h"
#include "core/exec.h"
#include "core/lexer.h"
#include "core/module.h"
#include "core/pack.h"
#include "core/parser.h"
#include "core/stack_guard.h"
#include "core/symbols.h"
#include "devices/db.h"
#include "devices/net.h"
#include "devices/ser.h"
#include "devices/snd.h"
#include "platform/sys.h"

// Holds the source path, -e, or the executable's folder joined to the packed program's name. Error
// messages fall back on it when no current file is set.
std::string g_program_name = "program";
std::string g_command_args;
std::string g_error_file_path;
int32_t g_check_only = 0;
// A negative value means no debugger, 0 comes from -debug, and 1 to 65535 is the port given with
// -debugport.
int32_t g_debug_port = -1;
int32_t g_debug_socket = -1;
double g_start_ms = 0;
uintptr_t g_stack_base = 0;
uint64_t g_stack_limit = 0;
// The code that normal_end hands back; runs that end in an error return EXIT_ERROR without looking
// at it.
int32_t g_exit_code = 0;
Node* g_main_program = nullptr;

namespace {

constexpr int EXIT_USAGE = 5;
constexpr int EXIT_ERROR = 10;
constexpr int EXIT_CANNOT_START = 20;
constexpr int ERROR_BOX_MAX = 1399;

const char* const USAGE =
    "Usage: quorlin [-E errfile] program.bas [arguments]\n"
    "        quorlin [-E errfile] -e \"statement\" [-e \"statement\" ...] [arguments]\n"
    "        quorlin [-E errfile] -check program.bas   check only, do not run\n"
    "        quorlin [-E errfile] -debug program.bas   run in the debugger (help for its commands)\n"
    "        quorlin [-E errfile] -debugport N program.bas   debugger front end on 127.0.0.1:N\n"
    "        quorlin -pack program.bas [-o name]   one file: interpreter + program\n";

// What the options asked for. Nothing is touched on disk until they are read in full,
// so a command line that turns out wrong never deletes the file named after -E.
struct Options {
    bool has_error_file = false;
    std::string error_file;
    std::string program_file;  // empty when the program comes from -e
    std::string statements;
    // Index in argv of the first argument meant for the program; it equals argc when there are
    // none.
    int first_program_arg = 0;
};

int usage()
{
    fputs(USAGE, stderr);
    return EXIT_USAGE;
}

bool is(const char* arg, const char* word)
{
    return strcmp(arg, word) == 0;
}

// Leading digits, as the option always took them, but a value that does not fit a
// port is refused instead of wrapping.
int parse_debug_port(const char* text)
{
    long value = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; p++) {
        value = value * 10 + (*p - '0');
        // Testing inside the loop stops a long row of digits before the sum can overflow. 8080x
        // gives 8080, 70000 is refused at its last digit, and 0 or a text without leading digits
        // gives -1.
        if (value > 65535)
            return -1;
    }
    return value >= 1 ? static_cast<int>(value) : -1;
}

// Returns -1 when the run goes on, else the exit code.
int read_options(int argc, char** argv, Options& options)
{
    // Expects at least one argument, which interpreter_main has checked. The order is fixed: -E,
    // then -debug or -debugport, then -check, then -e or the program file. An option out of its
    // place is taken as the file name.
    int i = 1;
    if (is(argv[1], "-E")) {
        if (argc < 3)
            return usage();
        options.has_error_file = true;
        options.error_file = argv[2];
        i = 3;
        if (i >= argc)
            return usage();
    }
    // These bounds leave at least one argument after the debugger option, so argv[i] below is
    // still valid once it has been skipped.
    if (i + 1 < argc) {
        if (is(argv[i], "-debug")) {
            g_debug_port = 0;
            i += 1;
        } else if (is(argv[i], "-debugport") && i + 2 < argc) {
            int port = parse_debug_port(argv[i + 1]);
            if (port < 0) {
                fputs("-debugport: a port 1-65535\n", stderr);
                return EXIT_USAGE;
            }
            g_debug_port = port;
            i += 2;
        }
    }
    if (is(argv[i], "-check")) {
        g_check_only = 1;
        i += 1;
        if (i >= argc)
            return usage();
    }
    if (is(argv[i], "-e")) {
        if (i + 1 >= argc)
            return usage();
        // Each -e adds one line to the program, so -e "A = 1" -e "PRINT A" makes two lines. The
        // first argument that does not continue the pattern starts the program's own arguments.
        while (i + 1 < argc && is(argv[i], "-e")) {
            options.statements += argv[i + 1];
            options.statements += '\n';
            i += 2;
        }
    } else {
        options.program_file = argv[i];
        for (char& c : options.program_file)
            if (c == '\\')
                c = '/';
        i += 1;
    }
    options.first_program_arg = i;
    return -1;
}

void reset_console_colours()
{
    fflush(stdout);
    // The reset sequence goes out only if colours were used, so plain output sent to a file gets
    // no stray escape bytes.
    if (g_ansi_used) {
        fputs("\x1b[0m", stdout);
        fflush(stdout);
    }
}

// Channels, then sound, network, database and serial ports close in this order as
// each of them joins the interpreter.
void close_run_resources()
{
    close_all_channels();
    snd_shutdown();
    net_shutdown();
    db_shutdown();
    ser_shutdown();
    reset_console_colours();
}

// Reached when the program runs off its end and when EndUnwind is caught. Pending LPRINT output is
// flushed and the debugger is told the exit code before channels and devices close.
int normal_end()
{
    g_error_jmp = g_toplevel_jmp;
    if (lprint_pending())
        lprint_flush(1);
    debug_end_line(g_exit_code);
    close_run_resources();
    return g_exit_code;
}

int uncaught_error()
{
    // Output goes back to the console state first, so what is printed from here on does not depend
    // on where the failed statement was printing.
    g_out_stream = nullptr;
    g_column_in_use = &g_console_column;
    debug_end_line(EXIT_ERROR);
    close_run_resources();
    // In check mode, errors may have been collected before the one that stopped the run. The error
    // file then gets the first of them, not the current line and text.
    if (g_check_only && check_error_count() > 0) {
        report_collected_error();
        error_file_write(check_first_error_line(), check_first_error_text(),
                         check_first_error_file());
        return EXIT_ERROR;
    }
    const char* file = g_cur_file ? g_cur_file : g_program_name.c_str();
    stream_printf(stderr, "%s, line %d: %s\n", file, g_cur_line, g_error_text);
    // Without a console the message on stderr may reach nobody, so it is shown in a box as well.
    if (!sys_has_console()) {
        char box[ERROR_BOX_MAX + 1];
        format_into(box, sizeof box, "%s, line %d:\n%s", file, g_cur_line, g_error_text);
        sys_error_box(box);
    }
    error_file_write(g_cur_line, g_error_text, g_cur_file);
    return EXIT_ERROR;
}

// Tokens, modules, the main program's tree. Everything the run needs from the text.
void read_program(std::string& text)
{
    tokenize(text.c_str());
    // Swapping with an empty string gives the source's memory back, which clear() need not do. The
    // caller's string is empty afterwards, so nothing later may rely on it.
    std::string().swap(text);
    load_modules();
    qualify_module_names();
    // The token position is shared state, so it is set back to the first token before the main
    // program is parsed.
    g_token_pos = 0;
    g_main_program = parse_program();
}

int finish_check()
{
    if (check_error_count() > 0) {
        error_file_write(check_first_error_line(), check_first_error_text(),
                         check_first_error_file());
        return EXIT_ERROR;
    }
    stdout_printf("%s: no errors found\n", g_program_name.c_str());
    return 0;
}

// Call it only with a result other than BLOCK_NEXT: whatever is not one of the two loop exits is
// reported as a procedure exit.
[[noreturn]] void raise_main_exit(int result)
{
    if (result == BLOCK_EXIT_DO)
        raise_runtime_error("EXIT DO outside a DO loop");
    if (result == BLOCK_EXIT_FOR)
        raise_runtime_error("EXIT FOR outside a FOR loop");
    raise_runtime_error("EXIT SUB/FUNCTION outside a procedure");
}

// Arrays with constant bounds first, then each module's top-level code in load order,
// then the program itself.
void run_main_program()
{
    // The prepass covers all modules and the main program before any top-level code runs, so that
    // code finds the constant-bound arrays of the others already handled.
    for (Module* module = g_modules; module; module = module->next)
        exec_dim_prepass(module->statements);
    exec_dim_prepass(g_main_program);
    for (Module* module = g_modules; module; module = module->next)
        if (exec_block(module->statements) != BLOCK_NEXT)
            raise_runtime_error("EXIT outside a loop or procedure in MODULE %s", module->name);
    int result = exec_block(g_main_program);
    if (result != BLOCK_NEXT)
        raise_main_exit(result);
}

}  // namespace

void set_stack_limit(const void* base)
{
    size_t size = sys_stack_size();
    // A stack above 98304 bytes keeps 65536 in reserve: 1048576 gives a limit of 983040. Smaller
    // stacks use a third, so 90000 gives 30000. The two rules meet at about 32768, and the
    // subtraction cannot go below zero.
    g_stack_limit = size > 98304 ? size - 65536 : size / 3;
    stack_guard_arm(reinterpret_cast<uintptr_t>(base));
}

int run_program(std::string& text)
{
    g_error_jmp = 0;
    g_toplevel_jmp = g_error_jmp;
    try {
        read_program(text);
        run_static_checks();
        if (g_check_only)
            return finish_check();
        // With this variable set, the run stops after parsing and the static checks; no program
        // statement is executed.
        if (getenv("QOR_PARSE_ONLY"))
            return 0;
        g_scope = &g_main_scope;
        // The debugger starts before the first statement, so a failed start ends the run with
        // nothing executed.
        if (g_debug_port >= 0 && debug_start(g_debug_port) != 0)
            return EXIT_CANNOT_START;
        run_main_program();
        return normal_end();
    } catch (const ErrorUnwind&) {
        return uncaught_error();
    } catch (const EndUnwind&) {
        return normal_end();
    }
}

// Binary mode hands line ends over unchanged. If the file cannot be opened, the caller's text is
// left as it was.
bool load_text_file(const char* path, std::string& text)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return false;
    text.clear();
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    fclose(file);
    return true;
}

const char* own_exe_path()
{
    // The buffer is static so the pointer stays valid after the return, but each call writes to
    // the same buffer.
    static char path[1024];
    return sys_exe_path(path, sizeof path) < 0 ? nullptr : path;
}

std::string join_command_args(int count, char** args)
{
    std::string joined;
    for (int i = 0; i < count; i++) {
        const char* arg = args[i];
        if (i > 0)
            joined += ' ';
        // Empty arguments and those with a space or tab are quoted, with inner quotes doubled, so
        // their limits survive the joining: a and b c become a "b c".
        if (*arg && !strchr(arg, ' ') && !strchr(arg, '\t')) {
            joined += arg;
            continue;
        }
        joined += '"';
        for (const char* p = arg; *p; p++) {
            if (*p == '"')
                joined += '"';
            joined += *p;
        }
        joined += '"';
    }
    return joined;
}

// Only the table stays: the image itself is needed by the -pack writer alone.
static void detect_packed_program()
{
    if (const char* exe = own_exe_path())
        pack_detect(exe);
}

// A packed executable recognises no option: every argument belongs to its program.
static int run_packed_program(int argc, char** argv)
{
    std::string folder = own_exe_path();
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    size_t cut = folder.rfind('/');
    // The slash stays with the folder: C:/apps/game.exe gives C:/apps/, ready for the program
    // name. Without a slash the folder is empty.
    folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
    g_program_name = folder + g_pack_table[0].name;
    // A copy, because run_program empties the string it is given and the table should keep its
    // text.
    std::string text = g_pack_table[0].text;
    g_command_args = join_command_args(argc - 1, argv + 1);
    return run_program(text);
}

int interpreter_main(int argc, char** argv)
{
    // Its address marks the base for the stack limit. It lives in this frame because the whole run
    // is called from here and so lies deeper in the stack.
    int stack_marker = 0;
    sys_console_setup();
    detect_packed_program();
    set_stack_limit(&stack_marker);
    g_start_ms = sys_clock_ms();

    // Tested before any argument is looked at, so even -v reaches a packed program as its own
    // argument.
    if (g_pack_count > 0)
        return run_packed_program(argc, argv);
    if (argc < 2)
        return usage();
    if (argc >= 3 && is(argv[1], "-pack"))
        return pack_main(argc, argv) == 0 ? 0 : EXIT_CANNOT_START;
    if (is(argv[1], "-v") || is(argv[1], "--version")) {
        stdout_printf("%s %s, build %s\n", "quorlin", QOR_VERSION, QOR_BUILD);
        return 0;
    }

    Options options;
    int exit_code = read_options(argc, argv, options);
    if (exit_code >= 0)
        return exit_code;
    if (options.has_error_file) {
        g_error_file_path = options.error_file;
        // Removes the file of an earlier run, so that after a run without errors no old message is
        // left to be mistaken for a new one.
        remove(g_error_file_path.c_str());
    }

    std::string text;
    if (options.program_file.empty()) {
        g_program_name = "-e";
        text = options.statements;
    } else {
        g_program_name = options.program_file;
        if (!load_text_file(g_program_name.c_str(), text)) {
            format_into(g_error_text, sizeof g_error_text, "Cannot open file %s",
                        g_program_name.c_str());
            stream_printf(stderr, "%s\n", g_error_text);
            error_file_write(0, g_error_text, nullptr);
            return EXIT_CANNOT_START;
        }
    }
    g_command_args = join_command_args(argc - options.first_program_arg,
                                       argv + options.first_program_arg);
    return run_program(text);
}
