// The database room's text rules without a database: which CSV fields count as numbers
// (the import's column guess and DBVALUE's conversion) and the quoting of names that
// DBIMPORT and DBEXPORT put into SQL.
#include <gtest/gtest.h>

#include <string>

#include "devices/db_internal.h"

namespace {

// Feeds short texts to db_is_number_text and db_quote_name, which need no open database. Each
// number text is asked about twice, because the second argument decides whether extra leading
// zeros are accepted.
struct NumberCase {
    const char* text;
    bool number_without_leading_zero;  // the import's guess
    bool number_with_leading_zero;     // DBVALUE
};

// "007" and "+00" differ between the two rules, since as a number 007 would come back as 7; "0",
// "-0" and "0.5" pass both because no digit follows the zero. An exponent needs digits, so "1e3"
// passes and "1e+" does not. Blanks, "0x10", "inf" and "nan" are refused although strtod would
// accept them.
const NumberCase k_number_cases[] = {
    {"0", true, true},         {"42", true, true},         {"-42", true, true},
    {"+5", true, true},        {"2.50", true, true},       {".5", true, true},
    {"5.", true, true},        {"1e3", true, true},        {"-1.5E-7", true, true},
    {"0.5", true, true},       {"-0", true, true},         {"007", false, true},
    {"-007", false, true},     {"+00", false, true},       {"", false, false},
    {"-", false, false},       {".", false, false},        {"+", false, false},
    {"e5", false, false},      {"1e", false, false},       {"1e+", false, false},
    {"1.2.3", false, false},   {"--1", false, false},      {"1-2", false, false},
    {" 5", false, false},      {"5 ", false, false},       {"0x10", false, false},
    {"inf", false, false},     {"nan", false, false},      {"1,5", false, false},
    {"12abc", false, false},   {"١٢", false, false},
};

TEST(DbSqlTest, number_text_follows_the_import_and_dbvalue_rules)
{
    for (const NumberCase& c : k_number_cases) {
        EXPECT_EQ(db_is_number_text(c.text, false), c.number_without_leading_zero)
            << "\"" << c.text << "\" without leading zeros";
        EXPECT_EQ(db_is_number_text(c.text, true), c.number_with_leading_zero)
            << "\"" << c.text << "\" with leading zeros";
    }
}

TEST(DbSqlTest, quoted_names_double_every_inner_quote)
{
    // The outer quotes are added even to an empty name. A single quote becomes four: two outer
    // ones and the inner one doubled. An inner quote therefore does not end the name, and what
    // follows it stays part of the name.
    const struct {
        const char* name;
        const char* quoted;
    } cases[] = {
        {"t", "\"t\""},
        {"", "\"\""},
        {"a\"b", "\"a\"\"b\""},
        {"\"", "\"\"\"\""},
        {"x\"); DROP TABLE t; --", "\"x\"\"); DROP TABLE t; --\""},
        {"zażółć ✓", "\"zażółć ✓\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db_quote_name(c.name), c.quoted) << c.name;
}

}  // namespace
