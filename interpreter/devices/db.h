// The database room as the rest of the interpreter sees it: the DB built-ins are
// db_builtin (declared with the dispatcher's handlers); the end of a run closes what the
// program left open.
#pragma once

// Closes every open database with its queries. Safe to call more than once.
void db_shutdown();
