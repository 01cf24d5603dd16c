// Test helper run in velkan's Wine prefix: finds velkan's main window and prints what its
// windows show, one "key=value" line each, so that tests assert on text, not pixels.
//   velkan_inspect dump          title, status bar, labels, panes, editors, menu, geometry
//   velkan_inspect command N     posts menu command N to the main window
//   velkan_inspect close         closes the main window as the user would
//   velkan_inspect click ID X Y  a left click at X,Y in the child window with control id ID
//   velkan_inspect count         the number of velkan main windows now, without waiting
// Exit code 3 when no main window has finished starting within twenty seconds.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <commctrl.h>
#include <cstdio>
#include <cstdlib>
#include <string>

static void put(const char* key, const std::wstring& value)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, value.c_str(), (int)value.size(), nullptr, 0, nullptr, nullptr);
    std::string utf8(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, value.c_str(), (int)value.size(), &utf8[0], n, nullptr, nullptr);
    // One line per key: line ends inside a value are shown as \n.
    std::string shown;
    for (char c : utf8) {
        if (c == '\r')
            continue;
        if (c == '\n')
            shown += "\\n";
        else
            shown += c;
    }
    printf("%s=%s\n", key, shown.c_str());
}

static std::wstring window_text(HWND w)
{
    int n = (int)SendMessageW(w, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(n + 1, L'\0');
    SendMessageW(w, WM_GETTEXT, n + 1, (LPARAM)&text[0]);
    text.resize(lstrlenW(text.c_str()));
    return text;
}

// The main window once start-up is over: shown, and titled with a document's caption.
// The status bar's text: its messages are not carried across processes, so the buffer is
// allocated in velkan's process and read back from there.
static std::wstring status_text(HWND status, int length)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(status, &pid);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process)
        return L"<no access>";
    size_t bytes = (length + 1) * sizeof(wchar_t);
    void* remote = VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE);
    std::wstring text(length + 1, L'\0');
    if (remote) {
        SendMessageW(status, SB_GETTEXTW, 0, (LPARAM)remote);
        SIZE_T got = 0;
        ReadProcessMemory(process, remote, &text[0], bytes, &got);
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    text.resize(lstrlenW(text.c_str()));
    return text;
}

static HWND find_main()
{
    for (int i = 0; i < 200; i++) {
        HWND w = FindWindowW(L"VelkMain", nullptr);
        if (w && IsWindowVisible(w) && window_text(w).rfind(L"velkan 0.9.5", 0) == 0)
            return w;
        Sleep(100);
    }
    return nullptr;
}

static void put_geometry(HWND main, HWND w, const char* name)
{
    RECT r;
    GetWindowRect(w, &r);
    MapWindowPoints(nullptr, main, (POINT*)&r, 2);
    wchar_t text[100];
    wsprintfW(text, L"%d %d %d %d %d", IsWindowVisible(w) ? 1 : 0, r.left, r.top,
              r.right - r.left, r.bottom - r.top);
    std::string key = std::string("rect.") + name;
    put(key.c_str(), text);
}

static void put_list(HWND list, const char* key)
{
    int count = (int)SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        int n = (int)SendMessageW(list, LB_GETTEXTLEN, i, 0);
        std::wstring text(n + 1, L'\0');
        SendMessageW(list, LB_GETTEXT, i, (LPARAM)&text[0]);
        text.resize(lstrlenW(text.c_str()));
        put(key, text);
    }
}

static void put_menu(HMENU menu, const std::wstring& path)
{
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; i++) {
        wchar_t text[200] = {};
        GetMenuStringW(menu, i, text, 200, MF_BYPOSITION);
        UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        std::wstring line = path + text + ((state & MF_CHECKED) ? L" [x]" : L"");
        put("menu", line);
        HMENU sub = GetSubMenu(menu, i);
        if (sub)
            put_menu(sub, path + text + L" > ");
    }
}

struct Editors {
    HWND main;
    int count;
};

static BOOL CALLBACK put_editor(HWND w, LPARAM data)
{
    Editors* e = (Editors*)data;
    wchar_t cls[64];
    GetClassNameW(w, cls, 64);
    if (GetParent(w) != e->main || lstrcmpiW(cls, L"RICHEDIT50W") != 0)
        return TRUE;
    e->count++;
    if (IsWindowVisible(w)) {
        put("editor.visible", window_text(w));
        put_geometry(e->main, w, "editor");
    }
    return TRUE;
}

static void dump(HWND main)
{
    put("title", window_text(main));
    HWND status = GetDlgItem(main, 11);
    LRESULT length = SendMessageW(status, SB_GETTEXTLENGTHW, 0, 0);
    if (HIWORD(length) & SBT_OWNERDRAW) {
        put("status.ownerdrawn", L"1");
    } else {
        put("status.ownerdrawn", L"0");
        put("status", status_text(status, LOWORD(length)));
    }
    put("path_label", window_text(GetDlgItem(main, 13)));
    put("procs_label", window_text(GetDlgItem(main, 16)));
    put("log", window_text(GetDlgItem(main, 19)));
    put_list(GetDlgItem(main, 18), "problem");
    Editors e = {main, 0};
    EnumChildWindows(main, put_editor, (LPARAM)&e);
    put("editors", std::to_wstring(e.count));
    put_menu(GetMenu(main), L"");
    const struct { int id; const char* name; } children[] = {
        {11, "status"}, {12, "file_tree"}, {13, "path_label"}, {14, "tabs"}, {15, "procs_list"},
        {16, "procs_label"}, {17, "bottom_tabs"}, {18, "problems"}, {19, "log"}, {21, "variables"}};
    for (const auto& c : children)
        put_geometry(main, GetDlgItem(main, c.id), c.name);
    RECT client;
    GetClientRect(main, &client);
    put("client", std::to_wstring(client.right) + L" " + std::to_wstring(client.bottom));
    POINT origin = {0, 0};
    ClientToScreen(main, &origin);
    put("client_origin", std::to_wstring(origin.x) + L" " + std::to_wstring(origin.y));
    put("maximized", IsZoomed(main) ? L"1" : L"0");
    HDC dc = GetDC(nullptr);
    put("dpi", std::to_wstring(GetDeviceCaps(dc, LOGPIXELSX)));
    ReleaseDC(nullptr, dc);
}

static BOOL CALLBACK count_main(HWND w, LPARAM data)
{
    wchar_t cls[32];
    GetClassNameW(w, cls, 32);
    if (!lstrcmpW(cls, L"VelkMain"))
        ++*(int*)data;
    return TRUE;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc > 1 && std::wstring(argv[1]) == L"count") {
        int count = 0;
        EnumWindows(count_main, (LPARAM)&count);
        printf("%d\n", count);
        return 0;
    }
    HWND main = find_main();
    if (!main) {
        fprintf(stderr, "velkan_inspect: no velkan window\n");
        return 3;
    }
    std::wstring what = argc > 1 ? argv[1] : L"dump";
    if (what == L"command" && argc > 2) {
        PostMessageW(main, WM_COMMAND, (WPARAM)_wtoi(argv[2]), 0);
    } else if (what == L"close") {
        PostMessageW(main, WM_CLOSE, 0, 0);
    } else if (what == L"click" && argc > 4) {
        HWND child = GetDlgItem(main, _wtoi(argv[2]));
        LPARAM at = MAKELPARAM(_wtoi(argv[3]), _wtoi(argv[4]));
        PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(child, WM_LBUTTONUP, 0, at);
    } else {
        dump(main);
    }
    fflush(stdout);
    return 0;
}
