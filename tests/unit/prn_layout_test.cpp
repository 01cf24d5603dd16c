// Print job pieces with no printer behind them: the line layout over style markers, UTF-8
// and ISO 8859-2, socket addresses, the buffer's growth, the PJL/PCL and raw bytes of a
// socket job, and the PDF writer's pages, numbers and cross-reference table.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/pdf.h"
#include "devices/pdf_internal.h"
#include "devices/prn.h"
#include "devices/prn_internal.h"

namespace {

// The layout's calls as text: R(style:bytes) for a run, L for a line end, P for a page end.
void record(void* user, int kind, const PrintStyle* style, const char* bytes, size_t length)
{
    // The layout passes this pointer through untouched; it must be the string that layout() handed
    // over.
    std::string* out = static_cast<std::string*>(user);
    // The style is read for runs only, and the bytes are taken by length, as a run is a slice of
    // the text with no terminator of its own.
    if (kind == PRN_RUN)
        *out += "R(" + std::string(1, style->font) + std::to_string(style->size) +
                (style->bold ? "b" : "") + (style->italic ? "i" : "") + ":" +
                std::string(bytes, length) + ")";
    else
        *out += kind == PRN_END_OF_LINE ? "L" : "P";
}

// Widths are in tenths of a point: the default 5230 is 523 points, room for 87 characters of
// Courier 10 at 60 each.
std::string layout(const std::string& text, int width = 5230, int fixed = 0)
{
    std::string out;
    prn_layout_text(text.data(), text.size(), width, fixed, record, &out);
    return out;
}

// Takes the contents and frees the buffer, so a caller must read capacity or data before this
// call. Copying by length keeps zero bytes, which picture data contains; a buffer never written to
// has null data and gives "".
std::string buffer_text(PrintBuffer* buffer)
{
    std::string text(buffer->data ? buffer->data : "", buffer->length);
    prn_buffer_free(buffer);
    return text;
}

// Starts a six-byte style marker: this byte, a font letter, two digits of size, then a bold and an
// italic digit. It is a separate string because a hex escape takes every hex digit after it:
// "\x1fc02" would be read as one character.
const std::string MARK = "\x1f";
// Ten two-byte letters, as wide as ten ASCII ones.
const std::string TEN_A_OGONEK =
    "\xc4\x85\xc4\x85\xc4\x85\xc4\x85\xc4\x85\xc4\x85\xc4\x85\xc4\x85\xc4\x85\xc4\x85";

}  // namespace

