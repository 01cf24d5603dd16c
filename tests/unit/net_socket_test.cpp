// The IPv4 socket layer against a listener the test starts on 127.0.0.1 at an ephemeral
// port: connect, whole sends of large buffers, receives, readiness waits with and without
// data, the idle hook's slices, refused connects, accepting, UDP datagrams both ways and
// dotted host texts. Time-outs here are
// only generous bounds; no case depends on how fast the machine is.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "devices/net_socket.h"

namespace {

// What the accepting thread does with its one connection: echo returns what it reads, sink
// collects a known number of bytes and sends a two-byte verdict, and close_at_once skips the read
// loop altogether.
enum class PeerMode { echo, sink, close_at_once };

// A listening socket and its port in host byte order. Nothing closes the socket by itself; whoever
// asked for the listener has to do it.
struct Listener {
    int32_t sock;
    int port;
};

// The port is left to the system and read back after bind, so a test needs no fixed port that
// might be taken. net_startup goes first because Windows needs Winsock started before the raw
// socket calls. Failed checks are recorded but do not stop the function.
Listener listen_on_loopback()
{
    EXPECT_EQ(net_startup(), 0);
    Listener l = {(int32_t)socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), 0};
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = 0;
    EXPECT_EQ(bind(l.sock, (const sockaddr*)&at, sizeof at), 0);
    EXPECT_EQ(listen(l.sock, 4), 0);
    // getsockname reads the size of the address buffer from here and writes the used size back.
    socklen_t size = sizeof at;
    EXPECT_EQ(getsockname(l.sock, (sockaddr*)&at, &size), 0);
    l.port = ntohs(at.sin_port);
    return l;
}

