// The table of open databases and queries: 256 records searched in order, numbers from a
// running counter so that a closed number is never handed out again and can be told
// from one that was never issued. Closing here never raises.
#include "core/errors.h"
#include "devices/db.h"
#include "devices/db_internal.h"

static DbHandle g_db_handles[DB_HANDLES_MAX];
static int32_t g_db_next_number;  // the last number issued

DbHandle* db_alloc_handle(int32_t kind)
{
    for (DbHandle& handle : g_db_handles) {
        if (handle.kind != DB_FREE)
            continue;
        handle = DbHandle{};
        handle.kind = kind;
        handle.number = ++g_db_next_number;
        return &handle;
    }
    return nullptr;
}

DbHandle* db_find_handle(int32_t number)
{
    for (DbHandle& handle : g_db_handles)
        if (handle.kind != DB_FREE && handle.number == number)
            return &handle;
    return nullptr;
}

int32_t db_numbers_issued()
{
    return g_db_next_number;
}

void db_raise_table_full()
{
    raise_runtime_error("Too many open databases and queries (max %d) - use DBCLOSE",
                        DB_HANDLES_MAX);
}

DbHandle* db_get_database(double number, const char* name)
{
    DbHandle* handle = db_find_handle(round_to_int(number));
    if (!handle || handle->kind != DB_DATABASE)
        raise_runtime_error("%s: invalid database handle (from DBOPEN)", name);
    return handle;
}

DbHandle* db_get_query(double number, const char* name)
{
    int32_t n = round_to_int(number);
    if (n < 1 || n > g_db_next_number)
        raise_runtime_error("%s: invalid query handle (from DBQUERY)", name);
    DbHandle* handle = db_find_handle(n);
    if (!handle || handle->kind != DB_QUERY)
        raise_runtime_error("%s: the query is finished (DBNEXT returned FALSE or DBCLOSE)", name);
    return handle;
}

void db_free_query(DbHandle* handle)
{
    sqlite3_finalize(handle->stmt);
    *handle = DbHandle{};
}

void db_close_database(DbHandle* handle)
{
    for (DbHandle& query : g_db_handles)
        if (query.kind == DB_QUERY && query.owner == handle->number)
            db_free_query(&query);
    sqlite3_close(handle->db);
    *handle = DbHandle{};
}

void db_shutdown()
{
    for (DbHandle& handle : g_db_handles)
        if (handle.kind == DB_DATABASE)
            db_close_database(&handle);
    for (DbHandle& handle : g_db_handles)
        if (handle.kind == DB_QUERY)
            db_free_query(&handle);
    g_db_next_number = 0;
}
