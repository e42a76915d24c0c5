// rudoroviz: the processor from the command line, for sound designers and scripts.
//
//   rudoroviz render --out FILE.wav [options]   offline render to a 32-bit float WAV
//   rudoroviz params                            parameter descriptions as JSON
//
// Any bad input prints one line to stderr and exits with status 2, leaving no output file.
#include "CommandLine.h"
#include "Render.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
constexpr int kExitUsage = 2;

const char* const kUsage =
    "usage: rudoroviz render --out FILE.wav [--seconds S] [--rate SR] [--block N]\n"
    "                        [--set ID=VALUE]... [--note NOTE:VELOCITY:START_S:LENGTH_S]...\n"
    "                        [--midi FILE.mid] [--bpm B] [--playing] [--ppq START]\n"
    "       rudoroviz params\n"
    "\n"
    "Values given with --set are in the parameter's own units (Hz, dB, ms, choice index, 0/1).\n"
    "Defaults: 4 s at 48000 Hz in blocks of 512 frames, 120 bpm, transport stopped.\n";
} // namespace

int main(int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::CharPointer_UTF8(argv[i]));

    if (args.isEmpty())
    {
        std::cerr << "rudoroviz: no command given (try 'rudoroviz --help')" << std::endl;
        return kExitUsage;
    }
    const auto command = args[0];
    if (command == "--help" || command == "-h" || command == "help")
    {
        std::cout << kUsage;
        return 0;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::StringArray rest(args.begin() + 1, args.size() - 1);
    try
    {
        if (command == "render")
            return cli::runRender(rest);
        if (command == "params")
            return cli::runParams(rest);
        throw cli::Failure(("unknown command '" + command + "' (try 'rudoroviz --help')").toStdString());
    }
    catch (const cli::Failure& failure)
    {
        std::cerr << "rudoroviz: " << failure.what() << std::endl;
        return kExitUsage;
    }
}
