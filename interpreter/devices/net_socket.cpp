// IPv4 sockets over Winsock 2 on Windows and BSD sockets natively: TCP connect, send and
// receive, listen and accept, UDP datagrams, waits with the idle hook. The platform
// differences stay in the small static functions at the top; everything below them is
// shared. Failures only fill g_net_error and return -1 (or -2 for "nothing yet").
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "devices/net_socket.h"

// Opens TCP and UDP sockets and moves bytes through them, with the same result codes on both
// platforms. The calls that open a socket run net_startup first, so the calls that take a socket
// rely on one that came from them. Checks for readiness go through net_select to sock_ready, and
// net_wait adds the idle hook by cutting a long wait into short ones. The error text, the started
// flag and the hook are shared by all users; a success does not clear the text, so it means
// something only after a failure code.
char g_net_error[300];
// Nonzero while the socket library is up, so that one WSAStartup is matched by one WSACleanup
// however often the two functions are called.
int g_net_started;
// May stay null; net_wait then spends the whole time-out in a single wait.
void (*g_net_idle_hook)(void);

#ifdef _WIN32

static int sock_last_error() { return WSAGetLastError(); }
// Tells a connect that is still under way from one that failed; on a non-blocking socket Winsock
// reports the first with this code, BSD sockets with EINPROGRESS.
static bool sock_error_is_pending(int code) { return code == WSAEWOULDBLOCK; }
static void sock_close(int32_t s) { closesocket((SOCKET)s); }
static const int k_send_flags = 0;

static void sock_system_text(int code, char* out, size_t size)
{
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             (DWORD)code, 0x409, out, (DWORD)size, nullptr);
    // FormatMessageA returns 0 when it has no text or the text does not fit; the result is then an
    // empty string, and net_wsa_error_text falls back to the number.
    out[n < size ? n : 0] = '\0';
}

static int sock_set_blocking(int32_t s, bool blocking)
{
    u_long nonblocking = blocking ? 0 : 1;
    return ioctlsocket((SOCKET)s, FIONBIO, &nonblocking) == 0 ? 0 : -1;
}

// Windows reports a refused non-blocking connect in the exception set, not as writable.
static int sock_ready(int32_t s, int write, int timeout_ms)
{
    fd_set main_set, except_set;
    FD_ZERO(&main_set);
    FD_ZERO(&except_set);
    FD_SET((SOCKET)s, &main_set);
    FD_SET((SOCKET)s, &except_set);
    timeval tv;
    // select wants seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
    tv.tv_sec = timeout_ms / 1000;
    tv.tv_usec = (timeout_ms % 1000) * 1000;
    int n = select(0, write ? nullptr : &main_set, write ? &main_set : nullptr,
                   write ? &except_set : nullptr, &tv);
    // Being in either set counts as ready, so a refused connect also gives 1 and the caller must
    // still ask for the socket's error. A failing select counts as not ready.
    return n > 0 ? 1 : 0;
}

static int sock_start()
{
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0 ? 0 : -1;
}

static void sock_stop() { WSACleanup(); }

#else

static int sock_last_error() { return errno; }
static bool sock_error_is_pending(int code) { return code == EINPROGRESS; }
static void sock_close(int32_t s) { close(s); }
// A peer that went away must give a send error, not kill the process with SIGPIPE.
static const int k_send_flags = MSG_NOSIGNAL;

static void sock_system_text(int code, char* out, size_t size)
{
    std::snprintf(out, size, "%s", std::strerror(code));
}

static int sock_set_blocking(int32_t s, bool blocking)
{
    // The flags are read first so that only O_NONBLOCK changes and the descriptor's other flags
    // survive.
    int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0)
        return -1;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(s, F_SETFL, flags) == 0 ? 0 : -1;
}

// poll, not select: select cannot take descriptors at or above FD_SETSIZE.
static int sock_ready(int32_t s, int write, int timeout_ms)
{
    pollfd p;
    p.fd = s;
    p.events = write ? POLLOUT : POLLIN;
    p.revents = 0;
    int n;
    // A signal can end poll early; the wait then starts again with the full time-out.
    do {
        n = poll(&p, 1, timeout_ms);
    } while (n < 0 && errno == EINTR);
    // revents is not looked at: an error or a hang-up also wakes poll and counts as ready, and the
    // send, receive or SO_ERROR query that follows brings out the cause.
    return n > 0 ? 1 : 0;
}

static int sock_start() { return 0; }
static void sock_stop() {}

#endif

void net_set_error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_net_error, sizeof g_net_error, format, args);
    va_end(args);
}

const char* net_last_error() { return g_net_error; }

const char* net_wsa_error_text()
{
    // Static, so the text outlives the call, but the next call overwrites it. It is separate from
    // g_net_error, so callers can pass it to net_set_error as an argument.
    static char text[80];
    // Read before anything else, since later library calls may change the last error.
    int code = sock_last_error();
    char system_text[64];
    sock_system_text(code, system_text, sizeof system_text);
    size_t n = std::strlen(system_text);
    // System messages can end in a full stop and a line break; both go, because callers put the
    // text inside parentheses.
    while (n > 0 && (system_text[n - 1] == '\n' || system_text[n - 1] == '\r' ||
                     system_text[n - 1] == '.'))
        system_text[--n] = '\0';
    if (n == 0)
        std::snprintf(text, sizeof text, "WSA error %d", code);
    else
        std::snprintf(text, sizeof text, "%s", system_text);
    return text;
}

