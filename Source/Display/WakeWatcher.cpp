// The wake-up watcher's thread: one check a period until asked to stop.
#include "Display/WakeWatcher.h"

#include <algorithm>
#include <utility>

namespace znt
{
WakeWatcher::WakeWatcher(float silenceDb, std::chrono::milliseconds periodIn, Read readIn, Notify notifyIn)
    : wake(silenceDb)
    , period(periodIn)
    , read(std::move(readIn))
    , notify(std::move(notifyIn))
{
}

WakeWatcher::~WakeWatcher()
{
    stop();
}

void WakeWatcher::start()
{
    if (thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = false;
    }
    thread = std::thread([this] { run(); });
}

void WakeWatcher::stop()
{
    if (!thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    stopRequested.notify_one();
    thread.join();
}

void WakeWatcher::run()
{
    // Fixed deadlines rather than a sleep after each check: the checks keep their rate
    // whatever a notification costs.
    auto due = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        if (stopRequested.wait_until(lock, due, [this] { return stopping; }))
            return;
        // After a stall (a suspended process, a loaded machine) the next check comes a
        // period later instead of a burst of checks catching up.
        due = std::max(due + period, std::chrono::steady_clock::now());
        lock.unlock();
        const Reading now = read();
        const auto reasons = wake.check(now.inputDb, now.outputDb, now.step);
        if (reasons.sound || reasons.step)
            notify(reasons, now.step);
        lock.lock();
    }
}
} // namespace znt
