// Start-up decisions about which files open: the command line (tree root, tabs, the path
// an absent first file gives the empty tab) and the session restore (64 entries at most,
// missing files skipped, the tab to activate). The Win32 layer opens the files.
#pragma once
#include "settings.h"
#include <functional>
#include <string>
#include <vector>

struct StartFile {
    std::u16string path;
    int line = 0;
    bool activate = false;  // the session's current tab
};

struct CommandLinePlan {
    std::u16string root;              // empty: leave the tree's root alone
    std::vector<std::u16string> open; // existing files, in order
    std::u16string untitled_path;     // the first argument's full path when it does not exist
};

using PathTest = std::function<bool(const std::u16string&)>;
using PathFull = std::function<std::u16string(const std::u16string&)>;

CommandLinePlan session_plan_command_line(const std::vector<std::u16string>& args,
                                          const PathFull& full_path, const PathTest& exists);
std::vector<StartFile> session_plan_restore(const SessionList& session, const PathTest& exists);
