// Win32 helpers shared by the toolkit: window texts, painting and icons from images,
// moving controls without needless repaints, measuring texts, and the window sizes that
// the layout and the window state need (status bar, frame, background brush).
#ifdef _WIN32

#include <cstring>
#include <vector>

#include "gui/gui_pixels.h"
#include "gui/gui_text.h"
#include "gui/gui_win32.h"

#include <uxtheme.h>

#include "gui/layout.h"

// Window-side services for layout and painting: they read texts, turn images into bitmaps and
// icons, move controls, and compute the sizes that texts, status bars and frames need. Measuring
// goes from a control's record to its font and caption and then to a screen device context that is
// released again. Moving compares the wanted place with the current one first, and this counter
// goes up only when a move is really made. Handles stored in window user data lead from a window
// back to its record in the shared object table.
int g_layout_moves = 0;

// Name of the window property in which gui_move_control keeps a requested height that the window
// did not take.
static const wchar_t k_asked_height[] = L"qormvh";

std::string gui_window_text(HWND hwnd) {
    int length = GetWindowTextLengthW(hwnd);
    // One unit more than the reported length, because GetWindowTextW also writes a terminating
    // null. The reported length may be larger than the real one, so the text is trimmed to the
    // count actually copied.
    std::u16string text(size_t(length > 0 ? length : 0) + 1, u'\0');
    int got = GetWindowTextW(hwnd, reinterpret_cast<wchar_t*>(&text[0]), length + 1);
    text.resize(size_t(got > 0 ? got : 0));
    return gui_wide_to_utf8(text);
}

void gui_draw_image_scaled(HDC dc, const Image& image, int width, int height) {
    if (!image.pixels) return;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image.width;
    info.bmiHeader.biHeight = -image.height;  // rows top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(dc, COLORONCOLOR);
    // SRCCOPY ignores alpha, so transparent pixels show their stored colour unless the image was
    // flattened before.
    StretchDIBits(dc, 0, 0, width, height, 0, 0, image.width, image.height, image.pixels, &info,
                  DIB_RGB_COLORS, SRCCOPY);
}

void img_flatten_on_syscolor(Image& image, int window_colour) {
    COLORREF c = GetSysColor(window_colour ? COLOR_WINDOW : COLOR_BTNFACE);
    // COLORREF keeps red in its lowest byte, while the flattening expects 0xRRGGBB, so the
    // channels are put in order one by one.
    img_flatten_on_colour(
        image, uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c));
}

HICON gui_icon_from_image(const Image& image, int size) {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels = gui_icon_pixels(image, size, width, height);
    if (pixels.empty()) return nullptr;
    // The V5 header is used because it can declare an alpha mask; the four masks match the
    // 0xAARRGGBB layout of gui_icon_pixels, so its rows can be copied in one block.
    BITMAPV5HEADER header = {};
    header.bV5Size = sizeof header;
    header.bV5Width = width;
    header.bV5Height = -height;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!colour || !bits) {
        if (colour) DeleteObject(colour);
        return nullptr;
    }
    std::memcpy(bits, pixels.data(), pixels.size() * sizeof(uint32_t));
    // Monochrome rows are padded to 16 bits.
    std::vector<uint8_t> zeros(size_t((width + 15) / 16 * 2) * size_t(height), 0);
    // An icon needs a mask even when the colour bitmap carries alpha. A width of 17 takes (17 +
    // 15) / 16 x 2 = 4 bytes a row.
    HBITMAP mask = CreateBitmap(width, height, 1, 1, zeros.data());
    ICONINFO info = {TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect makes its own copies of both bitmaps, so they are deleted whether or not
    // it succeeded. The caller owns the returned icon and has to destroy it.
    DeleteObject(colour);
    if (mask) DeleteObject(mask);
    return icon;
}

