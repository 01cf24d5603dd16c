// Calls of built-in functions: the ERRCODE class of the call, argument evaluation and
// counting against the table, and the routing by id to the handler of each module.
#pragma once

#include "core/node.h"
#include "core/value.h"

Value* builtin_call(Value* result, int id, Node* first_argument);
