// DBIMPORT and DBEXPORT: a CSV file into a table (an existing one, or a new one whose
// column types are guessed from the whole file), all rows in one savepoint; a table or a
// query result out to a CSV file. Records are read and fields quoted by the core's CSV
// rules; table and column names enter the SQL only as quoted identifiers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/csv.h"
#include "core/errors.h"
#include "core/text.h"
#include "devices/db_internal.h"

static constexpr size_t DECLARED_TYPE_MAX = 63;
static const char* const UNNAMED_COLUMN = "column";

namespace {

struct ImportColumn {
    std::string name;
    bool numeric;
    bool integer;
};

// One record's fields, freed when the next record is read and when it goes out of scope.
struct CsvRecord {
    StrList fields;

    CsvRecord() = default;
    CsvRecord(const CsvRecord&) = delete;
    CsvRecord& operator=(const CsvRecord&) = delete;
    ~CsvRecord() { clear(); }
    void clear()
    {
        for (char* field : fields.items)
            std::free(field);
        fields.items.clear();
    }
    bool read(FILE* file, char separator)
    {
        clear();
        return csv_parse_record(nullptr, file, separator, &fields) > 0;
    }
    size_t size() const { return fields.items.size(); }
    const char* operator[](size_t i) const { return fields.items[i]; }
    bool is_blank_line() const { return size() == 1 && fields.items[0][0] == '\0'; }
};

struct FileCloser {
    FILE* file;
    ~FileCloser()
    {
        if (file)
            std::fclose(file);
    }
};

// The import's savepoint: rolled back when the import is left by an error. When the
// import began the transaction itself, a failure ends that transaction with ROLLBACK: a
// RELEASE whose commit fails (another process reading) leaves it open, and releasing
// again after ROLLBACK TO would only wait for the same lock once more.
struct ImportSavepoint {
    sqlite3* db = nullptr;
    bool outermost = false;

