// Calls of the program's own SUB, FUNCTION and DEF procedures.
#pragma once

#include "core/node.h"
#include "core/symbols.h"
#include "core/value.h"

Value* call_procedure(Value* result, Procedure* proc, Node* first_argument);
