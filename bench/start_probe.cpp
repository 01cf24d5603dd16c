// Times one start of a Windows GUI program to its first painted window: starts it, waits
// until its GUI thread is idle with a visible top-level window that has nothing left to
// paint, prints the milliseconds, then closes the window and waits for the program's end.
//   start_probe.exe EXE [ARGS...]      (exit 0 when measured, 1 when it failed)
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <cstdio>
#include <string>

struct Found {
    DWORD process;
    HWND window;
};

static BOOL CALLBACK probe_find_window(HWND window, LPARAM param)
{
    Found* f = (Found*)param;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != f->process || !IsWindowVisible(window) || GetWindow(window, GW_OWNER))
        return TRUE;
    f->window = window;
    return FALSE;
}

// The command line as given, with the probe's own name taken off.
static std::wstring probe_target_command_line()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring line;
    for (int i = 1; argv && i < argc; i++) {
        if (i > 1)
            line += L' ';
        line += L'"';
        line += argv[i];
        line += L'"';
    }
    LocalFree(argv);
    return line;
}

static double probe_ms_since(const LARGE_INTEGER& start)
{
    LARGE_INTEGER now, freq;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&freq);
    return 1000.0 * (double)(now.QuadPart - start.QuadPart) / (double)freq.QuadPart;
}

int wmain(int argc, wchar_t**)
{
    if (argc < 2) {
        fprintf(stderr, "usage: start_probe.exe EXE [ARGS...]\n");
        return 1;
    }
    std::wstring line = probe_target_command_line();
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        fprintf(stderr, "start_probe: cannot start (%lu)\n", GetLastError());
        return 1;
    }
    // Idle means the thread waits in its message loop: the paint of a shown window comes
    // before that, so a window that is visible and has no update region has been painted.
    Found f = {pi.dwProcessId, nullptr};
    double ms = -1;
    while (probe_ms_since(start) < 30000) {
        WaitForInputIdle(pi.hProcess, 100);
        f.window = nullptr;
        EnumWindows(probe_find_window, (LPARAM)&f);
        if (f.window && !GetUpdateRect(f.window, nullptr, FALSE)) {
            ms = probe_ms_since(start);
            break;
        }
        if (WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0)
            break;
    }
    if (f.window)
        PostMessageW(f.window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (ms < 0) {
        fprintf(stderr, "start_probe: no painted window\n");
        return 1;
    }
    printf("%.1f\n", ms);
    return 0;
}
