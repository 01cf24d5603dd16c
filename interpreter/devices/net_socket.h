// IPv4 socket layer shared by every network user: start-up, name look-up, connect with a
// time-out, sending and receiving, listening and accepting, UDP datagrams, and waits that
// keep the UI alive through an idle hook.
// Functions return plain result codes and leave their failure text in g_net_error;
// none raises a runtime error. Sockets are plain int32 numbers, -1 for none.
#pragma once

#include <cstddef>
#include <cstdint>

extern char g_net_error[300];
extern int g_net_started;
extern void (*g_net_idle_hook)(void);

int net_startup();
void net_cleanup();
// The address comes out in network byte order.
int net_resolve(const char* host, uint32_t* address_out, int port);
int32_t net_tcp_connect(const char* host, int port, int timeout_ms);
// Small writes leave at once instead of waiting for the acknowledgement of the last one.
int net_set_no_delay(int32_t sock);
int net_send_all(int32_t sock, const char* bytes, size_t length);
int net_recv(int32_t sock, char* buffer, int size);
int net_recv_nowait(int32_t sock, char* buffer, int size);
int net_select(int32_t sock, int write, int timeout_ms);
int net_wait(int32_t sock, int write, int timeout_ms);
int net_wait_readable(int32_t sock, int timeout_ms);
void net_close_socket(int32_t sock);
int32_t net_tcp_listen(int port);
int32_t net_accept(int32_t listener, char* peer_out, size_t peer_size);
int32_t net_udp_open(int port);
int net_udp_send(int32_t sock, const char* host, int port, const char* bytes, int length);
int net_udp_recv(int32_t sock, char* buffer, int size, char* sender_out, size_t sender_size);

void net_set_error(const char* format, ...);
const char* net_last_error();
const char* net_wsa_error_text();
