// MIDI learn's mapping table, learn handshake and CC value conversion.
#include "MidiLearn/MidiLearn.h"

#include <algorithm>
#include <cmath>

namespace znt
{
// The audio thread's side must never fall back to a lock.
static_assert(std::atomic<std::int16_t>::is_always_lock_free && std::atomic<float>::is_always_lock_free &&
              std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// The size of pending comes from the member shapes, because the argument has been moved from by
// then; shapes must stay declared before pending.
MidiLearn::MidiLearn(std::vector<Shape> shapesByParameter)
    : shapes(std::move(shapesByParameter))
    , pending(std::make_unique<std::atomic<float>[]>(shapes.size()))
{
    // Relaxed stores are enough, since no other thread can know the object before its constructor
    // ends.
    for (auto& entry : table)
        entry.store(static_cast<std::int16_t>(kNone), std::memory_order_relaxed);
    for (size_t p = 0; p < shapes.size(); ++p)
        pending[p].store(kNoValue, std::memory_order_relaxed);
}

// MIDI uses the top controller numbers for channel mode messages such as all notes off, which must
// not be bound to a parameter.
bool MidiLearn::isLearnable(int controller) noexcept
{
    return controller >= 0 && controller < kFirstChannelModeController;
}

float MidiLearn::normalisedFor(const Shape& shape, int controllerValue) noexcept
{
    const int v = std::clamp(controllerValue, 0, kMaxControllerValue);
    switch (shape.kind)
    {
    case Kind::toggle:
        return v >= kSwitchOnValue ? 1.0f : 0.0f;
    case Kind::choice:
    {
        // Snaps to the nearest choice and returns its evenly spaced position in 0..1. With 5
        // choices last is 4: a value 30% up the range gives 1.2, rounds to index 1 and returns
        // 0.25. A list of one choice or none returns 0, which avoids a division by zero.
        const int last = shape.numChoices - 1;
        if (last < 1)
            return 0.0f;
        const auto index = std::lround(static_cast<double>(v) / kMaxControllerValue * last);
        return static_cast<float>(static_cast<double>(index) / last);
    }
    case Kind::continuous:
        break;
    }
    return static_cast<float>(v) / static_cast<float>(kMaxControllerValue);
}

void MidiLearn::startLearning(int parameter) noexcept
{
    if (!isParameter(parameter))
    {
        cancelLearning();
        return;
    }
    // Cleared before the target is set, so a CC caught for an earlier learn cannot end
    // this one.
    caughtController.store(kNone, std::memory_order_release);
    learnTarget.store(parameter, std::memory_order_release);
}

void MidiLearn::cancelLearning() noexcept
{
    // The target goes first: in the reverse order, a CC arriving between the two stores would be
    // caught and left behind.
    learnTarget.store(kNone, std::memory_order_release);
    caughtController.store(kNone, std::memory_order_release);
}

int MidiLearn::learningParameter() const noexcept
{
    return learnTarget.load(std::memory_order_acquire);
}

int MidiLearn::completeLearning() noexcept
{
    const int target = learnTarget.load(std::memory_order_acquire);
    const int caught = caughtController.load(std::memory_order_acquire);
    // Until controllerIn has caught a CC, this returns kNone and leaves the learn running, so it
    // can be called repeatedly.
    if (target == kNone || caught == kNone)
        return kNone;
    assign(caught, target);
    cancelLearning();
    return caught;
}

bool MidiLearn::assign(int controller, int parameter) noexcept
{
    if (!isLearnable(controller) || !isParameter(parameter))
        return false;
    // Frees the parameter's former controller, so each parameter has at most one. The store then
    // replaces whatever this controller drove: giving parameter 3's controller to parameter 5
    // leaves 3 unmapped. Entries are 16-bit, so parameter indices must fit.
    forget(parameter);
    table[static_cast<size_t>(controller)].store(static_cast<std::int16_t>(parameter),
                                                 std::memory_order_release);
    return true;
}

int MidiLearn::forget(int parameter) noexcept
{
    const int controller = controllerOf(parameter);
    if (controller != kNone)
        table[static_cast<size_t>(controller)].store(static_cast<std::int16_t>(kNone),
                                                     std::memory_order_release);
    return controller;
}

void MidiLearn::clear() noexcept
{
    for (auto& entry : table)
        entry.store(static_cast<std::int16_t>(kNone), std::memory_order_release);
}

bool MidiLearn::empty() const noexcept
{
    return std::all_of(table.begin(), table.end(),
                       [](const auto& entry) { return entry.load(std::memory_order_acquire) == kNone; });
}

int MidiLearn::controllerOf(int parameter) const noexcept
{
    // Without this check, a search for kNone would match the first unassigned entry.
    if (!isParameter(parameter))
        return kNone;
    for (int c = 0; c < kNumControllers; ++c)
        if (table[static_cast<size_t>(c)].load(std::memory_order_acquire) == parameter)
            return c;
    return kNone;
}

int MidiLearn::parameterOf(int controller) const noexcept
{
    if (controller < 0 || controller >= kNumControllers)
        return kNone;
    return table[static_cast<size_t>(controller)].load(std::memory_order_acquire);
}

std::vector<std::pair<int, int>> MidiLearn::mappings() const
{
    std::vector<std::pair<int, int>> out;
    // Pairs are (controller, parameter) in ascending controller order. Each entry is loaded on its
    // own, so a concurrent change may show in part.
    for (int c = 0; c < kNumControllers; ++c)
        if (const int p = parameterOf(c); p != kNone)
            out.emplace_back(c, p);
    return out;
}

int MidiLearn::controllerIn(int controller) noexcept
{
    if (!isLearnable(controller))
        return kNone;
    if (learnTarget.load(std::memory_order_acquire) != kNone)
    {
        // The exchange succeeds only from kNone, so the first CC wins until the catch is cleared.
        // Returning kNone keeps CCs from moving mapped parameters during a learn.
        int expected = kNone;
        caughtController.compare_exchange_strong(expected, controller, std::memory_order_acq_rel);
        return kNone;
    }
    return table[static_cast<size_t>(controller)].load(std::memory_order_acquire);
}

void MidiLearn::publish(int parameter, float normalised) noexcept
{
    if (!isParameter(parameter))
        return;
    // The value is stored before the flag, so a thread that acquires anyPending as true also sees
    // it. A newer value overwrites one not yet collected.
    pending[static_cast<size_t>(parameter)].store(std::clamp(normalised, 0.0f, 1.0f),
                                                  std::memory_order_release);
    anyPending.store(true, std::memory_order_release);
}

bool MidiLearn::hasPending() const noexcept
{
    return anyPending.load(std::memory_order_acquire);
}
} // namespace znt
