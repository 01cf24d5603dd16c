// Fuzz target: the debugger's command lines as a front end sends them. The input is the
// byte stream of one debug connection on 127.0.0.1; the debugger reads it while stopped
// and while the program runs, and a few fixed statements stand for the program (two on
// one line, one on the next) over the variables of a small program run at start-up.
// Between inputs the debugger is brought back to one state through the protocol alone.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/debugger.h"
#include "core/errors.h"
#include "core/node.h"
#include "core/run.h"
#include "program_state.h"

namespace {

constexpr size_t INPUT_MAX = 16384;  // fits the socket buffers before anything is read

const char* const VARIABLES_PROGRAM =
    "TYPE PT\n  x\n  y\nEND TYPE\n"
    "n = 1.5\nt$ = \"tab\" + CHR$(9) + \"q\" + CHR$(34) + \"\\\\\" + CHR$(10) + CHR$(1)\n"
    "long$ = STRING$(310, \"z\")\nDIM nums(1 TO 25)\nDIM grid(2, 3)\nDIM names$(3)\n"
    "names$(1) = \"one\"\nDIM p AS PT\np.x = 3\nDIM ps(2) AS PT\nps(1).y = 4\n";

// QOR_FUZZ_ECHO set: the debugger's answers go to the error stream, to follow an input.
bool s_echo = false;
int s_listener = -1;
int s_port = 0;
Node s_statements[3];
Node s_probe;  // line 0: no breakpoint can name it

int listen_on_loopback()
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (listener < 0 || bind(listener, (sockaddr*)&at, sizeof at) != 0 || listen(listener, 4) != 0 ||
        getsockname(listener, (sockaddr*)&at, &size) != 0) {
        perror("fuzz_debug_command: listen");
        abort();
    }
    s_port = ntohs(at.sin_port);
    return listener;
}

// The front end's reading side: every answer until the debugger closes, so that no
// answer ever waits for buffer space.
void read_answers(int sock)
{
    char answers[4096];
    ssize_t n;
    while ((n = recv(sock, answers, sizeof answers, 0)) > 0)
        if (s_echo)
            fwrite(answers, 1, (size_t)n, stderr);
    // Closed at once, so that thousands of inputs leave no connections waiting.
    linger abort_on_close = {1, 0};
    setsockopt(sock, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    close(sock);
}

// One reader thread for the whole process, handed each connection through a pipe and
// answering through another when the connection is done: a new thread per input costs
// more than the input itself under the sanitizers.
int s_to_reader[2];
int s_from_reader[2];

void answer_reader_loop()
{
    int sock;
    while (read(s_to_reader[0], &sock, sizeof sock) == sizeof sock) {
        read_answers(sock);
        char done = 1;
        if (write(s_from_reader[1], &done, 1) != 1)
            abort();
    }
}

void answer_reader_start()
{
    if (pipe(s_to_reader) != 0 || pipe(s_from_reader) != 0)
        abort();
    std::thread(answer_reader_loop).detach();
}

void answers_start(int sock)
{
    if (write(s_to_reader[1], &sock, sizeof sock) != sizeof sock)
        abort();
}

void answers_wait()
{
    char done;
    if (read(s_from_reader[0], &done, 1) != 1)
        abort();
}

// The whole input is on its way before the first statement, so that what a poll finds
// does not depend on how fast another thread sends.
void send_input(int sock, const std::string& input)
{
    size_t sent = 0;
    while (sent < input.size()) {
        ssize_t n = send(sock, input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            abort();
        sent += (size_t)n;
    }
    shutdown(sock, SHUT_WR);
}

// Statements one after another until the debugger has read the connection to its end
// (a debugger that never does is a hang, for libFuzzer's time-out). A stop from the
// debugger ends a run; here the statements go on, so that the lines after it are read
// as well.
void run_statements(const Node* statements, int count)
{
    for (long i = 0; g_debug_socket >= 0; i++) {
        Node* statement = const_cast<Node*>(&statements[i % count]);
        g_cur_line = statement->line;
        g_cur_file = statement->file;
        g_debug_on = 1;
        try {
            debug_hook(statement);
        } catch (const EndUnwind&) {
        }
    }
}

// One line on a connection of its own, read by the probe statement. The first probe
// takes the debugger out of any step mode and removes every breakpoint; the second
// is then read by a poll, which leaves the statement count at a whole poll period.
void probe_with_line(const char* line)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        abort();
    if (send(pair[1], line, strlen(line), MSG_NOSIGNAL) != (ssize_t)strlen(line))
        abort();
    shutdown(pair[1], SHUT_WR);
    g_debug_socket = pair[0];
    run_statements(&s_probe, 1);
    close(pair[1]);
}

void set_up_variables()
{
    reset_program_state();
    g_program_name = "fuzz.bas";
    std::string text = VARIABLES_PROGRAM;
    int stack_marker = 0;
    set_stack_limit(&stack_marker);
    if (run_program(text) != 0) {
        fprintf(stderr, "fuzz_debug_command: the variables program failed\n");
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    s_echo = getenv("QOR_FUZZ_ECHO") != nullptr;
    set_up_variables();
    s_listener = listen_on_loopback();
    g_debug_port = s_port;
    const int32_t lines[3] = {1, 1, 2};
    for (int i = 0; i < 3; i++)
        s_statements[i].line = lines[i];
    s_probe.line = 0;
    answer_reader_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > INPUT_MAX)
        return -1;
    // A last line feed, so that nothing is left half-read in the receive buffer.
    std::string input(reinterpret_cast<const char*>(data), size);
    input += '\n';
    if (debug_start(s_port) != 0)
        abort();
    int peer = accept(s_listener, nullptr, nullptr);
    if (peer < 0)
        abort();
    send_input(peer, input);
    answers_start(peer);
    run_statements(s_statements, 3);
    answers_wait();
    probe_with_line("d all\n");
    probe_with_line("d all\n");
    g_debug_on = 0;
    return 0;
}
