// Receiving from a NetStream without waiting: what is there now, or nothing. A TLS record
// that has arrived only in part is kept by the TLS layer for the next call instead of
// being waited for.
#pragma once

#include "devices/tls_stream.h"

constexpr int NET_NOTHING_YET = -2;

// Bytes received (> 0), 0 at the end of the stream, NET_NOTHING_YET when nothing can be
// read now, -1 with the error text.
int net_stream_recv_nowait(NetStream* stream, char* buffer, int size);
