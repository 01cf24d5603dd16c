// Static checks that run after parsing and before anything runs: the errors the grammar
// cannot see, then the warnings.
#pragma once

// Every check in its order; errors go through report_check_error, warnings to stderr.
void run_static_checks();
// One warning per module class whose built-ins the program uses without USE.
void check_use_warnings();