// i * 7 alone would repeat after 256 bytes; adding i / 251 shifts the pattern as it goes on. Byte
// 0 is 0, but byte 256 is (1792 + 1) & 0xFF = 1, so a block that is lost, doubled or moved shows
// up in a comparison.
std::string pattern_bytes(size_t length)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; i++)
        bytes[i] = (char)((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// One accepted connection: echo until the client closes, or swallow expected_length bytes
// and answer "OK" or "BAD", or close without a word.
void serve_one(int32_t listener, PeerMode mode, size_t expected_length, std::string* report)
{
    // Blocks until a client connects, so a test has to connect before it joins this thread.
    int32_t peer = (int32_t)accept(listener, nullptr, nullptr);
    if (peer < 0) {
        *report = "accept failed";
        return;
    }
    std::vector<char> buffer(65536);
    std::string received;
    while (mode != PeerMode::close_at_once) {
        // The sink stops by count, not at the end of the stream, because the client keeps the
        // connection open while it waits for the verdict.
        if (mode == PeerMode::sink && received.size() >= expected_length)
            break;
        int n = (int)recv(peer, buffer.data(), (int)buffer.size(), 0);
        // Zero means that the client closed, which is how an echo peer normally ends.
        if (n <= 0)
            break;
        if (mode == PeerMode::sink) {
            received.append(buffer.data(), (size_t)n);
            continue;
        }
        // send may take only part of the bytes, so it is repeated from the first one not yet sent.
        for (int sent = 0; sent < n;) {
            int k = (int)send(peer, buffer.data() + sent, n - sent, 0);
            if (k <= 0)
                break;
            sent += k;
        }
    }
    if (mode == PeerMode::sink) {
        const char* answer = received == pattern_bytes(expected_length) ? "OK" : "BAD";
        // Two bytes go out for either verdict, because the client reads exactly two.
        send(peer, answer, 2, 0);
    }
    *report = "done";
    net_close_socket(peer);
}

// The thread holds a pointer to report, so a Peer must stay where it is until stop_peer has joined
// the thread.
struct Peer {
    Listener listener;
    std::thread thread;
    std::string report;
};

// The listener is already listening when the thread starts. A client may therefore connect before
// accept runs; the connection waits in the backlog.
void start_peer(Peer* p, PeerMode mode, size_t expected_length = 0)
{
    p->listener = listen_on_loopback();
    p->thread = std::thread(serve_one, p->listener.sock, mode, expected_length, &p->report);
}

// Close the client socket before calling this when the peer echoes: its loop ends only when recv
// returns zero or an error, and join would wait for that. The join also makes report ready to
// read, and the listener is closed only once the thread no longer uses it.
void stop_peer(Peer* p)
{
    p->thread.join();
    net_close_socket(p->listener.sock);
    EXPECT_EQ(p->report, "done");
}

// Collects data until at least length bytes are in. A time-out, a closed connection or an error
// gives a shorter string, which the caller's comparison then catches. A read may bring more than
// was asked for, so surplus bytes are caught too. The 30 seconds apply to each wait, not to the
// whole transfer.
std::string recv_exactly(int32_t sock, size_t length)
{
    std::string got;
    std::vector<char> buffer(65536);
    while (got.size() < length) {
        if (!net_wait_readable(sock, 30000))
            break;
        int n = net_recv(sock, buffer.data(), (int)buffer.size());
        if (n <= 0)
            break;
        got.append(buffer.data(), (size_t)n);
    }
    return got;
}

struct EchoCase {
    const char* what;
    std::string message;
};

TEST(NetSocket, recv_returns_what_the_echo_peer_was_sent)
{
    // The text with zero bytes needs its explicit length of 5, or the literal would end after "a".
    // 200000 bytes do not fit one 65536-byte buffer, so both ends have to loop.
    const EchoCase cases[] = {
        {"one byte", "x"},
        {"a line", "hello, loopback\r\n"},
        {"zero bytes inside", std::string("a\0b\0c", 5)},
        {"more than one receive buffer", pattern_bytes(200000)},
    };
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A peer serves a single connection, so each case starts a new one.
        Peer peer;
        start_peer(&peer, PeerMode::echo);
        int32_t s = net_tcp_connect("127.0.0.1", peer.listener.port, 10000);
        ASSERT_GE(s, 0) << net_last_error();
        EXPECT_EQ(net_send_all(s, c.message.data(), c.message.size()), 0) << net_last_error();
        EXPECT_EQ(recv_exactly(s, c.message.size()), c.message);
        // This close ends the echo loop; stop_peer would otherwise wait for the thread without
        // end.
        net_close_socket(s);
        stop_peer(&peer);
    }
}

TEST(NetSocket, send_all_delivers_a_buffer_of_megabytes_whole)
{
    // This is 48 full peer buffers of 65536 bytes and 17 bytes more, so the last read is a partial
    // one. A sink is used because it sends nothing until the data is in, so the two ends cannot
    // block each other with full send buffers.
    const size_t length = 3 * 1024 * 1024 + 17;
    Peer peer;
    start_peer(&peer, PeerMode::sink, length);
    int32_t s = net_tcp_connect("127.0.0.1", peer.listener.port, 10000);
    ASSERT_GE(s, 0) << net_last_error();
    std::string bytes = pattern_bytes(length);
    EXPECT_EQ(net_send_all(s, bytes.data(), bytes.size()), 0) << net_last_error();
    EXPECT_EQ(recv_exactly(s, 2), "OK");
    net_close_socket(s);
    stop_peer(&peer);
}

TEST(NetSocket, wait_readable_times_out_without_data_and_wakes_with_it)
{
    Peer peer;
    start_peer(&peer, PeerMode::echo);
    int32_t s = net_tcp_connect("127.0.0.1", peer.listener.port, 10000);
    ASSERT_GE(s, 0) << net_last_error();
    char buffer[16];
    // The echo peer has been sent nothing yet, so the wait has to run out.
    EXPECT_EQ(net_wait_readable(s, 200), 0);
    // -2 means that nothing has arrived yet. It must stay distinct from 0, which means that the
    // peer closed.
    EXPECT_EQ(net_recv_nowait(s, buffer, sizeof buffer), -2);
    ASSERT_EQ(net_send_all(s, "q", 1), 0);
    EXPECT_EQ(net_wait_readable(s, 30000), 1);
    EXPECT_EQ(net_recv_nowait(s, buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], 'q');
    net_close_socket(s);
    stop_peer(&peer);
}

TEST(NetSocket, recv_gives_zero_when_the_peer_closed)
{
    Peer peer;
    start_peer(&peer, PeerMode::close_at_once);
    int32_t s = net_tcp_connect("127.0.0.1", peer.listener.port, 10000);
    ASSERT_GE(s, 0) << net_last_error();
    char buffer[16];
    // A closed connection counts as readable, so the wait wakes up although no byte came; only the
    // receive that follows tells the two apart.
    EXPECT_EQ(net_wait_readable(s, 30000), 1);
    EXPECT_EQ(net_recv_nowait(s, buffer, sizeof buffer), 0);
    net_close_socket(s);
    stop_peer(&peer);
}

// The hook takes no arguments, so the count has to live outside the test.
static int g_idle_calls;
static void count_idle_call() { g_idle_calls++; }

struct IdleCase {
    int timeout_ms;
    int calls;  // once before the first slice, then once after each empty slice
};

TEST(NetSocket, idle_hook_runs_before_the_wait_and_after_each_empty_slice)
{
    // The counts fit slices of 100 ms. A wait of 50 or 100 is one slice, giving one call before
    // and one after it; 250 is split into 100, 100 and 50, giving 1 + 3 = 4. A zero time-out only
    // polls and never calls the hook.
    const IdleCase cases[] = {{0, 0}, {50, 2}, {100, 2}, {250, 4}};
    Peer peer;
    start_peer(&peer, PeerMode::echo);
    // Nothing is ever sent on this connection, so each wait below runs its full time and returns
    // 0.
    int32_t s = net_tcp_connect("127.0.0.1", peer.listener.port, 10000);
    ASSERT_GE(s, 0) << net_last_error();
    g_net_idle_hook = count_idle_call;
    for (const IdleCase& c : cases) {
        SCOPED_TRACE(c.timeout_ms);
        g_idle_calls = 0;
        EXPECT_EQ(net_wait_readable(s, c.timeout_ms), 0);
        EXPECT_EQ(g_idle_calls, c.calls);
    }
    // The hook is global; left in place it would go on counting in the tests that run after this
    // one.
    g_net_idle_hook = nullptr;
    net_close_socket(s);
    stop_peer(&peer);
}

TEST(NetSocket, connect_to_a_closed_port_reports_refusal_or_time_out)
{
    // Opening and closing a listener yields a port number on which nobody should be listening any
    // more.
    Listener gone = listen_on_loopback();
    net_close_socket(gone.sock);
    // Whether the attempt is refused or runs out of time depends on the system, so both texts are
    // prepared and either one passes.
    char refused[120], timed_out[120];
    std::snprintf(refused, sizeof refused,
                  "Cannot connect to 127.0.0.1:%d (connection refused or no route)", gone.port);
    std::snprintf(timed_out, sizeof timed_out, "Connection to 127.0.0.1:%d timed out", gone.port);
    EXPECT_EQ(net_tcp_connect("127.0.0.1", gone.port, 5000), -1);
    // Copied at once, before another network call can replace the text.
    std::string message = net_last_error();
    EXPECT_TRUE(message == refused || message == timed_out) << message;
}

struct ResolveCase {
    const char* host;
    unsigned char bytes[4];
};

TEST(NetSocket, dotted_host_texts_are_used_without_a_look_up)
{
    const ResolveCase cases[] = {
        {"10.0.0.5", {10, 0, 0, 5}},
        {"127.0.0.1", {127, 0, 0, 1}},
        {"192.168.200.254", {192, 168, 200, 254}},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.host);
        uint32_t address = 0;
        ASSERT_EQ(net_resolve(c.host, &address, 80), 0);
        EXPECT_EQ(std::memcmp(&address, c.bytes, 4), 0);
    }
}