int net_startup()
{
    if (g_net_started)
        return 0;
    if (sock_start() != 0) {
        net_set_error("No network: Winsock did not start");
        return -1;
    }
    g_net_started = 1;
    return 0;
}

void net_cleanup()
{
    if (!g_net_started)
        return;
    sock_stop();
    g_net_started = 0;
}

int net_resolve(const char* host, uint32_t* address_out, int port)
{
    in_addr dotted;
    if (inet_pton(AF_INET, host, &dotted) == 1) {
        *address_out = dotted.s_addr;
        return 0;
    }
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    // Without a socket type getaddrinfo may list the same address once per type; only the first
    // entry is used here.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) {
        net_set_error("Host not found: %s", host);
        return -1;
    }
    *address_out = ((const sockaddr_in*)found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return 0;
}

static int32_t socket_or_error(int type, int protocol)
{
    // Winsock's INVALID_SOCKET turns into -1 in this cast, so one test for a negative number
    // serves both platforms.
    int32_t s = (int32_t)socket(AF_INET, type, protocol);
    if (s < 0)
        net_set_error("Cannot create socket (%s)", net_wsa_error_text());
    return s;
}

// Gives the outcome of a connect that finished in the background: 0 when it succeeded. A failing
// query gives -1, which callers treat as an error as well.
static int pending_socket_error(int32_t s)
{
    int code = 0;
    socklen_t size = sizeof code;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, (char*)&code, &size) != 0)
        return -1;
    return code;
}

// The address must already be in network byte order, as net_resolve delivers it; only the port is
// converted here.
static sockaddr_in ipv4_address(uint32_t address, int port)
{
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_port = htons((uint16_t)port);
    at.sin_addr.s_addr = address;
    return at;
}

static void format_peer(const sockaddr_in& from, char* out, size_t size)
{
    if (!out || size == 0)
        return;
    const unsigned char* b = (const unsigned char*)&from.sin_addr.s_addr;
    std::snprintf(out, size, "%u.%u.%u.%u:%u", b[0], b[1], b[2], b[3],
                  (unsigned)ntohs(from.sin_port));
}

static int set_flag_option(int32_t s, int option)
{
    int on = 1;
    return setsockopt(s, SOL_SOCKET, option, (const char*)&on, sizeof on);
}

// Connects in non-blocking mode so that the time-out is the caller's and not the system's. Returns
// a blocking socket the caller must close, or -1 with the socket already closed.
int32_t net_tcp_connect(const char* host, int port, int timeout_ms)
{
    uint32_t address;
    if (net_startup() != 0 || net_resolve(host, &address, port) != 0)
        return -1;
    int32_t s = socket_or_error(SOCK_STREAM, IPPROTO_TCP);
    if (s < 0)
        return -1;
    sockaddr_in to = ipv4_address(address, port);
    sock_set_blocking(s, false);
    // A result of 0 means the connection was made at once, so the wait is skipped.
    if (connect(s, (const sockaddr*)&to, sizeof to) != 0) {
        if (!sock_error_is_pending(sock_last_error())) {
            sock_close(s);
            net_set_error("Cannot connect to %s:%d (connection refused or no route)", host, port);
            return -1;
        }
        if (!net_wait(s, 1, timeout_ms)) {
            sock_close(s);
            net_set_error("Connection to %s:%d timed out", host, port);
            return -1;
        }
        // Writable means only that the attempt is over; SO_ERROR tells whether it succeeded.
        if (pending_socket_error(s) != 0) {
            sock_close(s);
            net_set_error("Cannot connect to %s:%d (connection refused or no route)", host, port);
            return -1;
        }
    }
    // Back to blocking, because net_send_all counts a send that would block as a failure.
    sock_set_blocking(s, true);
    return s;
}

// For request-answer traffic: with Nagle's rule a second small write waits for the
// peer's delayed acknowledgement of the first, tens of milliseconds on loopback.
int net_set_no_delay(int32_t sock)
{
    int on = 1;
    return setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, (const char*)&on, sizeof on) == 0 ? 0 : -1;
}

// Loops because send may take only part of the bytes. After -1 some of them may already have gone
// out, so the call cannot simply be repeated on the same stream.
int net_send_all(int32_t sock, const char* bytes, size_t length)
{
    while (length > 0) {
        // Winsock's send takes an int length, so a larger block goes out in pieces of at most
        // 0x40000000 bytes.
        int chunk = length > 0x40000000 ? 0x40000000 : (int)length;
        int sent = (int)send(sock, bytes, chunk, k_send_flags);
        if (sent <= 0) {
            net_set_error("Send failed - connection closed (%s)", net_wsa_error_text());
            return -1;
        }
        bytes += sent;
        length -= (size_t)sent;
    }
    return 0;
}

