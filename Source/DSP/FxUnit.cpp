#include "FxUnit.h"

namespace znt
{
void FxUnit::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    lastType = -1;
}

void FxUnit::setBlockParams(int type, float /*feedback*/, float /*tone*/, float /*timeMs*/)
{
    lastType = type;
}

void FxUnit::compute(float inL, float inR, float /*timeMs*/, float& outL, float& outR)
{
    outL = inL;
    outR = inR;
}
} // namespace znt
