// What the db_*.cpp files share and nothing else includes: the handle table, the
// evaluated arguments of one call, and the SQLite helpers. Values reach SQLite only as
// bound parameters; the binding itself puts nothing into SQL text but quoted names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/value.h"
#include "sqlite3.h"

constexpr int DB_HANDLES_MAX = 256;
constexpr int DB_BUSY_TIMEOUT_MS = 2000;
constexpr int DB_MESSAGE_SIZE = 300;  // SQLite's own messages are cut to 299 bytes

enum DbHandleKind : int32_t {
    DB_FREE = 0,
    DB_DATABASE = 1,
    DB_QUERY = 2,
};

struct DbHandle {
    int32_t kind;
    int32_t number;    // what the program sees; never reused while it runs
    sqlite3* db;       // a query keeps its database's connection
    sqlite3_stmt* stmt;  // queries only
    int32_t owner;     // a query's database number
    int32_t has_row;   // 1 once DBNEXT gave a row
};

// ---- Handles (db_handles.cpp) ------------------------------------------------------

// The first free record, zeroed, with kind and the next number; nullptr when all are used.
DbHandle* db_alloc_handle(int32_t kind);
DbHandle* db_find_handle(int32_t number);
int32_t db_numbers_issued();
[[noreturn]] void db_raise_table_full();
DbHandle* db_get_database(double number, const char* name);
DbHandle* db_get_query(double number, const char* name);
// Finalizes the database's queries, closes its connection and frees the record.
void db_close_database(DbHandle* handle);
void db_free_query(DbHandle* handle);

// ---- Arguments of one call (db_builtin.cpp) ------------------------------------------

// The call's own list: a DB built-in whose arguments run program code that calls DB
// built-ins again must not see its values freed under it.
struct DbArgs {
    std::vector<Value> values;

    DbArgs() = default;
    DbArgs(const DbArgs&) = delete;
    DbArgs& operator=(const DbArgs&) = delete;
    ~DbArgs()
    {
        for (Value& v : values)
            value_release(&v);
    }
    int count() const { return static_cast<int>(values.size()); }
};

double db_arg_number(const DbArgs& args, int index, const char* name);
const char* db_arg_string(const DbArgs& args, int index, const char* name);
// The separator argument at index ("," when it is not given).
char db_separator_arg(const DbArgs& args, int index, const char* name);

// ---- SQLite helpers (db_sql.cpp) ---------------------------------------------------

// A prepared statement that is finalized when it goes out of scope, unless released.
struct DbStatement {
    sqlite3_stmt* stmt = nullptr;

    DbStatement() = default;
    DbStatement(const DbStatement&) = delete;
    DbStatement& operator=(const DbStatement&) = delete;
    ~DbStatement() { sqlite3_finalize(stmt); }
    void finalize()
    {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    sqlite3_stmt* release()
    {
        sqlite3_stmt* taken = stmt;
        stmt = nullptr;
        return taken;
    }
};

// The connection's last message, cut to at most 299 bytes on a character boundary.
void db_sqlite_message(sqlite3* db, char out[DB_MESSAGE_SIZE]);
// "name: message"; the statement, when given, is finalized first.
[[noreturn]] void db_raise_sqlite_error(sqlite3* db, DbStatement* statement, const char* name);
// The parameter count message; the statement, when given, is finalized first.
[[noreturn]] void db_raise_parameter_count(int parameters, int values, DbStatement* statement,
                                           const char* name);
// Parameters 1..min(count, the statement's) get the values in order.
void db_bind_values(sqlite3_stmt* stmt, const Value* values, int count);
// A column as the program reads it: floats in the interpreter's number text, NULL and
// blobs as "".
std::string db_column_text(sqlite3_stmt* stmt, int column);
bool db_is_number_text(const char* text, bool allow_leading_zero);
// The name as an SQL identifier: in double quotes, inner double quotes doubled.
std::string db_quote_name(const std::string& name);

// ---- CSV import and export (db_csv.cpp) ----------------------------------------------

void db_import(Value* result, const DbArgs& args, const char* name);
void db_export(Value* result, const DbArgs& args, const char* name);
// The import on a connection and a file path; the number of rows stored.
int64_t db_import_file(sqlite3* db, const std::string& table, const char* path, char separator,
                       const char* name);
