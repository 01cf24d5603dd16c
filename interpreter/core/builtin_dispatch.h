// Calls of built-in functions: the ERRCODE class of the call, argument evaluation and
// counting against the table, and the routing by id to the handler of each module.
#pragma once

#include "core/node.h"
#include "core/value.h"

// A handler of built-ins that take evaluated arguments: it fills result (a zeroed
// Value) and must neither keep nor release args; the dispatcher releases them.
using ModuleHandler = void (*)(Value* result, int id, Value* args, int count, const char* name);
// A handler of built-ins that take array names or raw arguments: it evaluates the
// argument nodes itself.
using NodeHandler = void (*)(Value* result, int id, Node* first_argument, const char* name);

constexpr int BUILTIN_ARGS_MAX = 8;

Value* builtin_call(Value* result, int id, Node* first_argument);
Value* builtin_dispatch(Value* result, int id, Node* first_argument);

double arg_number(const Value* args, int index, const char* name);
const char* arg_string(const Value* args, int index, const char* name);
[[noreturn]] void raise_argument_not_number(int index, const char* name);
[[noreturn]] void raise_argument_not_string(int index, const char* name);

// For node handlers: the number of argument nodes, and the count check with the
// dispatcher's own message.
int count_argument_nodes(const Node* first_argument);
void require_argument_count(const Node* first_argument, int min, int max, const char* name);

// The core's handlers, one per file.
void math_builtin(Value* result, int id, Value* args, int count, const char* name);
void text_builtin(Value* result, int id, Value* args, int count, const char* name);
void system_builtin(Value* result, int id, Value* args, int count, const char* name);
void array_builtin(Value* result, int id, Node* first_argument, const char* name);

// The database room (devices/db_builtin.cpp): every DB id, with its argument nodes.
void db_builtin(Value* result, int id, Node* first_argument, const char* name);

// The sound and serial rooms (devices/snd_builtin.cpp, devices/ser_builtin.cpp).
void snd_builtin(Value* result, int id, Value* args, int count, const char* name);
void ser_builtin(Value* result, int id, Value* args, int count, const char* name);
void ser_builtin_arrays(Value* result, int id, Node* first_argument, const char* name);
// The network room (devices/net_builtin.cpp, devices/net_builtin_arrays.cpp).
void net_builtin(Value* result, int id, Value* args, int count, const char* name);
void net_builtin_arrays(Value* result, int id, Node* first_argument, const char* name);

// The file rooms: channels (EOF, LOF) and the file system built-ins.
void channel_builtin(Value* result, int id, Value* args, int count, const char* name);
void fs_builtin(Value* result, int id, Value* args, int count, const char* name);
void fs_node_builtin(Value* result, int id, Node* first_argument, const char* name);
// Rooms that are not part of this interpreter yet: each ends with a runtime error that
// names the built-in and says which part is missing.
void gui_dispatch_function(Value* result, int id, Value* args, int count, const char* name);
void gui_node_builtin(Value* result, int id, Node* first_argument, const char* name);
