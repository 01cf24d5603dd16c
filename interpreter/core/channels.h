// File channels #1 to #255 (#0 is the console): the channel record, the lookup and its
// error routines, the stream primitives sequential and record statements share, and the
// statements that open, close, position and query a channel.
#pragma once

#include <cstdint>
#include <cstdio>

struct Node;

constexpr int CHANNEL_LAST = 255;

enum ChannelAccess : int32_t { CHANNEL_INPUT = 1, CHANNEL_OUTPUT = 2, CHANNEL_OUTIN = 3 };
enum ChannelOrganization : int32_t { ORG_SEQUENTIAL = 0, ORG_RELATIVE = 1, ORG_RANDOM = 2 };
enum ChannelLastOp : int32_t { LASTOP_NONE = 0, LASTOP_READ = 1, LASTOP_WRITE = 2 };

struct FieldDef {
    const char* name;  // owned by the program tree
    int32_t width;
    Node* variable;    // a name node for the field's variable, owned by the channel
};

// A closed channel is all zero; file == nullptr is the only "is open" test.
struct Channel {
    FILE* file;
    char* path;
    int32_t access;
    int32_t organization;
    int32_t classic_open;
    int32_t last_op;
    int32_t record_size;
    int32_t current_record;
    int32_t column;
    char** items;
    int32_t item_count;
    int32_t item_pos;
    FieldDef* fields;
    int32_t field_count;
};

// Lookup and errors; all of them set the file error class and raise on failure.
Channel* channel_for_file_op(double number);
[[noreturn]] void raise_bad_channel_number();
[[noreturn]] void raise_channel_output_only(Channel* channel);
[[noreturn]] void raise_channel_input_only(Channel* channel);
[[noreturn]] void raise_channel_wrong_organization(Channel* channel, int organization,
                                                   const char* statement);
int channel_number(const Channel* channel);
// The lowest closed channel 1-255, or 0 when all are open.
int channel_first_free();

// Stream primitives.
void channel_switch_to_reading(Channel* channel);
void channel_switch_to_writing(Channel* channel);
void channel_discard_items(Channel* channel);
int64_t channel_length(Channel* channel);
int64_t channel_record_count(Channel* channel);  // whole records of a record file
int64_t channel_position(Channel* channel);
void channel_seek(Channel* channel, int64_t offset, int origin);
int channel_has_more_data(Channel* channel);
char* channel_read_line(Channel* channel);  // heap text (std::free), nullptr at end of file
char* channel_next_item(Channel* channel);  // heap text owned by the caller
void assign_channel_item(Node* target, char* text, Channel* channel);
void channel_prepare_sequential_write(Channel* channel);
void channel_drop_fields(Channel* channel);
void close_all_channels();

// Statements.
int exec_open(Node* node);
int exec_close(Node* node);
int exec_erase_channel(Node* node);
int exec_set_channel(Node* node);
int exec_ask_channel(Node* node);

// Record files and the record statements (records.cpp).
void channel_seek_record(Channel* channel, int32_t record);
int32_t channel_write_record(Channel* channel, int32_t record, const char* bytes);
char* channel_read_record(Channel* channel, int32_t record);  // record_size bytes + NUL
int exec_field(Node* node);
int exec_get(Node* node);
int exec_put(Node* node);
int exec_write_channel(Node* node);
int exec_read_channel(Node* node);
