// The DB built-ins: argument evaluation (arrays after the SQL text expand into its
// parameters), DBOPEN and DBCLOSE, running statements and stepping through query rows,
// reading fields by number or name. Every argument is evaluated before any handle is
// looked up, so program code run by an argument cannot close a handle in use.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/builtin_dispatch.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/text.h"
#include "devices/db_internal.h"

namespace {

// These values are the ids that db_builtin switches on, so they must stay equal to the numbers its
// caller passes. An id without a case there ends in the "not a database function" error.
enum DbBuiltinId : int {
    ID_DBOPEN = 363,
    ID_DBCLOSE = 364,
    ID_DBEXEC = 365,
    ID_DBQUERY = 366,
    ID_DBNEXT = 367,
    ID_DBFIELDS = 368,
    ID_DBFIELD_TEXT = 369,
    ID_DBVALUE_TEXT = 370,
    ID_DBVALUE = 371,
    ID_DBROW_TEXT = 372,
    ID_DBLASTID = 373,
    ID_DBIMPORT = 374,
    ID_DBEXPORT = 375,
};

}  // namespace

// The first argument that may be an array of SQL parameters (after the database and SQL).
static constexpr int FIRST_PARAMETER_ARG = 2;
// How much of a text that is no number DBVALUE shows.
static constexpr size_t SHOWN_VALUE_MAX = 39;

// ---- Arguments ---------------------------------------------------------------------

static void push_array_elements(DbArgs* args, const ArrayData* array)
{
    // Reserving for the whole array up front avoids repeated regrowth while the elements are
    // appended one by one.
    args->values.reserve(args->values.size() + static_cast<size_t>(array->total));
    for (int32_t i = 0; i < array->total; i++) {
        const Value* element = &array->items[i];
        if (value_is_compound(element))
            raise_runtime_error("Array of structures cannot be an SQL parameter");
        // Each element is rebuilt as a value of its own: it starts as a number and is turned into
        // a string only when the element holds text. The argument list therefore gets one flat
        // entry per array element, in array order.
        Value copy = number_value(element->number);
        if (element->kind == VAL_STRING)
            make_string_value(&copy, value_text(element));
        args->values.push_back(copy);
    }
}

// Evaluates one argument expression and appends its single result. Compound values are refused
// because the handlers below read only numbers and strings.
static void push_evaluated(DbArgs* args, Node* arg)
{
    Value v;
    eval_value(&v, arg);
    if (value_is_compound(&v)) {
        // At this point the value is not yet in args, so it has to be released by hand before the
        // error is raised.
        value_release(&v);
        raise_runtime_error("A structure cannot be an argument here");
    }
    args->values.push_back(v);
}

// Fills args in source order, from left to right. For DBEXEC and DBQUERY an array from the third
// argument on becomes one value per element: a database, an SQL text, a 3-element array and the
// number 5 give 2 + 3 + 1 = 6 values.
static void evaluate_arguments(DbArgs* args, int id, Node* first)
{
    bool expands = id == ID_DBEXEC || id == ID_DBQUERY;
    int index = 0;
    for (Node* arg = first; arg; arg = arg->next, index++) {
        // The index counts arguments as written, not values already pushed, so an earlier array
        // that expanded does not shift the test. An array in the first two places, or given to
        // another built-in, takes the ordinary evaluation path.
        ArrayData* array = expands && index >= FIRST_PARAMETER_ARG ? array_of_arg_node(arg) : nullptr;
        if (array)
            push_array_elements(args, array);
        else
            push_evaluated(args, arg);
    }
}

// The index refers to the expanded value list and is not checked against its size here, so callers
// must know that the argument exists. Optional arguments need a test of args.count() first, as in
// db_separator_arg.
double db_arg_number(const DbArgs& args, int index, const char* name)
{
    return arg_number(args.values.data(), index, name);
}

const char* db_arg_string(const DbArgs& args, int index, const char* name)
{
    return arg_string(args.values.data(), index, name);
}

char db_separator_arg(const DbArgs& args, int index, const char* name)
{
    // The count is tested before the value is read, because the separator may be left out; a comma
    // is then used.
    if (index >= args.count())
        return ',';
    const char* text = db_arg_string(args, index, name);
    // Length is measured in bytes, so an empty text and a non-ASCII character in UTF-8 are both
    // refused. Quotes and line breaks are excluded because they already have a meaning in CSV
    // text.
    if (std::strlen(text) != 1 || text[0] == '\n' || text[0] == '\r' || text[0] == '"')
        raise_runtime_error("%s: the separator must be one character (not a quote or a line break)",
                            name);
    return text[0];
}

