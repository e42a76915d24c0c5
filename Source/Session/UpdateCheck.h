// The update check: asks the maker's server which version is current and keeps the
// answer when it is newer than this program. The pieces are free functions so that they
// can be tested one by one; RudoroVizazProcessor::checkForUpdate runs them on a thread.
#pragma once

#include "PluginProcessor.h"

#include <juce_core/juce_core.h>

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

// The check thread's whole work: fetch, store the result (newer version or empty, so a
// failed check clears an earlier find) under the lock, then release `busy`.
void runUpdateCheck(RudoroVizazProcessor::UpdateState& state, const juce::String& origin);
} // namespace znt
