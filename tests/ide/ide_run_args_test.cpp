// The per-file run arguments read back from a real file: which lines count, where a long
// line is cut, the 200-entry limit and the lookup by exact path.
#include "run_args.h"
#include "text.h"
#include <gtest/gtest.h>

// A temporary file is opened in binary mode, so the CR bytes in the cases reach the reader
// unchanged. The rewind is needed between writing and reading the same stream. run_args_read
// leaves the stream open, so it is closed here.
static std::vector<RunArgsEntry> read_text(const std::string& bytes)
{
    FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    std::vector<RunArgsEntry> table = run_args_read(f);
    fclose(f);
    return table;
}

// Flattening the table into one string lets a single comparison check order, duplicates and the
// exact split at once.
static std::string joined(const std::vector<RunArgsEntry>& table)
{
    std::string out;
    for (const RunArgsEntry& e : table)
        out += "[" + e.path + "|" + e.args + "]";
    return out;
}

TEST(IdeRunArgs, lines_that_count_and_how_they_split)
{
    // A line counts only if something stands on both sides of its first TAB once the line end is
    // removed. That is why a TAB followed by CR LF gives no entry, while later TABs stay inside
    // the arguments.
    struct Case { const char* name; std::string file; const char* want; } cases[] = {
        {"empty file", "", ""},
        {"lf and crlf ends", "C:\\a.bas\t1 2\nC:\\b.bas\tx\r\n", "[C:\\a.bas|1 2][C:\\b.bas|x]"},
        {"last line without lf", "C:\\a.bas\tend", "[C:\\a.bas|end]"},
        {"several crs stripped", "C:\\a.bas\tq\r\r\n", "[C:\\a.bas|q]"},
        {"split at the first tab", "C:\\a.bas\t-x\t-y\n", "[C:\\a.bas|-x\t-y]"},
        {"no tab", "C:\\a.bas 1 2\n", ""},
        {"empty path", "\targs\n", ""},
        {"empty arguments", "C:\\a.bas\t\nC:\\b.bas\t\r\n", ""},
        {"blank lines between", "\n\r\nC:\\a.bas\t1\n\n", "[C:\\a.bas|1]"},
        {"file order, duplicates kept", "C:\\b\t2\nC:\\a\t1\nC:\\b\t3\n", "[C:\\b|2][C:\\a|1][C:\\b|3]"},
        {"utf-8 kept as bytes", "C:\\\xC5\xBC\xC3\xB3\xC5\x82w.bas\t\xC4\x85\n",
         "[C:\\\xC5\xBC\xC3\xB3\xC5\x82w.bas|\xC4\x85]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joined(read_text(c.file)), c.want) << c.name;
}

TEST(IdeRunArgs, a_long_line_is_cut_and_its_rest_is_not_a_line_of_its_own)
{
    // The rest of the long line holds a TAB: read as a line, it would be a bogus entry.
    std::string path = "C:\\p.bas";
    std::string args(2100, 'a');
    // The path and its TAB take 9 bytes, so this second TAB lands at offset 2089, well past the
    // cut.
    args[2080] = '\t';
    std::vector<RunArgsEntry> t = read_text(path + "\t" + args + "\nC:\\q.bas\tq\n");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].path, path);
    // The separating TAB counts towards the limit: path, TAB and arguments together fill it
    // exactly.
    EXPECT_EQ(t[0].path.size() + 1 + t[0].args.size(), run_args_line_max);
    EXPECT_EQ(t[1].path, "C:\\q.bas");

    // A cut never splits a character: two-byte letters across the 2047th byte.
    std::string polish;
    // The prefix is 10 bytes and every letter 2, so letters end on even lengths and the odd limit
    // of 2047 falls inside one.
    while (polish.size() < 2100)
        polish += "\xC5\x82";
    t = read_text("C:\\rr.bas\t" + polish + "\n");
    ASSERT_EQ(t.size(), 1u);
    // Half a letter would turn into U+FFFD on the way through UTF-16 and come back as other bytes,
    // so an unchanged round trip proves the end is whole. The dropped half leaves the line one
    // byte short of the limit.
    EXPECT_EQ(text_to_utf8(text_from_utf8(t[0].args)), t[0].args);
    EXPECT_EQ(10 + t[0].args.size(), run_args_line_max - 1);
}

TEST(IdeRunArgs, reading_stops_at_200_entries_counting_only_kept_lines)
{
    std::string file;
    // Every entry follows a line without a TAB. If those counted as well, reading would stop after
    // 100 entries instead of at the one numbered 199.
    for (int i = 0; i < 250; i++)
        file += "skipped line\nC:\\p" + std::to_string(i) + ".bas\t" + std::to_string(i) + "\n";
    std::vector<RunArgsEntry> t = read_text(file);
    ASSERT_EQ(t.size(), run_args_max);
    EXPECT_EQ(t.front().args, "0");
    EXPECT_EQ(t.back().args, "199");
}

TEST(IdeRunArgs, missing_file_gives_an_empty_table)
{
    // A null stream is accepted, so the result of a failed open can be passed straight in.
    EXPECT_TRUE(run_args_read(nullptr).empty());
}

TEST(IdeRunArgs, lookup_takes_the_first_entry_of_exactly_that_path)
{
    // Two entries share a path, and the earlier one must win. The third is stored as UTF-8 bytes
    // and looked up with a UTF-16 path, so the lookup has to convert both the path and the
    // returned arguments.
    std::vector<RunArgsEntry> t = {{"C:\\a.bas", "new"}, {"C:\\a.bas", "old"},
                                   {"C:\\\xC5\xBC.bas", "\xC4\x85 b"}, {"C:\\long.bas", std::string(1500, 'x')}};
    EXPECT_EQ(text_to_utf8(run_args_lookup(t, u"C:\\a.bas")), "new");
    EXPECT_EQ(run_args_lookup(t, u"c:\\A.BAS"), u"");  // bytes, not case-folded
    EXPECT_EQ(run_args_lookup(t, u"C:\\\u017C.bas"), u"\u0105 b");
    // Overlong arguments are shortened to run_args_lookup_max, not rejected. An unknown or empty
    // path gives an empty string.
    EXPECT_EQ(run_args_lookup(t, u"C:\\long.bas").size(), run_args_lookup_max);
    EXPECT_EQ(run_args_lookup(t, u""), u"");
}
