// The update check: asks the maker's server which version is current and keeps the
// answer when it is newer than this program. The pieces are free functions so that they
// can be tested one by one; UpdateCheck::checkForUpdate runs them on a thread.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace znt
{
// The running program's version, also sent to the page as "version".
inline constexpr const char* kProgramVersion = RUDOROVIZ_VERSION_STRING;
// The product word the server is asked about.
inline constexpr const char* kUpdateProduct = "RudoroVIZAZ";

// Whether `server` names a later version than `running`. Each text is cut at its first
// "-"; the dot-separated parts are compared as integers from the left (leading white
// space, an optional sign, then leading digits; a missing part or one without digits
// counts as 0). All parts equal: not newer.
bool isNewerVersion(const juce::String& server, const juce::String& running);

// origin + "/api/version.php?product=" + the escaped product word, as written.
juce::URL versionRequestUrl(const juce::String& origin);

// The trimmed "version" member of a reply body that is a JSON object; empty for anything
// else (not JSON, not an object, no such member).
juce::String versionFromReply(const juce::String& body);

// Asks the server (GET, 15 s connection timeout, up to 5 redirects). The server's
// version, or empty when there was no stream, the status was not exactly 200 or the body
// held no version. Blocks; never call it on the message or audio thread.
juce::String fetchServerVersion(const juce::String& origin);

// What the update check found, shared with the check thread: a check that outlives its
// session finishes against this record alone.
class UpdateFinding
{
public:
    // The newer version the server named; empty when nothing newer was found.
    juce::String newerVersion() const
    {
        const juce::ScopedLock hold(lock);
        return version;
    }
    void setNewerVersion(const juce::String& newer)
    {
        const juce::ScopedLock hold(lock);
        version = newer;
    }
    // Whether a check runs; taking it with `exchange(true)` keeps a second one from starting.
    std::atomic<bool> busy{false};

private:
    juce::CriticalSection lock;
    juce::String version; // guarded by `lock`
};

// The check thread's whole work: fetch, store the result (newer version or empty, so a
// failed check clears an earlier find), then release `busy`.
void runUpdateCheck(UpdateFinding& finding, const juce::String& origin);

// The session's update check: whether it is on (a setting kept with the host state), the
// server it asks, and what it found. Message thread, except the finding.
class UpdateCheck
{
public:
    // Look for a newer version when an editor opens.
    bool isOn() const noexcept { return on.load(); }
    void setOn(bool checkOnOpening) noexcept { on.store(checkOnOpening); }

    // Scheme and host of the update server, a build setting; empty: no request is ever made.
    const juce::String& origin() const noexcept { return serverOrigin; }
    void setOrigin(const juce::String& origin) { serverOrigin = origin; }

    juce::String newerVersion() const { return found->newerVersion(); }
    bool isBusy() const noexcept { return found->busy.load(); }
    // The record a check thread writes into; it lives as long as the last check holding it.
    const std::shared_ptr<UpdateFinding>& finding() const noexcept { return found; }

    // Starts a check on its own thread while the check is on, an origin is set and no
    // other check runs; returns at once.
    void checkForUpdate();

private:
    std::atomic<bool> on{true};
    std::shared_ptr<UpdateFinding> found = std::make_shared<UpdateFinding>();
    juce::String serverOrigin{RUDOROVIZ_UPDATE_ORIGIN};
};
} // namespace znt
