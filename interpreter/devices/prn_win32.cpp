// Windows printers: the spooler and GDI for text and picture jobs, and the printer list.
// Every spooler call is checked; a job that fails part-way is aborted, not reported as
// printed. Windows only.
#ifdef _WIN32

#include <windows.h>
#include <winspool.h>

#include <cstdlib>
#include <cstring>

#include "devices/prn.h"
#include "devices/prn_internal.h"

static const int MAX_LINE_RUNS = 256;
static const DWORD DEFAULT_NAME_SIZE = 512;

// With length -1 the count already includes the NUL; with an explicit length the API writes none,
// which is why room for one more is allocated and filled. Empty or failed conversions give an
// empty string. The caller frees the result.
wchar_t* prn_utf8_to_utf16(const char* text, int length)
{
    int count = MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
    if (count < 0)
        count = 0;
    size_t bytes = (static_cast<size_t>(count) + 1) * sizeof(wchar_t);
    wchar_t* wide = static_cast<wchar_t*>(mem_alloc(bytes));
    if (count > 0)
        MultiByteToWideChar(CP_UTF8, 0, text, length, wide, count);
    wide[count] = L'\0';
    return wide;
}

char* prn_utf16_to_utf8(const wchar_t* text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size < 1)
        size = 1;
    char* narrow = static_cast<char*>(mem_alloc(static_cast<size_t>(size)));
    // Set before the conversion so that the result is a valid empty string even if the call writes
    // nothing.
    narrow[0] = '\0';
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, size, nullptr, nullptr);
    return narrow;
}

static const char* printer_label(const char* name)
{
    return *name ? name : "(default)";
}

// The failed spooler call's own text, for "the printer refused the job (%s)".
static void set_refused_error()
{
    // Windows keeps one last-error code per thread and later calls may replace it, so this
    // function has to run right after the call that failed.
    DWORD code = GetLastError();
    wchar_t text[256] = L"";
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, text, 256, nullptr);
    // System messages end in a full stop and a line break, which would look wrong inside the
    // parentheses of the error text.
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' ||
                          text[length - 1] == L'.' || text[length - 1] == L' '))
        text[--length] = L'\0';
    if (length == 0) {
        prn_set_error("the printer refused the job (Windows error %lu)",
                      static_cast<unsigned long>(code));
        return;
    }
    char* narrow = prn_utf16_to_utf8(text);
    prn_set_error("the printer refused the job (%s)", narrow);
    std::free(narrow);
}

static HDC open_printer(const char* name)
{
    wchar_t default_name[DEFAULT_NAME_SIZE];
    wchar_t* wide = nullptr;
    if (!*name) {
        DWORD size = DEFAULT_NAME_SIZE;
        if (!GetDefaultPrinterW(default_name, &size)) {
            prn_set_error("Windows has no default printer - choose one: PRINTER \"name\" "
                          "(PRINTERS lists them)");
            return nullptr;
        }
    } else {
        wide = prn_utf8_to_utf16(name, -1);
    }
    // A null wide means the empty name was given and default_name has been filled in; freeing the
    // null pointer afterwards does nothing.
    HDC dc = CreateDCW(L"WINSPOOL", wide ? wide : default_name, nullptr, nullptr);
    std::free(wide);
    if (!dc)
        prn_set_error("Printer %s not found - PRINTERS(p$) lists the printers of Windows",
                      printer_label(name));
    return dc;
}

// On -1 the device context is still open, and the caller has to delete it.
static int start_document(HDC dc, const char* name)
{
    DOCINFOW info = {};
    info.cbSize = sizeof info;
    info.lpszDocName = L"quorlin";
    if (StartDocW(dc, &info) > 0)
        return 0;
    prn_set_error("Printer %s refused the job", printer_label(name));
    return -1;
}

namespace {

struct Margins {
    int dpi_x, dpi_y;
    int left, top;
    int width, height;  // printable, in device dots
};

struct LineRun {
    PrintStyle style;
    const char* bytes;
    size_t length;
};

// The state carried between layout callbacks. Runs are collected until the line ends, because the
// line's height and baseline depend on its largest run. Their byte pointers refer to the job's
// text, which must stay valid until the layout is done.
struct GdiTextJob {
    HDC dc;
    Margins margins;
    int bottom;
    int y;
    int page_open;
    int failed;
    LineRun runs[MAX_LINE_RUNS];
    int run_count;
};

}  // namespace