TEST(PrnLayout, LinesRunsAndPagesFollowTheText)
{
    // The expected calls also fix the ends of the text: a last line without a newline still gets
    // its L, a final newline adds no extra line, and a form feed closes the line before the page.
    // Size 02 comes back as 4, the smallest size handed out here.
    struct Case {
        std::string text;
        int width;
        std::string calls;
    } cases[] = {
        {"A\n", 5230, "R(c10:A)L"},
        {"\f", 5230, "LP"},
        {"", 5230, ""},
        {"a\r\nb", 5230, "R(c10:a)LR(c10:b)L"},
        {"ab\n\n", 5230, "R(c10:ab)LL"},
        // Courier 10 is 60 tenths a character: ten fit in 600, the eleventh wraps.
        {"0123456789X", 600, "R(c10:0123456789)LR(c10:X)L"},
        {TEN_A_OGONEK + "z", 600, "R(c10:" + TEN_A_OGONEK + ")LR(c10:z)L"},
        // A character wider than the line stands alone on its line.
        {"ab", 30, "R(c10:a)LR(c10:b)L"},
        // A style change hands out the run but keeps the line.
        {"a" + MARK + "s1410b\n", 5230, "R(c10:a)R(s14b:b)L"},
        {MARK + "c0200x", 5230, "R(c4:x)L"},
        {MARK + "r12y1x", 5230, "R(r12i:x)L"},
        // Fewer than six bytes from 0x1F on: ordinary text.
        {"ab" + MARK + "c10", 5230, "R(c10:ab" + MARK + "c10)L"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout(c.text, c.width), c.calls) << "text " << c.text;
}

TEST(PrnLayout, ProportionalFontsAreNarrowerUnlessFixedWidth)
{
    // Sans 10 is 50 tenths a character: twelve fit in 600; fixed-width makes it 60.
    std::string text = MARK + "s1000" + "abcdefghijkl" + "m";
    // Twelve letters fill the line exactly, 12 x 50 = 600, and stay on it; only the letter that
    // would pass the width wraps.
    EXPECT_EQ(layout(text, 600), "R(s10:abcdefghijkl)LR(s10:m)L");
    // Ten letters at 60 reach 600, so the break moves to before k. The run still carries font s:
    // fixed width changes the measuring, not the style.
    EXPECT_EQ(layout(text, 600, 1), "R(s10:abcdefghij)LR(s10:klm)L");
}

TEST(PrnText, Utf8IsReadLeniently)
{
    // Broken input never stops the reader. A stray continuation byte becomes '?', and a byte that
    // cannot continue a form is left to be read by itself, as the x after 0xC3. For the cut-off E2
    // 82 the bits so far are 2 x 64 + 2 = 0x82.
    struct Case {
        std::string bytes;
        std::vector<uint32_t> code_points;
    } cases[] = {
        {"A\xc3\xa9", {'A', 0xE9}},
        {"\xe2\x82\xac", {0x20AC}},
        {"\xf0\x9f\x98\x80", {0x1F600}},
        {"\x80x", {'?', 'x'}},
        {"\xc3x", {0x03, 'x'}},  // the form breaks off: what was read so far
        {"\xe2\x82", {0x82 | (0x2 << 6)}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> got;
        const char* at = c.bytes.data();
        const char* end = at + c.bytes.size();
        // Each call moves the pointer on and must use up at least one byte, or this loop would not
        // end. The end is passed in because the text need not be terminated.
        while (at < end)
            got.push_back(prn_utf8_next(&at, end));
        EXPECT_EQ(got, c.code_points) << c.bytes;
    }
}

TEST(PrnText, Latin2BytesOfCharacters)
{
    // A code point below 0x100 is not always its own byte: 0xE9 is the same letter in both sets,
    // but byte 0xE0 is another letter in ISO 8859-2, so U+00E0 must become '?'. The control 0x85
    // is replaced too, while 0xA0 stays.
    struct Case {
        uint32_t code_point;
        int byte;
    } cases[] = {{'A', 'A'},     {0x105, 0xB1}, {0xE9, 0xE9}, {0xE0, '?'}, {0x20AC, '?'},
                 {0x85, '?'},    {0xA0, 0xA0},  {0x2D9, 0xFF}, {0x141, 0xA3}, {0x17C, 0xBF},
                 {0x10FFFF, '?'}};
    for (const Case& c : cases)
        EXPECT_EQ(prn_to_latin2(c.code_point), c.byte) << std::hex << c.code_point;
}

TEST(PrnSocket, AddressesAreParsedOrRefused)
{
    // Without a port the result is 9100, and a slash before the end or the question mark is
    // skipped. A colon promises a port, so an empty, zero, non-numeric or too large one is
    // refused.
    struct Case {
        const char* address;
        int ok;
        const char* host;
        int port;
        int raw;
        const char* error;
    } cases[] = {
        {"socket://printer:9101/?raw", 1, "printer", 9101, 1, ""},
        {"socket://printer/", 1, "printer", 9100, 0, ""},
        {"socket://10.0.0.5:515", 1, "10.0.0.5", 515, 0, ""},
        {"socket://printer?bin", 0, "", 0, 0,
         "PRINTER socket://printer?bin: after ? only \"raw\" is known"},
        {"socket://", 0, "", 0, 0,
         "PRINTER socket://: the address is missing, e.g. socket://192.168.1.20"},
        {"socket://?raw", 0, "", 0, 0,
         "PRINTER socket://?raw: the address is missing, e.g. socket://192.168.1.20"},
        {"socket://host:0", 0, "", 0, 0, "PRINTER socket://host:0: wrong port"},
        {"socket://host:x", 0, "", 0, 0, "PRINTER socket://host:x: wrong port"},
        {"socket://host:70000", 0, "", 0, 0, "PRINTER socket://host:70000: wrong port"},
        {"socket://host:", 0, "", 0, 0, "PRINTER socket://host:: wrong port"},
    };
    for (const Case& c : cases) {
        SocketAddress target;
        // Cleared so that a message left by the case before cannot pass for this one.
        g_prn_error[0] = '\0';
        int result = prn_parse_socket_address(c.address, &target);
        // The parser returns 0 for success, while the table marks success with 1.
        EXPECT_EQ(result == 0, c.ok == 1) << c.address;
        if (c.ok) {
            EXPECT_STREQ(target.host, c.host) << c.address;
            EXPECT_EQ(target.port, c.port) << c.address;
            EXPECT_EQ(target.raw, c.raw) << c.address;
        } else {
            EXPECT_STREQ(prn_last_error(), c.error);
        }
    }
    // A host of 256 characters is too long and must be refused, not cut short.
    std::string long_host = "socket://" + std::string(256, 'h');
    SocketAddress target;
    EXPECT_EQ(prn_parse_socket_address(long_host.c_str(), &target), -1);
}

TEST(PrnBuffer, GrowsByDoublingAndStaysTerminated)
{
    PrintBuffer buffer;
    prn_buffer_append(&buffer, "ab", 2);
    // Even two bytes get the starting capacity of 1024. The next append needs 1502 bytes and a
    // terminator, so it doubles once, to 2048.
    EXPECT_EQ(buffer.capacity, 1024u);
    EXPECT_EQ(buffer.data[2], '\0');
    std::string big(1500, 'x');
    prn_buffer_append(&buffer, big.data(), big.size());
    EXPECT_EQ(buffer.capacity, 2048u);
    EXPECT_EQ(buffer_text(&buffer), "ab" + big);

    // One append may need several doublings: 5000 bytes and the terminator pass 1024, 2048 and
    // 4096 and stop at 8192.
    PrintBuffer first_large;
    std::string large(5000, 'y');
    prn_buffer_append(&first_large, large.data(), large.size());
    EXPECT_EQ(first_large.capacity, 8192u);
    EXPECT_EQ(first_large.data[5000], '\0');
    prn_buffer_free(&first_large);
}

TEST(PrnSocket, PclJobFramesTheTextInPjl)
{
    // Sent before the body whatever the text. It holds no font command, so unmarked text prints in
    // the printer's own font until a style marker comes.
    const std::string header =
        "\033%-12345X@PJL JOB NAME = \"quorlin\"\r\n@PJL ENTER LANGUAGE = PCL\r\n"
        "\033E\033(2N\033&l26A\033&s0C";
    const std::string end = "\033E\033%-12345X@PJL EOJ NAME = \"quorlin\"\r\n\033%-12345X";
    // Every line end leaves as CR LF and characters leave as ISO 8859-2 bytes. Fixed pitch is 120
    // / size, so 10 gives 12.00 and 7 gives 17.14 characters an inch; proportional fonts send
    // their height instead. Line spacing is 0.8 x size in 48ths of an inch: 14 gives 11.20. A
    // marker with no text after it still sends its commands.
    struct Case {
        std::string text;
        std::string body;
    } cases[] = {
        {"", ""},
        {"a\r\nb\n", "a\r\nb\r\n"},
        {"\xc5\xbc\xe2\x82\xac", "\xbf?"},
        {MARK + "c1000x", "\033(s0p12.00h10v0s0b4099T\033&l8.00Cx"},
        {MARK + "s1411", "\033(s1p14v1s3b4148T\033&l11.20C"},
        {MARK + "r0710", "\033(s1p7v0s3b4101T\033&l5.60C"},
        {MARK + "c0701", "\033(s0p17.14h7v1s0b4099T\033&l5.60C"},
    };
    for (const Case& c : cases) {
        PrintBuffer job;
        prn_socket_text_bytes(c.text.data(), c.text.size(), 0, &job);
        EXPECT_EQ(buffer_text(&job), header + c.body + end) << c.text;
    }
    // These two check the expected strings above, not the job: a slip in typing the escapes would
    // change their length.
    EXPECT_EQ(header.size(), 80u);
    EXPECT_EQ(end.size(), 47u);
}

TEST(PrnSocket, RawJobIsPlainBytesWithOneFormFeed)
{
    // Raw mode drops the style markers and all PJL and PCL, but still converts line ends and
    // letters. A form feed is added only when the text does not already end in one, so "page\f"
    // gives one sheet and empty text still ejects a page.
    struct Case {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"", "\f"},
        {"a\nb", "a\r\nb\f"},
        {"page\f", "page\f"},
        {MARK + "s1410" + "\xc4\x85\r\n", "\xb1\r\n\f"},
    };
    for (const Case& c : cases) {
        PrintBuffer job;
        prn_socket_text_bytes(c.text.data(), c.text.size(), 1, &job);
        EXPECT_EQ(buffer_text(&job), c.bytes) << c.text;
    }
}

namespace {

// Lets a failed job go on with whatever the buffer holds; the failure is recorded against the
// calling test.
std::string pdf_of(const std::string& text)
{
    PrintBuffer out;
    EXPECT_EQ(pdf_text_job(text.data(), text.size(), &out), 0);
    return buffer_text(&out);
}

// Moves on by one character after a match, so overlapping matches count too. The needle must not
// be empty.
int count_of(const std::string& haystack, const std::string& needle)
{
    int n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1))
        n++;
    return n;
}

}  // namespace

