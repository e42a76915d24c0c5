// When the editor wakes the page's display, checked about every 33 ms: sound starting at
// the input or the output (a meter leaving its floor), and the sequencer's step moving,
// which the page shows without fetching a frame.
#pragma once

namespace znt
{
class DisplayWake
{
public:
    struct Reasons
    {
        bool sound = false; // input or output left silence: the display moves again
        bool step = false;  // the sequencer's step moved
    };

    explicit DisplayWake(float silenceDbIn)
        : silenceDb(silenceDbIn)
    {
    }

    // One check with the meters' levels in dB and the current step. The first check only
    // learns the step; a level at or below the floor is silence.
    Reasons check(float inputDb, float outputDb, int step) noexcept
    {
        const bool inputSounds = inputDb > silenceDb;
        const bool outputSounds = outputDb > silenceDb;
        Reasons reasons;
        reasons.sound = (inputSounds && !inputSounded) || (outputSounds && !outputSounded);
        reasons.step = knowsStep && step != lastStep;
        inputSounded = inputSounds;
        outputSounded = outputSounds;
        lastStep = step;
        knowsStep = true;
        return reasons;
    }

private:
    float silenceDb;
    bool inputSounded = false;
    bool outputSounded = false;
    int lastStep = 0;
    bool knowsStep = false;
};
} // namespace znt