    ~ImportSavepoint()
    {
        if (db)
            rollback();
    }
    bool open(sqlite3* connection)
    {
        outermost = sqlite3_get_autocommit(connection) != 0;
        if (sqlite3_exec(connection, "SAVEPOINT qorimport", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        db = connection;
        return true;
    }
    void rollback()
    {
        if (outermost) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        } else {
            sqlite3_exec(db, "ROLLBACK TO qorimport", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "RELEASE qorimport", nullptr, nullptr, nullptr);
        }
        db = nullptr;
    }
    // False when the rows could not be committed.
    bool release()
    {
        if (sqlite3_exec(db, "RELEASE qorimport", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        db = nullptr;
        return true;
    }
};

}  // namespace

// ---- Import: the table's columns ---------------------------------------------------

static std::vector<ImportColumn> header_columns(const CsvRecord& header)
{
    std::vector<ImportColumn> columns;
    for (size_t j = 0; j < header.size(); j++)
        columns.push_back({header[j][0] ? header[j] : UNNAMED_COLUMN, false, false});
    return columns;
}

// Whether a declared column type takes numbers; a word of the text types decides first.
static bool declared_type_is_numeric(const std::string& type)
{
    for (const char* text_word : {"CHAR", "TEXT", "CLOB"})
        if (type.find(text_word) != std::string::npos)
            return false;
    for (const char* number_word : {"INT", "REA", "FLOA", "DOUB", "NUM", "DEC"})
        if (type.find(number_word) != std::string::npos)
            return true;
    return false;
}

static std::string upper_declared_type(const unsigned char* text)
{
    std::string type = text ? reinterpret_cast<const char*>(text) : "";
    if (type.size() > DECLARED_TYPE_MAX)
        type.resize(DECLARED_TYPE_MAX);
    for (char& c : type)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return type;
}

// Marks the header's columns by the existing table's declared types; false when there is
// no such table.
static bool mark_existing_columns(sqlite3* db, const std::string& table,
                                  std::vector<ImportColumn>* columns)
{
    std::string sql = "PRAGMA table_info(" + db_quote_name(table) + ")";
    DbStatement statement;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement.stmt, nullptr) != SQLITE_OK ||
        !statement.stmt)
        return false;
    bool found = false;
    while (sqlite3_step(statement.stmt) == SQLITE_ROW) {
        found = true;
        const unsigned char* name = sqlite3_column_text(statement.stmt, 1);
        bool numeric = declared_type_is_numeric(
            upper_declared_type(sqlite3_column_text(statement.stmt, 2)));
        for (ImportColumn& column : *columns)
            if (name && column.name == reinterpret_cast<const char*>(name))
                column.numeric = numeric;
    }
    return found;
}

// Every field after the header decides: one that is no number makes its column TEXT, a
// number with a point or an exponent makes it REAL; a column of empty fields stays INTEGER.
static void guess_column_types(FILE* file, char separator, std::vector<ImportColumn>* columns)
{
    for (ImportColumn& column : *columns)
        column.numeric = column.integer = true;
    CsvRecord record;
    while (record.read(file, separator)) {
        size_t n = record.size() < columns->size() ? record.size() : columns->size();
        for (size_t j = 0; j < n; j++) {
            ImportColumn& column = (*columns)[j];
            const char* field = record[j];
            if (!field[0] || !column.numeric)
                continue;
            if (!db_is_number_text(field, false))
                column.numeric = false;
            else if (std::strpbrk(field, ".eE"))
                column.integer = false;
        }
    }
}

static const char* column_type_name(const ImportColumn& column)
{
    if (!column.numeric)
        return "TEXT";
    return column.integer ? "INTEGER" : "REAL";
}

static bool create_table(sqlite3* db, const std::string& table,
                         const std::vector<ImportColumn>& columns)
{
    std::string sql = "CREATE TABLE " + db_quote_name(table) + " (";
    for (size_t j = 0; j < columns.size(); j++) {
        if (j > 0)
            sql += ", ";
        sql += db_quote_name(columns[j].name) + " " + column_type_name(columns[j]);
    }
    sql += ")";
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

static std::string insert_sql(const std::string& table, const std::vector<ImportColumn>& columns)
{
    std::string names;
    std::string marks;
    for (size_t j = 0; j < columns.size(); j++) {
        names += (j > 0 ? ", " : "") + db_quote_name(columns[j].name);
        marks += j > 0 ? ", ?" : "?";
    }
    return "INSERT INTO " + db_quote_name(table) + " (" + names + ") VALUES (" + marks + ")";
}

// ---- Import: the rows --------------------------------------------------------------

[[noreturn]] static void raise_import_error(sqlite3* db, const char* name)
{
    char message[DB_MESSAGE_SIZE];
    db_sqlite_message(db, message);
    raise_runtime_error("%s: %s", name, message);
}

static void bind_record(sqlite3_stmt* insert, const CsvRecord& record,
                        const std::vector<ImportColumn>& columns)
{
    for (size_t j = 0; j < columns.size(); j++) {
        int parameter = static_cast<int>(j + 1);
        const char* field = j < record.size() ? record[j] : nullptr;
        if (!field || (!field[0] && columns[j].numeric))
            sqlite3_bind_null(insert, parameter);
        else  // the record outlives the step, so SQLite need not copy the field
            sqlite3_bind_text(insert, parameter, field, static_cast<int>(std::strlen(field)),
                              SQLITE_STATIC);
    }
}

// The records after the header, each stepped through the one INSERT; a failing record is
// reported by its number in the file, the header being record 1.
static int64_t insert_records(sqlite3* db, sqlite3_stmt* insert, FILE* file, char separator,
                              const std::vector<ImportColumn>& columns, const char* name)
{
    ImportSavepoint savepoint;
    if (!savepoint.open(db))
        raise_import_error(db, name);
    CsvRecord record;
    int64_t imported = 0;
    long record_number = 1;
    while (record.read(file, separator)) {
        record_number++;
        if (record.is_blank_line())
            continue;
        bind_record(insert, record, columns);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            char message[DB_MESSAGE_SIZE];
            db_sqlite_message(db, message);
            sqlite3_reset(insert);
            savepoint.rollback();
            raise_runtime_error("%s: %s (row %ld)", name, message, record_number);
        }
        sqlite3_reset(insert);
        imported++;
    }
    sqlite3_clear_bindings(insert);
    if (!savepoint.release()) {
        char message[DB_MESSAGE_SIZE];
        db_sqlite_message(db, message);
        savepoint.rollback();
        raise_runtime_error("%s: %s", name, message);
    }
    return imported;
}

int64_t db_import_file(sqlite3* db, const std::string& table, const char* path, char separator,
                       const char* name)
{
    FileCloser file{std::fopen(path, "rb")};
    if (!file.file)
        raise_runtime_error("%s: cannot open the file %s", name, path);
    CsvRecord header;
    if (!header.read(file.file, separator))
        raise_runtime_error("%s: the file %s is empty", name, path);
    std::vector<ImportColumn> columns = header_columns(header);
    if (!mark_existing_columns(db, table, &columns)) {
        guess_column_types(file.file, separator, &columns);
        if (!create_table(db, table, columns))
            raise_import_error(db, name);
        std::rewind(file.file);
        header.read(file.file, separator);
    }
    DbStatement insert;
    if (sqlite3_prepare_v2(db, insert_sql(table, columns).c_str(), -1, &insert.stmt, nullptr) !=
        SQLITE_OK)
        raise_import_error(db, name);
    return insert_records(db, insert.stmt, file.file, separator, columns, name);
}

void db_import(Value* result, const DbArgs& args, const char* name)
{
    DbHandle* database = db_get_database(db_arg_number(args, 0, name), name);
    std::string table = db_arg_string(args, 1, name);
    const char* path = db_arg_string(args, 2, name);
    char separator = db_separator_arg(args, 3, name);
    if (table.empty())
        raise_runtime_error("DBIMPORT: no table name");
    *result = number_value(static_cast<double>(
        db_import_file(database->db, table, path, separator, name)));
}

// ---- Export ------------------------------------------------------------------------

namespace {

// The file being written; removed unless the export finished.
struct ExportFile {
    FILE* file = nullptr;
    const char* path = nullptr;
    bool finished = false;