TEST(PdfText, PagesOfEmptyTextFormFeedsAndFullPages)
{
    std::string empty = pdf_of("");
    // The space after Page matters: without it the search would also count the page tree's "/Type
    // /Pages".
    EXPECT_EQ(count_of(empty, "/Type /Page "), 1);
    EXPECT_NE(empty.find("<< /Length 0 >>\nstream\n\nendstream"), std::string::npos);

    std::string one_ff = pdf_of("\f");
    EXPECT_EQ(count_of(one_ff, "/Type /Page "), 1);
    // The comment line and its newline are 13 bytes; the newline before endstream is not part of
    // the length. One form feed ends the first page and opens no second one.
    EXPECT_NE(one_ff.find("<< /Length 13 >>\nstream\n% empty line\n\nendstream"),
              std::string::npos);
    EXPECT_EQ(count_of(pdf_of("\f\f"), "% empty line\n"), 2);

    // Baselines run from 796 down to 40 in steps of 12 points: 756 / 12 + 1 = 64 lines a page. The
    // 65th line needs a second page.
    std::string lines;
    for (int i = 0; i < 65; i++)
        lines += "line\n";
    std::string two_pages = pdf_of(lines);
    EXPECT_EQ(count_of(two_pages, "/Type /Page "), 2);
    EXPECT_NE(two_pages.find("BT 36 796.00 Td /F1 10 Tf (line) Tj ET\nBT 36 784.00 Td"),
              std::string::npos);
    // Ties the line at 40 to the end of its stream, so nothing is drawn below it on that page.
    EXPECT_NE(two_pages.find("BT 36 40.00 Td /F1 10 Tf (line) Tj ET\n\nendstream"),
              std::string::npos);
    // Dropping one five-byte "line\n" leaves 64 lines, which fill the page without starting
    // another.
    EXPECT_EQ(count_of(pdf_of(lines.substr(5)), "/Type /Page "), 1);
}

