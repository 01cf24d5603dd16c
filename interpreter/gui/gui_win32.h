// The Win32 half of the toolkit core: start-up (classes, fonts, DPI, message window) and
// the picture, layout-support and control helpers that the other toolkit files call.
// Included only by *_win32.cpp files and the Windows toolkit test.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "gui/gui_object.h"
#include "gui/image.h"

extern HINSTANCE g_gui_hinstance;
extern int g_layout_moves;  // real moves made by gui_move_control since the counter was reset
extern HWND g_tray_owner;   // the hidden window the tray icons report to

// The system's view of a UTF-16 text of the portable half.
inline const wchar_t* gui_w(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// Start-up, once per run: 0, or -1 with "Cannot open a window (RegisterClass failed)".
int gui_init();

std::string gui_window_text(HWND hwnd);

// Pictures.
void gui_draw_image_scaled(HDC dc, const Image& image, int width, int height);
void img_flatten_on_syscolor(Image& image, int window_colour);
HICON gui_icon_from_image(const Image& image, int size);

// Layout support.
void gui_move_control(HWND hwnd, int x, int y, int width, int height);
int gui_on_themed_page(int node);
void gui_text_extent(HFONT font, const std::u16string& wtext, int& width, int& height,
                     int multiline);
void gui_control_text_size(const GuiObject& record, HWND hwnd, int& width, int& height,
                           int multiline);

// Control support.
void gui_table_select_row(GuiObject& record, int row, int on);
std::string gui_table_row_text(const GuiObject& record, int row);
int gui_table_set_row(GuiObject& record, int row, const char* text, int insert);
void gui_table_autosize_columns(GuiObject& record);
void gui_table_flush_redraw();
void gui_listbox_put_item(GuiObject& record, int index, const char* text, int replace);
int gui_listbox_selected(HWND hwnd, int multi);
int gui_choice_selected(const GuiObject& record);
int gui_tree_item_index(HWND hwnd, HTREEITEM item);
HTREEITEM gui_tree_item_at(HWND hwnd, int index);
void gui_spinner_set(GuiObject& record, long value);
int gui_menu_item_position(const GuiObject& record);
void gui_redraw_menubar(int handle);
int gui_statusbar_height(const GuiObject& record);
void gui_window_frame_size(const GuiObject& record, int width, int height, int& outer_width,
                           int& outer_height);
HBRUSH gui_root_background_brush(HWND hwnd);
int gui_tray_update(int handle, DWORD operation);
