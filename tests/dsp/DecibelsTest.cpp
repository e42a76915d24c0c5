// The two forms of the decibel law agree, and gainToDb undoes them, over the levels in use.
#include "DSP/Decibels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST(Decibels, BothGainLawsAgreeAndGainToDbUndoesThem)
{
    // The span of every level, drive and EQ gain the program sets.
    for (const float db :
         {-96.0f, -48.0f, -24.0f, -6.0206f, -0.01f, 0.0f, 0.01f, 6.0206f, 12.0f, 24.0f, 48.0f})
    {
        SCOPED_TRACE(db);
        // Single precision: the argument's rounding grows with |dB| (a few ulps at ±96 dB).
        const float gain = znt::dbToGain(db);
        const float tolerance = gain * 2e-6f;
        EXPECT_NEAR(znt::dbToGainExp(db), gain, tolerance);
        EXPECT_NEAR(gain, static_cast<float>(std::pow(10.0, db / 20.0)), tolerance);
        EXPECT_NEAR(znt::gainToDb(gain), db, 1e-4f);
    }
    EXPECT_EQ(znt::dbToGain(0.0f), 1.0f);
    EXPECT_EQ(znt::dbToGainExp(0.0f), 1.0f);
    EXPECT_TRUE(std::isinf(znt::gainToDb(0.0f)) && znt::gainToDb(0.0f) < 0.0f);
}
} // namespace