int net_recv(int32_t sock, char* buffer, int size)
{
    int n = (int)recv(sock, buffer, size, 0);
    if (n < 0)
        net_set_error("Receive failed (%s)", net_wsa_error_text());
    return n;
}

// Returns -2 when nothing has arrived. A peer that closed makes the socket readable, so that case
// passes on to net_recv and gives 0.
int net_recv_nowait(int32_t sock, char* buffer, int size)
{
    if (!net_select(sock, 0, 0))
        return -2;
    return net_recv(sock, buffer, size);
}

int net_select(int32_t sock, int write, int timeout_ms)
{
    // A negative time-out becomes 0, since poll would take it as waiting for ever.
    return sock_ready(sock, write, timeout_ms < 0 ? 0 : timeout_ms);
}

// Short slices so the idle hook can keep the window responsive during long waits.
int net_wait(int32_t sock, int write, int timeout_ms)
{
    if (!g_net_idle_hook || timeout_ms <= 0)
        return net_select(sock, write, timeout_ms);
    // Runs once before the first slice and again after each empty one: 250 ms is waited as 100,
    // 100 and 50, with up to four hook calls. Only the slices are counted, not the time the hook
    // takes.
    g_net_idle_hook();
    int remaining = timeout_ms;
    while (remaining > 0) {
        int slice = remaining < 100 ? remaining : 100;
        if (net_select(sock, write, slice))
            return 1;
        g_net_idle_hook();
        remaining -= slice;
    }
    return 0;
}

int net_wait_readable(int32_t sock, int timeout_ms) { return net_wait(sock, 0, timeout_ms); }

void net_close_socket(int32_t sock)
{
    if (sock >= 0)
        sock_close(sock);
}

int32_t net_tcp_listen(int port)
{
    if (net_startup() != 0)
        return -1;
    int32_t s = socket_or_error(SOCK_STREAM, IPPROTO_TCP);
    if (s < 0)
        return -1;
    // Must come before bind to have an effect.
    set_flag_option(s, SO_REUSEADDR);
    sockaddr_in at = ipv4_address(htonl(INADDR_ANY), port);
    if (bind(s, (const sockaddr*)&at, sizeof at) != 0) {
        sock_close(s);
        net_set_error("Port %d is busy or not allowed", port);
        return -1;
    }
    if (listen(s, 8) != 0) {
        sock_close(s);
        net_set_error("Cannot listen on port %d", port);
        return -1;
    }
    return s;
}

// Polls first so a caller's loop never blocks when no client is waiting.
int32_t net_accept(int32_t listener, char* peer_out, size_t peer_size)
{
    if (!net_select(listener, 0, 0))
        return -2;
    sockaddr_in from = {};
    socklen_t size = sizeof from;
    int32_t s = (int32_t)accept(listener, (sockaddr*)&from, &size);
    // A client can vanish between the poll and the accept; that also counts as nobody waiting and
    // leaves the error text alone.
    if (s < 0)
        return -2;
    format_peer(from, peer_out, peer_size);
    return s;
}

// With port 0 the socket stays unbound and the system picks a local port at the first send.
int32_t net_udp_open(int port)
{
    if (net_startup() != 0)
        return -1;
    int32_t s = socket_or_error(SOCK_DGRAM, IPPROTO_UDP);
    if (s < 0)
        return -1;
    // Without this option the system refuses to send to a broadcast address.
    set_flag_option(s, SO_BROADCAST);
    sockaddr_in at = ipv4_address(htonl(INADDR_ANY), port);
    if (port > 0 && bind(s, (const sockaddr*)&at, sizeof at) != 0) {
        sock_close(s);
        net_set_error("UDP port %d is busy", port);
        return -1;
    }
    return s;
}

// Resolves the host on every call, so a name instead of a dotted address can block in the look-up.
// The library must already be started, which net_udp_open has done.
int net_udp_send(int32_t sock, const char* host, int port, const char* bytes, int length)
{
    uint32_t address;
    if (net_resolve(host, &address, port) != 0)
        return -1;
    sockaddr_in to = ipv4_address(address, port);
    if (sendto(sock, bytes, length, k_send_flags, (const sockaddr*)&to, sizeof to) < 0) {
        net_set_error("UDP send failed (%s)", net_wsa_error_text());
        return -1;
    }
    return 0;
}

// Takes one datagram per call. Here 0 means an empty datagram and not the end of a stream; -2
// means none is waiting.
int net_udp_recv(int32_t sock, char* buffer, int size, char* sender_out, size_t sender_size)
{
    if (!net_select(sock, 0, 0))
        return -2;
    sockaddr_in from = {};
    socklen_t from_size = sizeof from;
    int n = (int)recvfrom(sock, buffer, size, 0, (sockaddr*)&from, &from_size);
    if (n < 0) {
        net_set_error("UDP receive failed (%s)", net_wsa_error_text());
        return -1;
    }
    format_peer(from, sender_out, sender_size);
    return n;
}