// ---- Opening, closing, running -------------------------------------------------------

static double db_open(const DbArgs& args, const char* name)
{
    const char* file = db_arg_string(args, 0, name);
    if (!file[0])
        raise_runtime_error("DBOPEN: no file name (\":memory:\" = database in memory)");
    sqlite3* db = nullptr;
    // SQLite normally hands back a connection even when opening fails. The message is therefore
    // copied from it first, and only then is it closed.
    if (sqlite3_open(file, &db) != SQLITE_OK) {
        char message[DB_MESSAGE_SIZE];
        db_sqlite_message(db, message);
        sqlite3_close(db);
        raise_runtime_error("DBOPEN: %s: %s", file, message);
    }
    // With a timeout set, a statement that meets a lock held by another connection retries for a
    // while instead of failing at once.
    sqlite3_busy_timeout(db, DB_BUSY_TIMEOUT_MS);
    DbHandle* handle = db_alloc_handle(DB_DATABASE);
    // The connection belongs to no handle yet, so it must be closed here when the table has no
    // room.
    if (!handle) {
        sqlite3_close(db);
        db_raise_table_full();
    }
    handle->db = db;
    return handle->number;
}

// Accepts both database and query handles. A number that was issued but no longer has a handle is
// ignored, so closing twice is harmless, as is closing a query that DBNEXT already freed at its
// last row. Only numbers outside 1 to db_numbers_issued() raise an error.
static double db_close(const DbArgs& args, const char* name)
{
    int32_t number = round_to_int(db_arg_number(args, 0, name));
    DbHandle* handle = db_find_handle(number);
    if (handle && handle->kind == DB_DATABASE)
        db_close_database(handle);
    else if (handle)
        db_free_query(handle);
    else if (number < 1 || number > db_numbers_issued())
        raise_runtime_error("DBCLOSE: invalid handle");
    return 0;
}

