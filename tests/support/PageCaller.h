// A test helper that calls native functions through a bridge as the page does.
#pragma once

// Calls native functions the way the page does: an "__juce__invoke" envelope into a
// bridge, the answer read back from the "__juce__complete" frame it sends.
#include "WebView/Bridge.h"

#include <juce_events/juce_events.h>

#include <optional>
#include <string>
#include <vector>

namespace znt::test
{
class PageCaller
{
public:
    explicit PageCaller(znt::web::Bridge& bridgeToUse)
        : bridge(bridgeToUse)
    {
        bridge.setOutput([this](std::string frame)
                         { frames.push_back(juce::String::fromUTF8(frame.c_str())); });
    }

    // The call's result, or nothing when no reply came.
    std::optional<juce::var> call(const juce::String& name, const juce::Array<juce::var>& params = {})
    {
        const int id = nextId++;
        auto* payload = new juce::DynamicObject();
        payload->setProperty("name", name);
        payload->setProperty("params", params);
        payload->setProperty("resultId", id);
        auto* envelope = new juce::DynamicObject();
        envelope->setProperty("eventId", "__juce__invoke");
        envelope->setProperty("payload", juce::var(payload));
        bridge.handleFrame(juce::JSON::toString(juce::var(envelope), true));

        // Completions made on the message thread are sent at once; give queued ones a
        // few turns of the message loop.
        constexpr int kTurns = 20;
        constexpr int kTurnMs = 5;
        for (int turn = 0; turn <= kTurns; ++turn)
        {
            if (auto reply = findReply(id))
                return reply;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(kTurnMs);
        }
        return std::nullopt;
    }

    // Every frame the bridge has sent, as text.
    std::vector<juce::String> frames;

private:
    std::optional<juce::var> findReply(int id) const
    {
        for (const auto& frame : frames)
        {
            const auto message = juce::JSON::parse(frame);
            if (message["eventId"].toString() != "__juce__complete")
                continue;
            const auto& payload = message["payload"];
            if (static_cast<int>(payload["promiseId"]) == id && payload.hasProperty("promiseId"))
                return payload["result"];
        }
        return std::nullopt;
    }

    znt::web::Bridge& bridge;
    int nextId = 0;
};

// The keys of a record, in order.
inline juce::StringArray keysOf(const juce::var& record)
{
    juce::StringArray keys;
    if (auto* object = record.getDynamicObject())
        for (const auto& property : object->getProperties())
            keys.add(property.name.toString());
    return keys;
}
} // namespace znt::test