TEST(NetSocket, accept_polls_and_names_the_peer)
{
    Listener l = listen_on_loopback();
    char peer[32] = "";
    // With no client waiting, net_accept must return -2 at once instead of blocking.
    EXPECT_EQ(net_accept(l.sock, peer, sizeof peer), -2);
    // This succeeds before anyone accepts, because the system completes the connection for the
    // listen queue.
    int32_t client = net_tcp_connect("127.0.0.1", l.port, 10000);
    ASSERT_GE(client, 0) << net_last_error();
    // A listening socket becomes readable when a connection is queued, so the accept below finds
    // one.
    ASSERT_EQ(net_wait_readable(l.sock, 30000), 1);
    int32_t served = net_accept(l.sock, peer, sizeof peer);
    ASSERT_GE(served, 0);
    // rfind with position 0 matches only at the start. The port after the colon is picked by the
    // system and cannot be known here.
    EXPECT_EQ(std::string(peer).rfind("127.0.0.1:", 0), 0u) << peer;
    ASSERT_EQ(net_send_all(served, "hi", 2), 0);
    EXPECT_EQ(recv_exactly(client, 2), "hi");
    net_close_socket(served);
    net_close_socket(client);
    net_close_socket(l.sock);
}

// sin_port stays zero from the initialiser, so the system picks a port, which is returned through
// port in host order. The caller closes the socket.
int32_t udp_on_loopback(int* port)
{
    EXPECT_EQ(net_startup(), 0);
    int32_t s = (int32_t)socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(s, (const sockaddr*)&at, sizeof at), 0);
    socklen_t size = sizeof at;
    EXPECT_EQ(getsockname(s, (sockaddr*)&at, &size), 0);
    *port = ntohs(at.sin_port);
    return s;
}

