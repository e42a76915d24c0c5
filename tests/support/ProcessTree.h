// Processes as /proc lists them, for tests that follow the web view's helper and the
// WebKit processes it starts.
#pragma once

#include <juce_core/juce_core.h>

#include <dirent.h>
#include <vector>

namespace znt::test
{
struct ProcessInfo
{
    int pid = 0;
    int parent = 0;
    char state = '?';
    juce::String name; // the kernel keeps 15 characters of it
};

// One process, or an empty record (pid 0) when it no longer exists.
inline ProcessInfo processInfo(int pid)
{
    const auto stat = juce::File("/proc/" + juce::String(pid) + "/stat").loadFileAsString();
    // "pid (comm) state ppid ...": comm may hold spaces, so split at the last ')'.
    const auto close = stat.lastIndexOfChar(')');
    if (close < 0)
        return {};
    const auto fields = juce::StringArray::fromTokens(stat.substring(close + 2), " ", "");
    if (fields.size() < 2)
        return {};
    return {pid, fields[1].getIntValue(), fields[0][0] != 0 ? static_cast<char>(fields[0][0]) : '?',
            stat.substring(stat.indexOfChar('(') + 1, close)};
}

// Every process now running.
inline std::vector<ProcessInfo> allProcesses()
{
    std::vector<ProcessInfo> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return found;
    while (auto* entry = readdir(proc))
    {
        const juce::String name(entry->d_name);
        if (!name.containsOnly("0123456789"))
            continue;
        if (const auto info = processInfo(name.getIntValue()); info.pid != 0)
            found.push_back(info);
    }
    closedir(proc);
    return found;
}

// The processes started under `pid` (children, their children, ...), not `pid` itself.
inline std::vector<ProcessInfo> descendantsOf(int pid)
{
    const auto all = allProcesses();
    std::vector<ProcessInfo> found;
    std::vector<int> parents{pid};
    while (!parents.empty())
    {
        const int parent = parents.back();
        parents.pop_back();
        for (const auto& process : all)
            if (process.parent == parent)
            {
                found.push_back(process);
                parents.push_back(process.pid);
            }
    }
    return found;
}

// Gone, or a zombie nobody has reaped yet (an orphan whose new parent does not reap):
// either way it runs no more.
inline bool hasEnded(int pid)
{
    const auto info = processInfo(pid);
    return info.pid == 0 || info.state == 'Z' || info.state == 'X';
}
} // namespace znt::test
