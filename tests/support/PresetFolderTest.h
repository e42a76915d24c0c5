// A test fixture for tests that write preset files: inside the temporary home only, with
// the program's folder cleared before and after each test.
#pragma once

#include "Presets/PresetManager.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace znt::test
{
// The prefix of the temporary home TestMain makes and points HOME at.
inline constexpr const char* kTemporaryHomePrefix = "/tmp/rudoroviz-test-home-";

class PresetFolderTest : public ::testing::Test
{
protected:
    // A fixture that adds to this calls it first and stops when it failed.
    void SetUp() override
    {
        ASSERT_TRUE(juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                        .getFullPathName()
                        .startsWith(kTemporaryHomePrefix))
            << "tests must never touch a real home folder";
        PresetManager::getRootFolder().deleteRecursively();
    }

    void TearDown() override { PresetManager::getRootFolder().deleteRecursively(); }
};
} // namespace znt::test