struct UdpCase {
    const char* what;
    std::string datagram;
};

TEST(NetSocket, udp_datagrams_arrive_whole_and_name_their_sender)
{
    const UdpCase cases[] = {
        {"short", "ping"},
        {"zero bytes inside", std::string("a\0b", 3)},
        {"several kilobytes", pattern_bytes(8000)},
    };
    int port = 0;
    int32_t receiver = udp_on_loopback(&port);
    // The sender's own port is not known to the test; the receiver learns it from the address that
    // comes with the datagram.
    int32_t sender = net_udp_open(0);
    ASSERT_GE(sender, 0) << net_last_error();
    std::vector<char> buffer(65536);
    char from[32];
    // An empty queue gives -2, the same answer as for a stream socket without data.
    EXPECT_EQ(net_udp_recv(receiver, buffer.data(), (int)buffer.size(), from, sizeof from), -2);
    for (const UdpCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(net_udp_send(sender, "127.0.0.1", port, c.datagram.data(),
                               (int)c.datagram.size()), 0) << net_last_error();
        ASSERT_EQ(net_wait_readable(receiver, 30000), 1);
        // One receive takes one whole datagram, so there is no loop here; the buffer only has to
        // be larger than the biggest case, 8000 bytes.
        int n = net_udp_recv(receiver, buffer.data(), (int)buffer.size(), from, sizeof from);
        ASSERT_EQ(n, (int)c.datagram.size()) << net_last_error();
        EXPECT_EQ(std::string(buffer.data(), (size_t)n), c.datagram);
        std::string sender_text = from;
        ASSERT_EQ(sender_text.rfind("127.0.0.1:", 0), 0u) << sender_text;
        int reply_port = std::atoi(sender_text.c_str() + 10);
        ASSERT_EQ(net_udp_send(receiver, "127.0.0.1", reply_port, "ack", 3), 0) << net_last_error();
        ASSERT_EQ(net_wait_readable(sender, 30000), 1);
        // A null buffer of size 0 says that the sender's address is not wanted; the 3 is the
        // length of "ack".
        EXPECT_EQ(net_udp_recv(sender, buffer.data(), (int)buffer.size(), nullptr, 0), 3);
    }
    net_close_socket(sender);
    net_close_socket(receiver);
}

TEST(NetSocket, close_of_no_socket_does_nothing)
{
    // -1 is what a failed connect returns, so clean-up code may pass it on. The test passes if the
    // call simply returns.
    net_close_socket(-1);
}

}  // namespace
