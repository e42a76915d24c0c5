// Test entry point for everything built on the framework.
//
// Every test process runs with HOME and the XDG folders pointing into a fresh
// temporary folder, so no test ever reads or writes the user's real documents or
// settings. The framework's message manager exists for the whole run because the
// parameter tree and the processor expect one.
#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <string>

namespace
{
std::string makeTemporaryHome()
{
    char pattern[] = "/tmp/rudoroviz-test-home-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    return dir != nullptr ? std::string(dir) : std::string("/tmp");
}
} // namespace

int main(int argc, char** argv)
{
    const std::string home = makeTemporaryHome();
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }

    if (home.rfind("/tmp/rudoroviz-test-home-", 0) == 0)
        juce::File(home).deleteRecursively();
    return result;
}