    ~ExportFile()
    {
        if (file)
            std::fclose(file);
        if (!finished && path)
            std::remove(path);
    }
};

}  // namespace

static bool is_bare_table_name(const char* text)
{
    if (!text[0])
        return false;
    for (const char* c = text; *c; c++)
        if (!((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') ||
              *c == '_'))
            return false;
    return true;
}

// "1E+15" and "1E+015" alike become "1E+15", as the interpreter writes exponents.
static void trim_exponent_zeros(char* text)
{
    char* e = std::strchr(text, 'E');
    if (!e)
        return;
    char* digits = e + 1 + (e[1] == '+' || e[1] == '-');
    char* first = digits;
    while (first[0] == '0' && first[1] != '\0')
        first++;
    std::memmove(digits, first, std::strlen(first) + 1);
}

// A float as the interpreter writes it when that text reads back as the same double,
// else with all 17 significant digits, so that importing the file again keeps the value.
static std::string real_export_text(double x)
{
    char text[NUMBER_TEXT_SIZE];
    number_to_text(x, text);
    if (std::strtod(text, nullptr) == x)
        return text;
    format_into(text, sizeof text, "%.17G", x);
    trim_exponent_zeros(text);
    return text;
}

static std::string export_column_text(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_FLOAT:
        return real_export_text(sqlite3_column_double(stmt, column));
    case SQLITE_BLOB: {
        const char* column_name = sqlite3_column_name(stmt, column);
        raise_runtime_error(
            "DBEXPORT: column %s holds binary data (BLOB), which a CSV file cannot carry",
            column_name ? column_name : "");
    }
    default:
        return db_column_text(stmt, column);
    }
}

static bool write_line(FILE* file, std::vector<std::string>* texts, char separator)
{
    std::vector<char*> fields;
    fields.reserve(texts->size());
    for (std::string& text : *texts)
        fields.push_back(&text[0]);
    char* line = csv_join(fields.data(), static_cast<int>(fields.size()), separator);
    size_t length = std::strlen(line);
    bool written = std::fwrite(line, 1, length, file) == length && std::fputc('\n', file) != EOF;
    std::free(line);
    return written;
}

[[noreturn]] static void raise_cannot_write(const char* path, const char* name)
{
    raise_runtime_error("%s: cannot write the file %s", name, path);
}

void db_export(Value* result, const DbArgs& args, const char* name)
{
    DbHandle* database = db_get_database(db_arg_number(args, 0, name), name);
    const char* source = db_arg_string(args, 1, name);
    const char* path = db_arg_string(args, 2, name);
    char separator = db_separator_arg(args, 3, name);
    std::string sql = is_bare_table_name(source) ? "SELECT * FROM " + db_quote_name(source) : source;

    DbStatement query;
    if (sqlite3_prepare_v2(database->db, sql.c_str(), -1, &query.stmt, nullptr) != SQLITE_OK)
        db_raise_sqlite_error(database->db, &query, name);
    if (!query.stmt)
        raise_runtime_error("%s: no SQL query", name);
    ExportFile out;
    out.file = std::fopen(path, "wb");
    if (!out.file)
        raise_runtime_error("%s: cannot create the file %s", name, path);
    out.path = path;

    int columns = sqlite3_column_count(query.stmt);
    std::vector<std::string> texts(static_cast<size_t>(columns));
    for (int c = 0; c < columns; c++) {
        const char* column_name = sqlite3_column_name(query.stmt, c);
        texts[c] = column_name ? column_name : "";
    }
    if (!write_line(out.file, &texts, separator))
        raise_cannot_write(path, name);
    int64_t rows = 0;
    int rc;
    while ((rc = sqlite3_step(query.stmt)) == SQLITE_ROW) {
        for (int c = 0; c < columns; c++)
            texts[c] = export_column_text(query.stmt, c);
        if (!write_line(out.file, &texts, separator))
            raise_cannot_write(path, name);
        rows++;
    }
    if (rc != SQLITE_DONE)
        db_raise_sqlite_error(database->db, &query, name);
    query.finalize();
    int closed = std::fclose(out.file);
    out.file = nullptr;
    if (closed != 0)
        raise_cannot_write(path, name);
    out.finished = true;
    *result = number_value(static_cast<double>(rows));
}