TEST(PdfText, StringsAreEscapedAndFontsPicked)
{
    // A tab becomes a space, and parentheses and the backslash get a backslash. Fonts count in
    // fours by family, c then s then r, with bold adding 1 and italic 2: bold italic r is 8 + 1 +
    // 2 + 1 = F12, bold s is 4 + 1 + 1 = F6. The three runs share one BT and ET.
    std::string doc = pdf_of("(a)\\b\tc\xe2\x82\xac" + MARK + "r1211X" + MARK + "s0910Y");
    EXPECT_NE(doc.find("/F1 10 Tf (\\(a\\)\\\\b c?) Tj /F12 12 Tf (X) Tj /F6 9 Tf (Y) Tj ET"),
              std::string::npos);
}

TEST(PdfText, NumbersIgnoreTheCLocale)
{
    // A comma locale would turn 796.00 into 796,00 through printf.
    const char* old = setlocale(LC_NUMERIC, nullptr);
    // Copied at once, since a later setlocale call may overwrite the string it returned.
    std::string saved = old ? old : "C";
    // Names differ between systems, so the first one that is installed is used.
    const char* comma_locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "pl_PL.UTF-8", "de-DE",
                                   "German_Germany.1252"};
    bool switched = false;
    for (const char* name : comma_locales)
        if (setlocale(LC_NUMERIC, name)) {
            switched = true;
            break;
        }
    std::string doc = pdf_of("x\n");
    // Put back before anything is checked, so later tests run in the locale they expect.
    setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_NE(doc.find("BT 36 796.00 Td"), std::string::npos);
    // The check above has run either way; the skip only tells the reader that no comma was there
    // to go wrong.
    if (!switched)
        GTEST_SKIP() << "no comma locale installed; the format was checked in the C locale only";
}