// Statement by statement; each takes as many of the values as it has parameters.
static double db_exec(const DbArgs& args, const char* name)
{
    DbHandle* database = db_get_database(db_arg_number(args, 0, name), name);
    const char* rest = db_arg_string(args, 1, name);
    const Value* values = args.values.data() + FIRST_PARAMETER_ARG;
    int count = args.count() - FIRST_PARAMETER_ARG;
    sqlite3* db = database->db;
    // SQLite's counter runs for the whole life of the connection, so the result is the difference
    // between its value after and before this call.
    sqlite3_int64 changes_before = sqlite3_total_changes64(db);
    int used = 0;
    while (*rest) {
        DbStatement statement;
        const char* tail = nullptr;
        // Only the first statement in rest is compiled, and tail is set to the text after it.
        // Because each one runs before the next is compiled, a later statement can use a table
        // that an earlier one created.
        if (sqlite3_prepare_v2(db, rest, -1, &statement.stmt, &tail) != SQLITE_OK)
            db_raise_sqlite_error(db, &statement, name);
        if (!statement.stmt)
            break;  // only blanks or comments were left
        int parameters = sqlite3_bind_parameter_count(statement.stmt);
        // Checked before binding so that no value past the end of the list is read. With 3 values
        // and two statements taking 2 and 1 parameters, used goes 0, 2, 3. With only 2 values the
        // second statement raises here, after the first has already run.
        if (used + parameters > count)
            db_raise_parameter_count(used + parameters, count, &statement, name);
        db_bind_values(statement.stmt, values + used, parameters);
        used += parameters;
        int rc;
        // Rows that a statement produces are discarded; stepping on until SQLITE_DONE is what
        // makes it run to completion.
        while ((rc = sqlite3_step(statement.stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            db_raise_sqlite_error(db, &statement, name);
        rest = tail;
    }
    // Leftover values are an error too, but this is known only once the last statement has run.
    if (used != count)
        db_raise_parameter_count(used, count, nullptr, name);
    return static_cast<double>(sqlite3_total_changes64(db) - changes_before);
}

// Compiles one query, binds its parameters and stores it under a new handle. Nothing is stepped
// here, so the first row is fetched by the first DBNEXT.
static double db_query(const DbArgs& args, const char* name)
{
    DbHandle* database = db_get_database(db_arg_number(args, 0, name), name);
    const char* sql = db_arg_string(args, 1, name);
    DbStatement statement;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(database->db, sql, -1, &statement.stmt, &tail) != SQLITE_OK)
        db_raise_sqlite_error(database->db, &statement, name);
    if (!statement.stmt)
        raise_runtime_error("DBQUERY: no SQL query");
    // Blanks and semicolons may follow the query. "SELECT 1; " passes, while "SELECT 1; SELECT 2"
    // raises, and so does a comment after the semicolon.
    if (tail && tail[std::strspn(tail, " \t\r\n;")] != '\0') {
        statement.finalize();
        raise_runtime_error("DBQUERY: one query only (more statements: DBEXEC)");
    }
    int count = args.count() - FIRST_PARAMETER_ARG;
    int parameters = sqlite3_bind_parameter_count(statement.stmt);
    // Unlike DBEXEC, which spreads the values over several statements, the single query must take
    // exactly as many as were given.
    if (parameters != count)
        db_raise_parameter_count(parameters, count, &statement, name);
    db_bind_values(statement.stmt, args.values.data() + FIRST_PARAMETER_ARG, count);
    DbHandle* query = db_alloc_handle(DB_QUERY);
    if (!query) {
        statement.finalize();
        db_raise_table_full();
    }
    query->db = database->db;
    // From here on the handle holds the statement and db_free_query disposes of it; release()
    // takes it out of the local wrapper.
    query->stmt = statement.release();
    query->owner = database->number;
    return query->number;
}

// Returns 1 when a row is ready and 0 at the end. Reaching the end also frees the query, so its
// number cannot be used for reading after that.
static double db_next(const DbArgs& args, const char* name)
{
    DbHandle* query = db_get_query(db_arg_number(args, 0, name), name);
    int rc = sqlite3_step(query->stmt);
    if (rc == SQLITE_ROW) {
        // Set at the first row and not cleared in this function; the query is freed as soon as
        // stepping yields no further row.
        query->has_row = 1;
        return 1;
    }
    if (rc == SQLITE_DONE) {
        db_free_query(query);
        return 0;
    }
    char message[DB_MESSAGE_SIZE];
    // The message is copied to a local buffer before the query is freed, since finalizing a
    // statement can change the connection's error state.
    db_sqlite_message(query->db, message);
    db_free_query(query);
    raise_runtime_error("DBNEXT: %s", message);
}

// ---- Columns -----------------------------------------------------------------------

static bool same_name_ignoring_ascii_case(const char* a, const char* b)
{
    // Only a to z are folded; other bytes, including those of UTF-8 letters, must match exactly.
    for (; *a && *b; a++, b++) {
        char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 'a' + 'A') : *a;
        char y = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 'a' + 'A') : *b;
        if (x != y)
            return false;
    }
    // The loop stops at the end of the shorter name, so this is true only if both ended together:
    // "ID" matches "id", but "id" does not match "id2".
    return *a == *b;
}

// Used by the built-ins that read field values, which SQLite defines only while the statement
// stands on a row. Column counts and names need no row, so DBFIELDS and DBFIELD$ look up the query
// directly.
static DbHandle* query_with_row(const DbArgs& args, const char* name)
{
    DbHandle* query = db_get_query(db_arg_number(args, 0, name), name);
    if (!query->has_row)
        raise_runtime_error("%s: no row yet - call DBNEXT first", name);
    return query;
}

// A column given by number (1 = first) or by name; the result counts from 0.
static int column_of_arg(const DbHandle* query, const DbArgs& args, int index, const char* name)
{
    int columns = sqlite3_column_count(query->stmt);
    const Value& arg = args.values[index];
    // The kind of the argument decides, not its content: the text "2" is searched for as a column
    // name. If several columns share a name, the first one wins.
    if (arg.kind == VAL_STRING) {
        const char* wanted = value_text(&arg);
        for (int c = 0; c < columns; c++) {
            const char* column = sqlite3_column_name(query->stmt, c);
            if (column && same_name_ignoring_ascii_case(column, wanted))
                return c;
        }
        raise_runtime_error("%s: the query has no column \"%s\"", name, wanted);
    }
    // The range is tested on the 64-bit value, before narrowing to int, so a huge number cannot
    // wrap round to a valid column. With 3 columns, 3 becomes index 2, while 0 and 4 raise.
    int64_t n = round_to_long(arg.number);
    if (n < 1 || n > columns)
        raise_runtime_error("%s: column %ld does not exist (the query has %d)", name,
                            static_cast<long>(n), columns);
    return static_cast<int>(n - 1);
}

