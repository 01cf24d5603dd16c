// Fuzz target: DBIMPORT's reading of a CSV file into a database in memory. Byte 0 is the
// separator, byte 1 chooses a new table or an existing one (with a UNIQUE column, so
// that rows can fail), the rest is the file. Whatever the header holds, only the one
// table may exist afterwards, no transaction may stay open, a failing import stores no
// row, and the guessed column types must be the types SQLite stored.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "devices/db_internal.h"

static const char* const CSV_PATH = "fuzz_db_csv_import.csv";

static int64_t single_number(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK ||
        sqlite3_step(stmt) != SQLITE_ROW)
        abort();
    int64_t n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
}

static int64_t table_count(sqlite3* db, const std::string& name)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE name = ?", -1, &stmt,
                           nullptr) != SQLITE_OK)
        abort();
    sqlite3_bind_text(stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) != SQLITE_ROW)
        abort();
    int64_t n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
}

static bool write_file(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(CSV_PATH, "wb");
    if (!file)
        return false;
    bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// Every stored value has a type its guessed column allows: a text in a number column
// would mean that the guess and SQLite's conversion disagree.
static void check_stored_types(sqlite3* db, const std::string& quoted_table)
{
    sqlite3_stmt* columns = nullptr;
    std::string pragma = "PRAGMA table_info(" + quoted_table + ")";
    if (sqlite3_prepare_v2(db, pragma.c_str(), -1, &columns, nullptr) != SQLITE_OK)
        abort();
    while (sqlite3_step(columns) == SQLITE_ROW) {
        std::string name = reinterpret_cast<const char*>(sqlite3_column_text(columns, 1));
        std::string type = reinterpret_cast<const char*>(sqlite3_column_text(columns, 2));
        const char* allowed = type == "INTEGER" ? "'integer', 'real', 'null'"
                              : type == "REAL"  ? "'real', 'null'"
                                                : "'text', 'null'";
        std::string sql = "SELECT count(*) FROM " + quoted_table + " WHERE typeof(" +
                          db_quote_name(name) + ") NOT IN (" + allowed + ")";
        if (single_number(db, sql) != 0)
            abort();
    }
    sqlite3_finalize(columns);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || !write_file(data + 2, size - 2))
        return 0;
    char separator = static_cast<char>(data[0]);
    bool existing = data[1] & 1;
    std::string table = (data[1] & 2) ? "t\"; DROP TABLE x; --" : "t";
    std::string quoted = db_quote_name(table);

    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK)
        abort();
    if (existing) {
        std::string sql = "CREATE TABLE " + quoted + "(a INTEGER UNIQUE, b REAL, c TEXT, d)";
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            abort();
    }
    int64_t imported = -1;
    try {
        imported = db_import_file(db, table, CSV_PATH, separator, "DBIMPORT");
    } catch (const ErrorUnwind&) {
    }
    if (single_number(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'") > 1)
        abort();
    if (!sqlite3_get_autocommit(db))
        abort();
    bool table_exists = table_count(db, table) == 1;
    if (imported >= 0 && !table_exists)
        abort();
    if (table_exists) {
        int64_t rows = single_number(db, "SELECT count(*) FROM " + quoted);
        if (rows != (imported >= 0 ? imported : 0))
            abort();
        if (!existing && imported >= 0)
            check_stored_types(db, quoted);
    }
    sqlite3_close(db);
    std::remove(CSV_PATH);
    return 0;
}