static RECT rect_in_parent(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    // Both corners are converted in place from screen to parent coordinates, the ones MoveWindow
    // takes for a child.
    MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void gui_move_control(HWND hwnd, int x, int y, int width, int height) {
    RECT r = rect_in_parent(hwnd);
    // A drop-down list keeps a height of its own: compare with the height asked for last.
    HANDLE asked = GetPropW(hwnd, k_asked_height);
    // The property holds the height plus one, so that a stored height of 0 differs from a missing
    // property. If 200 was asked for and the list stayed at 24, the property is 201, and asking
    // for 200 again counts as no change.
    int current = asked ? int(INT_PTR(asked)) - 1 : int(r.bottom - r.top);
    if (r.left == x && r.top == y && r.right - r.left == width && current == height) return;
    MoveWindow(hwnd, x, y, width, height, TRUE);
    ++g_layout_moves;
    r = rect_in_parent(hwnd);
    // Measured again after the move to see whether the window took the height. If it did, an older
    // property must go, or the next call would compare with an outdated height.
    if (r.bottom - r.top != height)
        SetPropW(hwnd, k_asked_height, HANDLE(INT_PTR(height + 1)));
    else
        RemovePropW(hwnd, k_asked_height);
}

int gui_on_themed_page(int node) {
    if (!IsAppThemed() || !IsThemeActive()) return 0;
    // The walk starts at the parent, so a page node does not count as lying on itself; node 0 ends
    // the chain.
    for (int n = g_layout_nodes[node].parent; n; n = g_layout_nodes[n].parent)
        if (g_layout_nodes[n].kind == LAYOUT_PAGE) return 1;
    return 0;
}

void gui_text_extent(HFONT font, const std::u16string& wtext, int& width, int& height,
                     int multiline) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    // An empty text still gets the height of one line of the font, with width 0.
    if (wtext.empty()) {
        TEXTMETRICW metrics = {};
        GetTextMetricsW(dc, &metrics);
        width = 0;
        height = metrics.tmHeight;
    } else {
        RECT r = {0, 0, 0, 0};
        // DT_CALCRECT only measures and draws nothing. DT_NOPREFIX counts every "&" as a visible
        // character, so mnemonic marks have to be removed before the call.
        UINT flags = DT_CALCRECT | DT_NOPREFIX | (multiline ? 0 : DT_SINGLELINE);
        DrawTextW(dc, gui_w(wtext), int(wtext.size()), &r, flags);
        width = r.right - r.left;
        height = r.bottom - r.top;
    }
    // The old font goes back before the release, so the measured font is not left selected in a
    // device context.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
}

void gui_control_text_size(const GuiObject& record, HWND hwnd, int& width, int& height,
                           int multiline) {
    std::u16string text = gui_utf8_to_wide(gui_window_text(hwnd));
    // The record's own font wins; without one, an edit box is measured in the fixed font and every
    // other kind in the general font.
    HFONT font = record.font                  ? record.font
                 : record.kind == GUI_EDITBOX ? g_gui_fixed_font
                                              : g_gui_font;
    if (record.kind != GUI_LABEL) text = gui_strip_mnemonics(text);
    gui_text_extent(font, text, width, height, multiline);
}

int gui_statusbar_height(const GuiObject& record) {
    HWND bar = record.statusbar_hwnd;
    if (!bar) return 0;
    int handle = int(GetWindowLongPtrW(bar, GWLP_USERDATA));
    // A hidden status bar keeps its window but takes no room in the layout.
    if (gui_kind_of(handle) == GUI_STATUSBAR && g_gui_objects[handle].hidden) return 0;
    RECT r;
    GetWindowRect(bar, &r);
    return int(r.bottom - r.top);
}

void gui_window_frame_size(const GuiObject& record, int width, int height, int& outer_width,
                           int& outer_height) {
    // The status bar lies inside the client area, so its height is added before the frame: 400 x
    // 300 with a bar of 22 asks for a client area of 400 x 322.
    RECT r = {0, 0, width, height + gui_statusbar_height(record)};
    DWORD style = DWORD(GetWindowLongPtrW(record.hwnd, GWL_STYLE));
    DWORD ex_style = DWORD(GetWindowLongPtrW(record.hwnd, GWL_EXSTYLE));
    BOOL menu = record.menubar && !record.menubar_detached;
    AdjustWindowRectEx(&r, style, menu, ex_style);
    // AdjustWindowRectEx moves left and top below zero, so the outer size is the difference of the
    // edges, not right and bottom alone.
    outer_width = int(r.right - r.left);
    outer_height = int(r.bottom - r.top);
}

HBRUSH gui_root_background_brush(HWND hwnd) {
    HWND root = GetAncestor(hwnd, GA_ROOT);
    if (!root) return nullptr;
    int handle = int(GetWindowLongPtrW(root, GWLP_USERDATA));
    // The brush still belongs to the window's record, so callers must not delete it. Null means no
    // brush of its own, or a root that is not a WINDOW.
    return gui_kind_of(handle) == GUI_WINDOW ? g_gui_objects[handle].back_brush : nullptr;
}

#endif
