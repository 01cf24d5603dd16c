// Control transfers that are not plain sequencing: calls of the program's SUB, FUNCTION
// and DEF procedures, RETURN, TRY ... CATCH, ERROR, STOP, the ONSTOP handler, and the
// clock and stop-aware sleep that DELAY and the device waits use.
#pragma once

#include <cstdint>

#include "core/errors.h"
#include "core/node.h"
#include "core/symbols.h"
#include "core/value.h"

constexpr int CALL_DEPTH_MAX = 1000;

extern int32_t g_call_depth;
extern CallRecord g_call_records[CALL_DEPTH_MAX + 1];
extern Procedure* g_onstop_handler;
extern char g_err_text[ERROR_TEXT_SIZE];  // ERR$
extern int32_t g_err_line;                // ERRLINE
extern int32_t g_err_code;                // ERRCODE

Value* call_procedure(Value* result, Procedure* proc, Node* first_argument);
// A FUNCTION or DEF whose result and parameters are plain numbers, given a number for
// each parameter: the call as call_procedure makes it, without Values.
double call_numeric_function(Procedure* proc, const double* args);

// Statement kinds of this file, called by exec_statement.
int exec_call_statement(Node* node);
int exec_return(Node* node);
int exec_error(Node* node);
int exec_stop(Node* node);
int exec_try(Node* node);
int exec_onstop(Node* node);

void error_jump_enter_toplevel(ErrorTarget* saved);
void error_jump_restore(const ErrorTarget* saved);
[[noreturn]] void run_onstop_handler();
double clock_ms();
void delay_ms(double ms);
