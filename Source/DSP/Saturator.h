#pragma once

namespace znt
{
// One channel of the distortion stage. The processor owns one per audio channel and
// mixes the result with the dry signal itself.
//
// The distortion curves are built separately; until then every type passes the
// signal through untouched, which is the neutral value for the processor's mix.
class Saturator
{
public:
    double sampleRate = 44100.0;

    void prepare(double newSampleRate);

    // One sample of curve `type` (the distortion choice index) at `driveDb` in [0, 48].
    float process(float x, int type, float driveDb);
};
} // namespace znt
