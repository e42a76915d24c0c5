// MIDI learn's mapping: the 128-entry CC table the audio thread reads, the learn handshake
// between the message and audio threads, and a CC value's position on a parameter.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace znt
{
class MidiLearn
{
public:
    static constexpr int kNumControllers = 128;
    // 120–127 are channel-mode messages (all sound off, reset, local, all notes off, omni,
    // mono, poly): they keep their meaning and are never learned or applied.
    static constexpr int kFirstChannelModeController = 120;
    static constexpr int kMaxControllerValue = 127;
    // A switch is on from this CC value up (the usual MIDI switch threshold).
    static constexpr int kSwitchOnValue = 64;
    static constexpr int kNone = -1;

    enum class Kind
    {
        continuous, // the CC value's share of 127 is the normalised position
        choice,     // steps through the indices
        toggle      // off below kSwitchOnValue, on from it
    };

    struct Shape
    {
        Kind kind = Kind::continuous;
        int numChoices = 0; // choices only
    };

    // One shape per parameter, by parameter index.
    explicit MidiLearn(std::vector<Shape> shapesByParameter);

    static bool isLearnable(int controller) noexcept;
    // The normalised position (0..1) a CC value gives a parameter of that shape. Values
    // outside 0..127 are clamped.
    static float normalisedFor(const Shape& shape, int controllerValue) noexcept;

    int numParameters() const noexcept { return static_cast<int>(shapes.size()); }
    const Shape& shapeOf(int parameter) const noexcept { return shapes[static_cast<size_t>(parameter)]; }

    // -- message thread ---------------------------------------------------------------
    // Waits for the next learnable CC on any channel to map it to `parameter`; a
    // parameter that does not exist cancels instead.
    void startLearning(int parameter) noexcept;
    void cancelLearning() noexcept;
    // The parameter waiting for a CC, or kNone.
    int learningParameter() const noexcept;
    // Maps the CC the audio thread caught to the waiting parameter and ends the learn.
    // Returns that CC, or kNone when none has arrived (or nothing is learning).
    int completeLearning() noexcept;

    // Maps `controller` to `parameter`, dropping the parameter's earlier CC (one CC per
    // parameter) and the controller's earlier parameter. False, changing nothing, for a
    // controller that is not learnable or a parameter that does not exist.
    bool assign(int controller, int parameter) noexcept;
    // Drops the CC mapped to `parameter`; returns it, or kNone when there was none.
    int forget(int parameter) noexcept;
    void clear() noexcept;
    bool empty() const noexcept;
    int controllerOf(int parameter) const noexcept;
    int parameterOf(int controller) const noexcept;
    // (controller, parameter) pairs in controller order.
    std::vector<std::pair<int, int>> mappings() const;

    // -- audio thread: no allocation, no lock -----------------------------------------
    // A controller event from any channel. Returns the parameter it moves, or kNone: not
    // learnable, not mapped, or taken by a learn in progress (the first CC that arrives
    // while learning is caught for the message thread; none is applied until the learn
    // ends).
    int controllerIn(int controller) noexcept;
    // Leaves a parameter's newest position for the message thread to hand to the host.
    void publish(int parameter, float normalised) noexcept;

    // -- message thread ---------------------------------------------------------------
    // Whether positions are waiting since the last drain.
    bool hasPending() const noexcept;
    // Calls `apply(parameter, normalised)` once per parameter with a waiting position (the
    // newest one of each), in parameter order.
    template <typename Apply>
    void drainPending(Apply&& apply)
    {
        if (!anyPending.exchange(false, std::memory_order_acq_rel))
            return;
        for (int p = 0; p < numParameters(); ++p)
        {
            const float value = pending[static_cast<size_t>(p)].exchange(kNoValue, std::memory_order_acquire);
            if (value >= 0.0f)
                apply(p, value);
        }
    }

private:
    static constexpr float kNoValue = -1.0f; // positions are 0..1

    std::vector<Shape> shapes;
    std::array<std::atomic<std::int16_t>, kNumControllers> table{};
    std::unique_ptr<std::atomic<float>[]> pending;
    std::atomic<bool> anyPending{false};
    std::atomic<int> learnTarget{kNone};
    std::atomic<int> caughtController{kNone};

    bool isParameter(int parameter) const noexcept { return parameter >= 0 && parameter < numParameters(); }
};
} // namespace znt
