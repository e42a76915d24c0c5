// Waiting on the message thread for an event: the message loop turns until a condition holds
// or a bounded time is up.
#pragma once

#include <juce_events/juce_events.h>

#include <chrono>

namespace znt::test
{
// Pumps the message loop in turns of `turnMs` until `done` holds or `timeoutMs` pass;
// returns whether it holds.
template <typename Predicate>
bool pumpUntil(Predicate done, int timeoutMs = 5000, int turnMs = 5)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(turnMs);
    return done();
}
} // namespace znt::test
