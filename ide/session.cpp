// Start-up file decisions (see session.h).
#include "session.h"

// Decides which files open at start-up, without opening any itself. Both planners ask the injected
// path functions and return plain lists. The command line takes its tree root from the first
// argument's full path, but uses the raw path if resolving gives nothing or 260 units or more.
// Existing arguments keep their own spelling in the tab list.
CommandLinePlan session_plan_command_line(const std::vector<std::u16string>& args,
                                          const PathFull& full_path, const PathTest& exists)
{
    CommandLinePlan plan;
    if (args.empty())
        return plan;
    std::u16string first = full_path(args[0]);
    if (first.empty() || first.size() >= 260)
        first = args[0];
    size_t cut = first.rfind(u'\\');
    if (cut != std::u16string::npos)
        plan.root = first.substr(0, cut + 1);
    for (size_t i = 0; i < args.size(); i++) {
        if (exists(args[i]))
            plan.open.push_back(args[i]);
        else if (i == 0)
            plan.untitled_path = first;
    }
    return plan;
}

std::vector<StartFile> session_plan_restore(const SessionList& session, const PathTest& exists)
{
    std::vector<StartFile> files;
    for (size_t k = 0; k < session.entries.size() && k < (size_t)session_max; k++) {
        const SessionEntry& e = session.entries[k];
        if (e.path.empty() || !exists(e.path))
            continue;
        StartFile f;
        f.path = e.path;
        f.line = e.line;
        // `k` counts saved entries, not kept ones, so skipping a missing file does not move the
        // activation to a neighbour.
        f.activate = (int)k == session.active;
        files.push_back(f);
    }
    return files;
}
