// Runs a node script on one of the page's modules, JSON in and JSON out, so a test can
// compare the page's own code with its C++ counterpart.
#pragma once

#include <juce_core/juce_core.h>

namespace znt::test
{
// Writes `script` and `inputJson` to temporary files and runs
//   node script <page module> <input file> <output file>
// with the page module WebUI/<modulePath>. Returns the parsed output file, or void when
// node could not be started or did not finish within a minute (a loaded machine included).
inline juce::var runPageModule(const char* script, const char* modulePath, const juce::String& inputJson)
{
    constexpr int kNodeExitWaitMs = 60000;
    const juce::TemporaryFile scriptFile(".mjs");
    const juce::TemporaryFile inputFile(".json");
    const juce::TemporaryFile outputFile(".json");
    if (!scriptFile.getFile().replaceWithText(script) || !inputFile.getFile().replaceWithText(inputJson))
        return {};
    const auto module = juce::File(RUDOROVIZ_WEBUI_DIR).getChildFile(modulePath);
    juce::ChildProcess node;
    if (!node.start(juce::StringArray{RUDOROVIZ_NODE, scriptFile.getFile().getFullPathName(),
                                      module.getFullPathName(), inputFile.getFile().getFullPathName(),
                                      outputFile.getFile().getFullPathName()},
                    0))
        return {};
    if (!node.waitForProcessToFinish(kNodeExitWaitMs))
    {
        node.kill();
        return {};
    }
    return juce::JSON::parse(outputFile.getFile().loadFileAsString());
}
} // namespace znt::test
