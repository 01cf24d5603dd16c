// Static checks that run after parsing and before anything runs.
#pragma once

// One warning per module class whose built-ins the program uses without USE.
void check_use_warnings();
