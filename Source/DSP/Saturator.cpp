#include "Saturator.h"

namespace znt
{
void Saturator::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
}

float Saturator::process(float x, int /*type*/, float /*driveDb*/)
{
    return x;
}
} // namespace znt