// Half an inch from the paper's edge, less what the printer cannot reach anyway.
static Margins read_margins(HDC dc)
{
    Margins m;
    m.dpi_x = GetDeviceCaps(dc, LOGPIXELSX);
    m.dpi_y = GetDeviceCaps(dc, LOGPIXELSY);
    // The resolutions are used as divisors later, so a device that reports none is treated as 96
    // dpi.
    if (m.dpi_x < 1)
        m.dpi_x = 96;
    if (m.dpi_y < 1)
        m.dpi_y = 96;
    // Device coordinates start at the printable corner, not at the paper's edge. At 600 dpi with
    // an offset of 100 dots, 300 - 100 leaves a margin of 200. An offset beyond half an inch would
    // go negative and becomes 0.
    int left = m.dpi_x / 2 - GetDeviceCaps(dc, PHYSICALOFFSETX);
    int top = m.dpi_y / 2 - GetDeviceCaps(dc, PHYSICALOFFSETY);
    m.left = left > 0 ? left : 0;
    m.top = top > 0 ? top : 0;
    m.width = GetDeviceCaps(dc, HORZRES) - 2 * m.left;
    m.height = GetDeviceCaps(dc, VERTRES) - 2 * m.top;
    return m;
}

// Records just the first failure, so the message names the original cause. Once failed is set, the
// text callback ignores the rest of the layout and finish_document aborts the job.
static int gdi_check(GdiTextJob* job, int ok)
{
    if (!ok && !job->failed) {
        set_refused_error();
        job->failed = 1;
    }
    return ok;
}

static int gdi_start_page(GdiTextJob* job)
{
    if (!gdi_check(job, StartPage(job->dc) > 0))
        return -1;
    job->page_open = 1;
    job->y = job->margins.top;
    return 0;
}

static int gdi_end_page(GdiTextJob* job)
{
    // Cleared before the call, so finish_document does not try to end the same page again if
    // EndPage fails.
    job->page_open = 0;
    return gdi_check(job, EndPage(job->dc) > 0) ? 0 : -1;
}

static void gdi_print_run(GdiTextJob* job, const LineRun& run)
{
    const PrintStyle& style = run.style;
    const wchar_t* face = style.font == 's' ? L"Arial"
                          : style.font == 'r' ? L"Times New Roman"
                                              : L"Courier New";
    DWORD pitch = style.font == 'c' ? FIXED_PITCH : VARIABLE_PITCH;
    // The negative height asks for the character size without internal leading, which is what a
    // point size means. Ten points at 600 dpi are 10 * 600 / 72, or 83 dots.
    HFONT font = CreateFontW(-MulDiv(style.size, job->margins.dpi_y, 72), 0, 0, 0,
                             style.bold ? FW_BOLD : FW_NORMAL, style.italic ? TRUE : FALSE, FALSE,
                             FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, pitch, face);
    HGDIOBJ previous = font ? SelectObject(job->dc, font) : nullptr;
    wchar_t* wide = prn_utf8_to_utf16(run.bytes, static_cast<int>(run.length));
    int length = static_cast<int>(wcslen(wide));
    // With TA_UPDATECP set by gdi_print_line, the 0, 0 is ignored: the text starts at the current
    // position and moves it on, so the next run follows directly.
    gdi_check(job, TextOutW(job->dc, 0, 0, wide, length) != 0);
    std::free(wide);
    if (font) {
        // GDI cannot delete a font that is still selected, so the previous one goes back first.
        SelectObject(job->dc, previous);
        DeleteObject(font);
    }
}

