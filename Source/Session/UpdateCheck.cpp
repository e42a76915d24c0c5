// The update check's version comparison, server request and reply reading, and
// UpdateCheck::checkForUpdate, which runs them on a thread of their own.
#include "Session/UpdateCheck.h"

#include "Guards/TextGuards.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace znt
{
namespace
{
constexpr int kConnectionTimeoutMs = 15000;
constexpr int kMaxRedirects = 5;
constexpr int kHttpOk = 200;
// A version reply is a few dozen bytes; anything much larger is not one and is not kept.
constexpr size_t kMaxReplyBytes = 64 * 1024;
// Version parts beyond this are all "very large"; keeps the arithmetic from overflowing.
constexpr std::int64_t kPartLimit = 1'000'000'000'000LL;

// Leading white space, an optional sign, then leading decimal digits; 0 without digits.
std::int64_t leadingInteger(const juce::String& part)
{
    auto p = part.getCharPointer();
    while (p.isWhitespace())
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    std::int64_t value = 0;
    while (p.isDigit())
    {
        value = std::min(value * 10 + static_cast<std::int64_t>(*p - '0'), kPartLimit);
        ++p;
    }
    return negative ? -value : value;
}

// The numbers of a version text: cut at the first "-", split at every ".".
std::vector<std::int64_t> versionParts(const juce::String& version)
{
    const auto release = version.upToFirstOccurrenceOf("-", false, false);
    std::vector<std::int64_t> parts;
    int start = 0;
    for (;;)
    {
        const int dot = release.indexOfChar(start, '.');
        const int end = dot < 0 ? release.length() : dot;
        parts.push_back(leadingInteger(release.substring(start, end)));
        if (dot < 0)
            break;
        start = dot + 1;
    }
    return parts;
}
} // namespace

bool isNewerVersion(const juce::String& server, const juce::String& running)
{
    const auto a = versionParts(server);
    const auto b = versionParts(running);
    const size_t count = std::max(a.size(), b.size());
    for (size_t i = 0; i < count; ++i)
    {
        const auto x = i < a.size() ? a[i] : 0;
        const auto y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

juce::URL versionRequestUrl(const juce::String& origin)
{
    // Kept as text so the query stays exactly as written.
    return juce::URL::createWithoutParsing(
        origin + "/api/version.php?product=" + juce::URL::addEscapeChars(kUpdateProduct, true));
}

juce::String versionFromReply(const juce::String& body)
{
    juce::var reply;
    if (!znt::jsonReaderCanTake(body) || juce::JSON::parse(body, reply).failed() || !reply.isObject())
        return {};
    const auto* object = reply.getDynamicObject();
    if (object == nullptr || !object->hasProperty("version"))
        return {};
    return object->getProperty("version").toString().trim();
}

juce::String fetchServerVersion(const juce::String& origin)
{
    int statusCode = 0;
    const auto options = juce::URL::InputStreamOptions(juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs(kConnectionTimeoutMs)
                             .withNumRedirectsToFollow(kMaxRedirects)
                             .withStatusCode(&statusCode);
    auto stream = versionRequestUrl(origin).createInputStream(options);
    if (stream == nullptr || statusCode != kHttpOk)
        return {};
    juce::MemoryBlock body;
    stream->readIntoMemoryBlock(body, static_cast<ssize_t>(kMaxReplyBytes + 1));
    if (body.getSize() > kMaxReplyBytes)
        return {};
    return versionFromReply(body.toString());
}

void runUpdateCheck(UpdateFinding& finding, const juce::String& origin)
{
    const auto serverVersion = fetchServerVersion(origin);
    finding.setNewerVersion(serverVersion.isNotEmpty() && isNewerVersion(serverVersion, kProgramVersion)
                                ? serverVersion
                                : juce::String());
    finding.busy.store(false);
}

void UpdateCheck::checkForUpdate()
{
    if (!on.load() || serverOrigin.isEmpty())
        return;
    if (found->busy.exchange(true))
        return;

    // The thread owns its copy of the record and of the origin, nothing of the session.
    auto record = found;
    const auto origin = serverOrigin;
    if (!juce::Thread::launch([record, origin] { znt::runUpdateCheck(*record, origin); }))
        record->busy.store(false);
}
} // namespace znt
