// SQLite helpers every DB built-in shares: SQLite's messages turned into runtime errors,
// binding the program's values, reading a column as text, the number test of the CSV
// import and the quoting of names. Values are only ever bound, never written into SQL.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/text.h"
#include "devices/db_internal.h"

// Integral numbers below this bind as 64-bit integers; beyond it a double keeps the value.
static constexpr double DB_INTEGER_LIMIT = 9e15;

void db_sqlite_message(sqlite3* db, char out[DB_MESSAGE_SIZE])
{
    const char* message = db ? sqlite3_errmsg(db) : "out of memory";
    size_t length = std::strlen(message);
    if (length >= DB_MESSAGE_SIZE) {
        length = DB_MESSAGE_SIZE - 1;
        // Never end on half a UTF-8 character.
        while (length > 0 && (static_cast<unsigned char>(message[length]) & 0xC0) == 0x80)
            length--;
    }
    std::memcpy(out, message, length);
    out[length] = '\0';
}

void db_raise_sqlite_error(sqlite3* db, DbStatement* statement, const char* name)
{
    // Finalizing may replace the connection's message: read it first.
    char message[DB_MESSAGE_SIZE];
    db_sqlite_message(db, message);
    if (statement)
        statement->finalize();
    raise_runtime_error("%s: %s", name, message);
}

void db_raise_parameter_count(int parameters, int values, DbStatement* statement,
                              const char* name)
{
    if (statement)
        statement->finalize();
    raise_runtime_error("%s: the SQL has %d parameter%s (?) but %d value%s given", name,
                        parameters, parameters == 1 ? "" : "s", values,
                        values == 1 ? " was" : "s were");
}

void db_bind_values(sqlite3_stmt* stmt, const Value* values, int count)
{
    int parameters = sqlite3_bind_parameter_count(stmt);
    for (int k = 1; k <= parameters && k <= count; k++) {
        const Value& v = values[k - 1];
        if (v.kind == VAL_STRING) {
            // An empty text stays a text, never NULL.
            sqlite3_bind_text(stmt, k, value_text(&v), -1, SQLITE_TRANSIENT);
            continue;
        }
        double x = v.number;
        if (!std::isnan(x) && std::floor(x) == x && std::fabs(x) < DB_INTEGER_LIMIT)
            sqlite3_bind_int64(stmt, k, static_cast<sqlite3_int64>(x));
        else
            sqlite3_bind_double(stmt, k, x);
    }
}

std::string db_column_text(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_FLOAT: {
        char text[NUMBER_TEXT_SIZE];
        format_number_text(sqlite3_column_double(stmt, column), text);
        return text;
    }
    case SQLITE_BLOB:
    case SQLITE_NULL:
        return std::string();
    default: {
        const unsigned char* text = sqlite3_column_text(stmt, column);
        return text ? reinterpret_cast<const char*>(text) : "";
    }
    }
}

bool db_is_number_text(const char* text, bool allow_leading_zero)
{
    if (!text[0] || text[std::strspn(text, "0123456789+-.eE")] != '\0')
        return false;
    if (!allow_leading_zero) {
        // Codes such as 007 keep their zeros as text.
        const char* digits = text + (text[0] == '+' || text[0] == '-');
        if (digits[0] == '0' && digits[1] >= '0' && digits[1] <= '9')
            return false;
    }
    char* end = nullptr;
    std::strtod(text, &end);
    return end != text && *end == '\0';
}

std::string db_quote_name(const std::string& name)
{
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}