static void gdi_print_line(GdiTextJob* job, const PrintStyle* style)
{
    // Starting from the style at the line's end gives an empty line a height too; a larger run
    // raises it.
    int size = style->size;
    for (int i = 0; i < job->run_count; i++)
        if (job->runs[i].style.size > size)
            size = job->runs[i].style.size;
    // Line height is 1.2 times the size: 10 points at 600 dpi give 120 * 600 / 720 = 100 dots.
    int line_height = MulDiv(size * 12, job->margins.dpi_y, 720);
    // Pages are opened when a line needs one, so a form feed at the end of the text does not leave
    // a blank last page. The early returns keep the collected runs, but failed is set by then and
    // no further line is printed.
    if (!job->page_open && gdi_start_page(job) < 0)
        return;
    // The y > top test keeps a line taller than the page from opening empty pages.
    if (job->bottom < job->y + line_height && job->y > job->margins.top &&
        (gdi_end_page(job) < 0 || gdi_start_page(job) < 0))
        return;
    // A shared baseline lines up runs of different sizes; the baseline lies one full size below
    // the top of the line.
    SetTextAlign(job->dc, TA_BASELINE | TA_UPDATECP);
    MoveToEx(job->dc, job->margins.left, job->y + MulDiv(size, job->margins.dpi_y, 72), nullptr);
    for (int i = 0; i < job->run_count && !job->failed; i++)
        gdi_print_run(job, job->runs[i]);
    job->y += line_height;
    job->run_count = 0;
}

static void prn_gdi_text_callback(void* user, int kind, const PrintStyle* style,
                                  const char* bytes, size_t length)
{
    GdiTextJob* job = static_cast<GdiTextJob*>(user);
    if (job->failed)
        return;
    if (kind == PRN_RUN) {
        // The style is copied because the layout changes its own one before the line is printed.
        if (job->run_count < MAX_LINE_RUNS)
            job->runs[job->run_count++] = LineRun{*style, bytes, length};
    } else if (kind == PRN_END_OF_PAGE) {
        if (job->page_open)
            gdi_end_page(job);
    } else {
        gdi_print_line(job, style);
    }
}

// A job that failed part-way is taken back from the spooler.
static int finish_document(HDC dc, int failed, int page_open)
{
    if (!failed && page_open && EndPage(dc) <= 0) {
        set_refused_error();
        failed = 1;
    }
    if (!failed && EndDoc(dc) <= 0) {
        set_refused_error();
        failed = 1;
    }
    if (failed)
        AbortDoc(dc);
    DeleteDC(dc);
    return failed ? -1 : 0;
}

int prn_winspool_text_job(const char* name, const char* bytes, size_t length)
{
    HDC dc = open_printer(name);
    if (!dc)
        return -1;
    if (start_document(dc, name) < 0) {
        // finish_document is not reached on this path, so the context is deleted here.
        DeleteDC(dc);
        return -1;
    }
    // The run list of a line is large; the job lives on the heap.
    GdiTextJob* job = static_cast<GdiTextJob*>(mem_alloc(sizeof(GdiTextJob)));
    memset(job, 0, sizeof *job);
    job->dc = dc;
    job->margins = read_margins(dc);
    job->bottom = GetDeviceCaps(dc, VERTRES) - job->margins.top;
    // Converts dots to the tenths of a point that prn_layout_text counts in: 4800 dots at 600 dpi
    // are 4800 * 720 / 600 = 5760.
    int line_width = job->margins.width * 720 / job->margins.dpi_x;
    prn_layout_text(bytes, length, line_width, 0, prn_gdi_text_callback, job);
    int result = finish_document(dc, job->failed, job->page_open);
    std::free(job);
    return result;
}

// The picture composited on white as a 32-bit top-down bitmap (blue, green, red, 0).
static uint32_t* picture_on_white(const uint32_t* pixels, size_t count)
{
    uint32_t* copy = static_cast<uint32_t*>(mem_alloc(count * sizeof(uint32_t)));
    for (size_t i = 0; i < count; i++) {
        uint32_t pixel = pixels[i];
        // Alpha sits in the top byte, and the bitmap has no use for it, so it is blended in
        // beforehand. 0x80FF0000, a half-transparent red, becomes 0x00FF7F7F, and a fully
        // transparent pixel becomes white.
        uint32_t alpha = pixel >> 24;
        uint32_t red = prn_on_white((pixel >> 16) & 0xFF, alpha);
        uint32_t green = prn_on_white((pixel >> 8) & 0xFF, alpha);
        uint32_t blue = prn_on_white(pixel & 0xFF, alpha);
        copy[i] = (red << 16) | (green << 8) | blue;
    }
    return copy;
}

