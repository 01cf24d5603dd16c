// Test support: the state a new process starts with, for tests that parse or run one
// program after another in the same process.
#include "program_state.h"

#include "core/errors.h"
#include "core/lexer.h"
#include "core/module.h"
#include "core/parser.h"
#include "core/run.h"
#include "core/symbols.h"
#include "core/value.h"

void reset_program_state()
{
    g_tokens.clear();
    g_token_pos = 0;
    g_in_procedure = 0;
    g_option_base = 0;
    g_angle_degrees = 0;
    g_parse_check_stop = 0;
    g_consts.clear();
    g_data.clear();
    g_data_next = 0;
    g_orphan_statements = nullptr;
    g_procedures = nullptr;
    g_types = nullptr;
    g_modules = nullptr;
    g_aliases = nullptr;
    g_parsing_module = nullptr;
    g_parse_file = nullptr;
    g_cur_file = nullptr;
    g_cur_line = 0;
    g_call_nodes.clear();
    g_program_names.items.clear();
    g_local_names.items.clear();
    g_assigned_names.items.clear();
    g_known_procedures.items.clear();
    for (int i = 0; i < MOD_CLASS_COUNT; i++) {
        g_use_enabled[i] = 0;
        g_use_needed[i] = 0;
        g_use_needed_name[i] = nullptr;
    }
    g_check_only = 0;
    g_error_jmp = 0;
    g_toplevel_jmp = 0;
    check_errors_reset();
}