static void db_field_name(Value* result, const DbArgs& args, const char* name)
{
    DbHandle* query = db_get_query(db_arg_number(args, 0, name), name);
    int64_t n = round_to_long(db_arg_number(args, 1, name));
    int columns = sqlite3_column_count(query->stmt);
    if (n < 1 || n > columns)
        raise_runtime_error("DBFIELD$: column %ld does not exist (the query has %d)",
                            static_cast<long>(n), columns);
    const char* column = sqlite3_column_name(query->stmt, static_cast<int>(n - 1));
    // SQLite may return a null name when it runs out of memory; the result is then an empty text.
    make_string_value(result, column ? column : "");
}

// Gives a field as a number: stored numbers directly, NULL as 0, and text or blobs only if they
// read as a number. Integers beyond 2^53 may be rounded, because the result is a double.
static double db_value(const DbArgs& args, const char* name)
{
    DbHandle* query = query_with_row(args, name);
    int column = column_of_arg(query, args, 1, name);
    switch (sqlite3_column_type(query->stmt, column)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_column_double(query->stmt, column);
    case SQLITE_NULL:
        return 0;
    default:
        break;
    }
    std::string text = db_column_text(query->stmt, column);
    if (!db_is_number_text(text.c_str(), true)) {
        size_t shown = text.size() > SHOWN_VALUE_MAX ? SHOWN_VALUE_MAX : text.size();
        // Moves the cut back so that it does not split a UTF-8 character. If a two-byte character
        // occupies bytes 38 and 39, text[39] is a continuation byte, so shown drops to 38 and the
        // character is left out whole. A text shown in full skips the loop.
        while (shown > 0 && shown < text.size() &&
               (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80)
            shown--;
        raise_runtime_error("DBVALUE: the value \"%s\" is not a number (use DBVALUE$)",
                            text.substr(0, shown).c_str());
    }
    return std::strtod(text.c_str(), nullptr);
}

static void db_row_text(Value* result, const DbArgs& args, const char* name)
{
    DbHandle* query = query_with_row(args, name);
    char separator = db_separator_arg(args, 1, name);
    int columns = sqlite3_column_count(query->stmt);
    std::vector<std::string> texts;
    std::vector<char*> fields;
    texts.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; c++)
        texts.push_back(db_column_text(query->stmt, c));
    // Pointers are taken only after every text is in place, because growing the vector could move
    // the strings and leave earlier pointers dangling. An empty text still gives a valid pointer,
    // to its terminating zero.
    for (std::string& text : texts)
        fields.push_back(&text[0]);
    char* joined = csv_join(fields.data(), columns, separator);
    make_string_value(result, joined);
    // The joined text is a separate heap block, freed once the result has been made from it.
    std::free(joined);
}

// ---- Entry -------------------------------------------------------------------------

void db_builtin(Value* result, int id, Node* first_argument, const char* name)
{
    // The list lives until the handler returns, so the text pointers that handlers take from it
    // stay usable throughout the call.
    DbArgs args;
    evaluate_arguments(&args, id, first_argument);
    switch (id) {
    case ID_DBOPEN:
        *result = number_value(db_open(args, name));
        break;
    case ID_DBCLOSE:
        *result = number_value(db_close(args, name));
        break;
    case ID_DBEXEC:
        *result = number_value(db_exec(args, name));
        break;
    case ID_DBQUERY:
        *result = number_value(db_query(args, name));
        break;
    case ID_DBNEXT:
        *result = number_value(db_next(args, name));
        break;
    case ID_DBFIELDS:
        *result = number_value(
            sqlite3_column_count(db_get_query(db_arg_number(args, 0, name), name)->stmt));
        break;
    case ID_DBFIELD_TEXT:
        db_field_name(result, args, name);
        break;
    case ID_DBVALUE_TEXT: {
        DbHandle* query = query_with_row(args, name);
        int column = column_of_arg(query, args, 1, name);
        make_string_value(result, db_column_text(query->stmt, column).c_str());
        break;
    }
    case ID_DBVALUE:
        *result = number_value(db_value(args, name));
        break;
    case ID_DBROW_TEXT:
        db_row_text(result, args, name);
        break;
    // The row id is that of the latest successful insert on this connection, or 0 if there was
    // none. As a double it is exact up to 2^53.
    case ID_DBLASTID:
        *result = number_value(static_cast<double>(
            sqlite3_last_insert_rowid(db_get_database(db_arg_number(args, 0, name), name)->db)));
        break;
    case ID_DBIMPORT:
        db_import(result, args, name);
        break;
    case ID_DBEXPORT:
        db_export(result, args, name);
        break;
    default:
        raise_runtime_error("%s: not a database function", name);
    }
}