static int draw_picture(HDC dc, const Margins& m, const uint32_t* bits, int width, int height,
                        int fit)
{
    // The scale is in horizontal dots per pixel. Without fit, 96 pixels make an inch, so at 600
    // dpi it is 6.25 and 800 pixels take 5000 dots. If the printable width is 4360, the next test
    // lowers it to 5.45.
    double scale = fit ? static_cast<double>(m.width) / width : m.dpi_x / 96.0;
    if (m.width < scale * width)
        scale = static_cast<double>(m.width) / width;
    // The dpi ratio keeps the proportions on printers whose two resolutions differ. A picture
    // still too tall is then scaled by its height, which makes it narrower as well, so the width
    // limit still holds.
    double tall = height * scale * m.dpi_y / m.dpi_x;
    if (tall > m.height) {
        scale = static_cast<double>(m.height) * m.dpi_x / m.dpi_y / height;
        tall = height * scale * m.dpi_y / m.dpi_x;
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height marks the rows as running from top to bottom, as picture_on_white copied
    // them; a positive one would print the picture upside down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (StartPage(dc) <= 0)
        return -1;
    SetStretchBltMode(dc, HALFTONE);
    int drawn = StretchDIBits(dc, m.left, m.top, static_cast<int>(scale * width),
                              static_cast<int>(tall), 0, 0, width, height, bits, &info,
                              DIB_RGB_COLORS, SRCCOPY);
    if (drawn == 0 || drawn == static_cast<int>(GDI_ERROR))
        return -1;
    return EndPage(dc) > 0 ? 0 : -1;
}

int prn_winspool_picture_job(const char* name, const uint32_t* pixels, int width, int height,
                             int fit)
{
    HDC dc = open_printer(name);
    if (!dc)
        return -1;
    Margins margins = read_margins(dc);
    // The cast comes before the multiplication, so the pixel count is worked out in size_t and not
    // in int.
    uint32_t* bits = picture_on_white(pixels, static_cast<size_t>(width) * height);
    int result = start_document(dc, name);
    if (result == 0) {
        int failed = draw_picture(dc, margins, bits, width, height, fit) < 0;
        // The error is read before finish_document, whose AbortDoc could replace the last-error
        // code.
        if (failed)
            set_refused_error();
        // page_open is 0 because draw_picture ends its own page; where it failed, the document is
        // aborted instead.
        result = finish_document(dc, failed, 0);
    } else {
        DeleteDC(dc);
    }
    std::free(bits);
    return result;
}

static int enumerated_printers(PRINTER_INFO_4W** list)
{
    DWORD needed = 0, returned = 0;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    *list = nullptr;
    // The first call has no buffer and just reports the size needed. If the second one fails, for
    // example because the list grew in between, the result is an empty list.
    EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &returned);
    if (needed == 0)
        return 0;
    BYTE* buffer = static_cast<BYTE*>(mem_alloc(needed));
    if (!EnumPrintersW(flags, nullptr, 4, buffer, needed, &needed, &returned)) {
        std::free(buffer);
        return 0;
    }
    *list = reinterpret_cast<PRINTER_INFO_4W*>(buffer);
    // The buffer also holds the name strings that the entries point to, so the caller may free it
    // only after converting them.
    return static_cast<int>(returned);
}

int prn_list_printers(char*** names)
{
    PRINTER_INFO_4W* list;
    int count = enumerated_printers(&list);
    wchar_t fallback[DEFAULT_NAME_SIZE];
    DWORD size = DEFAULT_NAME_SIZE;
    int has_default = GetDefaultPrinterW(fallback, &size) ? 1 : 0;
    // One slot more than the enumeration, because the default printer may be missing from it.
    size_t slots = static_cast<size_t>(count) + 1;
    char** result = static_cast<char**>(mem_alloc(slots * sizeof(char*)));
    int filled = 0;
    if (has_default)
        result[filled++] = prn_utf16_to_utf8(fallback);
    for (int i = 0; i < count; i++) {
        const wchar_t* printer = list[i].pPrinterName;
        // The default is already first in the result, so it is skipped here. With printers A and B
        // and B as the default, the list is B, A: three slots, two filled.
        if (!printer || (has_default && wcscmp(printer, fallback) == 0))
            continue;
        result[filled++] = prn_utf16_to_utf8(printer);
    }
    std::free(list);
    *names = result;
    return filled;
}

#endif
