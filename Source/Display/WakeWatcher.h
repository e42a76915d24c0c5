// Looks for reasons to wake the page's display on a thread of its own, so that an idle
// editor wakes nobody else: the message thread hears from it only when there is news.
#pragma once

#include "Display/DisplayWake.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace znt
{
class WakeWatcher
{
public:
    // What a check reads: the meters' levels in dB and the sequencer's step. Called on
    // the watcher's thread, so it must only read atomics.
    struct Reading
    {
        float inputDb = 0.0f;
        float outputDb = 0.0f;
        int step = 0;
    };
    using Read = std::function<Reading()>;
    // Called on the watcher's thread with the reasons of one check (at least one set)
    // and the step it read; hands them to whoever sends the events.
    using Notify = std::function<void(DisplayWake::Reasons, int step)>;

    WakeWatcher(float silenceDb, std::chrono::milliseconds period, Read read, Notify notify);
    // Stops the thread; no notification runs after this returns.
    ~WakeWatcher();

    // Starts checking once every period (nothing when already running).
    void start();
    // Stops checking and waits for the thread to end. The checker keeps what it last
    // saw: the first check after a new start reports what changed meanwhile.
    void stop();
    bool isRunning() const noexcept { return thread.joinable(); }

private:
    void run();

    DisplayWake wake;
    const std::chrono::milliseconds period;
    const Read read;
    const Notify notify;
    std::mutex mutex;
    std::condition_variable stopRequested;
    bool stopping = false;
    std::thread thread;
};
} // namespace znt