TEST(PdfText, PastTheLastPageTheJobFails)
{
    // Each form feed ends one page, so 1024 of them fill the document exactly, and any text after
    // them needs page 1025.
    std::string text(1024, '\f');
    PrintBuffer out;
    EXPECT_EQ(pdf_text_job(text.data(), text.size(), &out), 0);
    prn_buffer_free(&out);
    text += "one more";
    // The same buffer is used again after being freed, so freeing must leave it empty and ready.
    // The failed job must leave no partial document in it.
    EXPECT_EQ(pdf_text_job(text.data(), text.size(), &out), -1);
    EXPECT_EQ(out.length, 0u);
    EXPECT_STREQ(prn_last_error(), "more than 1024 pages in one document");
}

TEST(PdfDocument, CrossReferencePointsAtEveryObject)
{
    std::string doc = pdf_of("x\fy\n");
    // The newline in front keeps the search from stopping inside "startxref"; the 1 added steps
    // over it, to the offset that startxref must state.
    size_t xref = doc.find("\nxref\n") + 1;
    size_t startxref = doc.find("startxref\n");
    EXPECT_EQ(std::stoul(doc.substr(startxref + 10)), xref);
    EXPECT_EQ(doc.compare(0, 15, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"), 0);
    EXPECT_EQ(doc.substr(doc.size() - 6), "%%EOF\n");
    size_t entries = doc.find("0000000000 65535 f \n", xref);
    // The line after "xref" reads "0 20": first object number, then count. Skipping 5 characters
    // passes the keyword, and the 2 below passes "0 ".
    std::string count_line = doc.substr(xref + 5, entries - xref - 5);
    int objects = std::stoi(count_line.substr(2));
    // The count includes entry 0, the free one, so it is one more than the 19 real objects.
    EXPECT_EQ(objects, 20);  // 15 fixed, two pages of two objects each
    // Entry 0 is not an object, so the check starts at 1. Entries are exactly 20 bytes, which lets
    // a reader find number i at 20 x i.
    for (int i = 1; i < objects; i++) {
        std::string entry = doc.substr(entries + 20 * i, 20);
        // Fatal, because stoul below would throw on an entry that holds no number.
        ASSERT_EQ(entry.substr(10), " 00000 n \n") << i;
        size_t offset = std::stoul(entry.substr(0, 10));
        std::string opening = std::to_string(i) + " 0 obj\n";
        EXPECT_EQ(doc.compare(offset, opening.size(), opening), 0) << "object " << i;
    }
}

TEST(PdfPicture, SizeOnThePage)
{
    // A pixel is 0.75 points unless fit is set, which scales to the full width of 523. Either way
    // the picture must stay within 523 x 770 with its shape kept: 100 x 2000 would be 75 x 1500,
    // so the height decides, 770 / 2000 = 0.385, and the width becomes 38.5.
    struct Case {
        int width, height, fit;
        double w_pt, h_pt;
    } cases[] = {
        {523, 200, 0, 392.25, 150.0},
        {523, 200, 1, 523.0, 200.0},
        {100, 2000, 0, 38.5, 770.0},
        {100, 2000, 1, 38.5, 770.0},
        {2000, 100, 0, 523.0, 26.15},
    };
    for (const Case& c : cases) {
        double w, h;
        pdf_picture_size(c.width, c.height, c.fit, &w, &h);
        EXPECT_NEAR(w, c.w_pt, 1e-9) << c.width << "x" << c.height << " fit " << c.fit;
        EXPECT_NEAR(h, c.h_pt, 1e-9) << c.width << "x" << c.height << " fit " << c.fit;
    }
}

TEST(PdfPicture, PixelsAreCompositedOnWhite)
{
    // Red, a fully clear pixel whose hidden colour must not show, half-transparent black, and
    // green. PDF gets three bytes a pixel and no alpha, hence 12 bytes.
    const uint32_t pixels[4] = {0xFFFF0000u, 0x00123456u, 0x80000000u, 0xFF00FF00u};
    PrintBuffer out;
    pdf_picture_job(pixels, 2, 2, 0, &out);
    std::string doc = buffer_text(&out);
    std::string head =
        "/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length 12 >>\nstream\n";
    size_t at = doc.find(head);
    // Fatal, because the position is used to cut out the data below.
    ASSERT_NE(at, std::string::npos);
    std::string data = doc.substr(at + head.size(), 12);
    // 128 x 0 + 127 x 255 over 255 = 127 for half-transparent black.
    EXPECT_EQ(data, std::string("\xff\x00\x00\xff\xff\xff\x7f\x7f\x7f\x00\xff\x00", 12));
    // Two pixels at 0.75 points make 1.50. PDF counts upwards from the bottom, so the picture's
    // lower edge is at 806 - 1.50 = 804.50. It takes object 16, the first after the 15 fixed ones.
    EXPECT_NE(doc.find("q 1.50 0 0 1.50 36 804.50 cm /Im1 Do Q\n"), std::string::npos);
    EXPECT_NE(doc.find("/XObject << /Im1 16 0 R >>"), std::string::npos);
}

TEST(PrnJob, AddressesThatNeedNoPrinter)
{
    // Each address fails before any printer or network is needed, and the message repeats the
    // address as it was given.
    struct Case {
        const char* address;
        const char* error;
    } cases[] = {
        {"ftp://x", "PRINTER ftp://x: not known - use a printer name, \"\" (the default), "
                    "socket://address, ipp://address or file:name.pdf"},
        {"file:", "PRINTER file: needs a file name, e.g. file:report.pdf"},
        {"file:/nonexistent-folder/x.pdf",
         "PRINTER file:/nonexistent-folder/x.pdf: cannot write the file"},
        {"socket://h?x", "PRINTER socket://h?x: after ? only \"raw\" is known"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(prn_send_text_job(c.address, "x", 1), -1) << c.address;
        EXPECT_STREQ(prn_last_error(), c.error);
    }
    // One pixel is enough: the first call has width 0 and must be refused for that, and the second
    // is 1 x 1 and must fail on its address with the same message as a text job.
    const uint32_t pixel = 0xFF000000u;
    EXPECT_EQ(prn_print_picture("file:x.pdf", &pixel, 0, 1, 0), -1);
    EXPECT_STREQ(prn_last_error(), "PRINTIMAGE: the picture is empty");
    EXPECT_EQ(prn_print_picture("ftp://x", &pixel, 1, 1, 0), -1);
    EXPECT_STREQ(prn_last_error(), cases[0].error);
}
