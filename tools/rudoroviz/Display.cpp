// The `curve` command: a filter slot's response curve printed as JSON.
#include "Display.h"

#include "CommandLine.h"
#include "Editor/NativeFunctions.h"
#include "PluginProcessor.h"
#include "Sound.h"

#include <iostream>
#include <vector>

namespace znt::cli
{
namespace
{
// Reads the options, sets up a processor and prints one slot's curve. The options are read to the
// end before the processor is built, so a usage error costs no setup. The sound goes in first,
// then the rate and block size, and the curve is read last.
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 384000;
constexpr int kDefaultRate = 48000;
constexpr int kDefaultBlock = 512;
} // namespace

int runCurve(const juce::StringArray& args)
{
    // 0 means no slot was given: requireInt admits only 1 and 2, so the check after the loop
    // catches a missing --slot.
    int slot = 0;
    int rate = kDefaultRate;
    SoundOptions sound;
    ArgReader reader(args, 0);
    while (!reader.done())
    {
        const auto option = reader.next();
        if (option == "--slot")
            slot = requireInt(option, reader.valueFor(option), 1, 2);
        else if (option == "--rate")
            rate = requireInt(option, reader.valueFor(option), kMinRate, kMaxRate);
        else if (!parseSoundOption(option, reader, sound))
            throw Failure(("curve: unknown option '" + option + "'").toStdString());
    }
    if (slot == 0)
        throw Failure("curve: --slot 1 or --slot 2 is required");

    RudoroVizazProcessor processor;
    applySound(processor, sound);
    processor.setRateAndBufferSizeDetails(rate, kDefaultBlock);
    processor.prepareToPlay(rate, kDefaultBlock);

    std::vector<float> curve;
    // Slots count from 1 on the command line and from 0 here: --slot 2 reads index 1.
    processor.readFilterCurve(slot - 1, curve);
    // Values that are not finite go out as the frame sends them.
    std::cout << juce::JSON::toString(znt::arrayOf(curve), true).toStdString() << std::endl;
    return 0;
}
} // namespace znt::cli
