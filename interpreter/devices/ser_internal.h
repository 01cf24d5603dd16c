// What the serial room's files share: the port records with their receive buffers, the
// buffer and line logic, and the driver seam behind which the Windows communications
// calls sit (a test puts a fake port there). Only the room and its tests include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/value.h"

constexpr int SER_PORT_MAX = 16;
constexpr size_t SER_NAME_SIZE = 64;
constexpr size_t SER_ERROR_SIZE = 200;
constexpr size_t SER_READ_PIECE = 4096;
constexpr size_t SER_BUFFER_LIMIT = 4194304;  // beyond it the older half is dropped

struct SerSettings {
    uint32_t speed;
    int data_bits;  // 5-8
    char parity;    // 'N', 'E' or 'O'
    int stop_bits;  // 1 or 2
};

// The system's side of a port. Every call returns 0, or the system's error code of the
// call that failed.
struct SerDriver {
    uint32_t (*open)(const char* device_path, intptr_t* handle);
    // Line settings, flow control off, non-blocking reads, 5 s write limit, purged queues.
    uint32_t (*configure)(intptr_t handle, const SerSettings* settings);
    uint32_t (*waiting)(intptr_t handle, uint64_t* count);
    uint32_t (*read)(intptr_t handle, uint8_t* buffer, uint32_t size, uint32_t* got);
    uint32_t (*write)(intptr_t handle, const uint8_t* bytes, uint32_t size, uint32_t* written);
    void (*close)(intptr_t handle);
    // The system's device names, each ended by a zero byte; false when it has no list.
    bool (*device_names)(std::vector<char>* names);
    // The system's message for an error code, "" when it has none.
    std::string (*error_message)(uint32_t code);
};

const SerDriver* ser_platform_driver();
// Tests put a fake port here; nullptr puts the platform's driver back.
void ser_set_driver(const SerDriver* driver);
const SerDriver* ser_driver();

struct SerialPort {
    int32_t open;
    intptr_t handle;
    std::vector<uint8_t> data;  // received, not yet taken; its capacity is managed here
    char name[SER_NAME_SIZE];
};

extern SerialPort g_ser_ports[SER_PORT_MAX + 1];  // record 0 is never used
extern char g_ser_error[SER_ERROR_SIZE];

// "context: system message" into g_ser_error ("error" when the system has no text;
// code 0 after a short write means the write limit ran out).
void ser_set_system_error(const char* context, uint32_t code);

// Moves everything the driver holds into the port's buffer; raises "name: port: why".
void ser_read_available(SerialPort* port, const char* name);
// A string of the first count buffered bytes without zero bytes; count + extra bytes
// leave the buffer.
Value ser_take_text(SerialPort* port, size_t count, size_t extra);
// When a whole line is buffered: 1, and *line gets it (the LF or CR LF is removed too).
int ser_take_line(SerialPort* port, Value* line);
void ser_close_port(SerialPort* port);
// SERIALPORTS$ from the system's device names: the COMn names in number order.
std::string ser_port_list(const std::vector<char>& names);
