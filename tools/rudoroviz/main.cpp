// rudoroviz: the processor from the command line, for sound designers and scripts.
//
//   rudoroviz render --out FILE.wav [options]   offline render to a 32-bit float WAV
//                                               (--input FILE.wav: through the effect)
//   rudoroviz params                            parameter descriptions as JSON
//   rudoroviz settings                          the editor page's settings record as JSON
//   rudoroviz presets [--search TEXT] [--favourites]
//                                               factory and user presets as JSON
//   rudoroviz save-preset NAME [options]        write a user preset file
//   rudoroviz delete-preset NAME                delete a user preset file
//   rudoroviz curve --slot 1|2 [options]        a filter slot's response curve as JSON
//   rudoroviz frame [render options]            the display frame after a render, as JSON
//   rudoroviz --help | --version
//
// The usage text below is the one description of the command: `--help` prints it and the
// manual page is made from it at build time.
// Any bad input prints one line to stderr and exits with status 2, leaving no output file.
#include "CommandLine.h"
#include "Display.h"
#include "Guards/TextGuards.h"
#include "Presets.h"
#include "Render.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <limits>

namespace
{
constexpr int kExitUsage = 2;

const char* const kUsage =
    "usage: rudoroviz render --out FILE.wav [--seconds S] [--rate SR] [--block N]\n"
    "                        [--preset NAME | --preset-file FILE] [--set ID=VALUE]...\n"
    "                        [--note NOTE:VELOCITY:START_S:LENGTH_S]...\n"
    "                        [--midi FILE.mid] [--bpm B] [--playing] [--ppq START]\n"
    "                        [--input FILE.wav] [--quality standard|high]\n"
    "       rudoroviz params\n"
    "       rudoroviz settings\n"
    "       rudoroviz presets [--search TEXT] [--favourites]\n"
    "       rudoroviz save-preset NAME [--preset NAME | --preset-file FILE] [--set ID=VALUE]...\n"
    "       rudoroviz delete-preset NAME\n"
    "       rudoroviz curve --slot 1|2 [--rate SR] [--preset NAME | --preset-file FILE]\n"
    "                       [--set ID=VALUE]...\n"
    "       rudoroviz frame [render options except --out]\n"
    "       rudoroviz --help | --version\n"
    "\n"
    "Renders RudoroVIZAZ Synth offline to a WAV file, lists its parameters, presets and\n"
    "editor settings as JSON, saves and deletes user presets, and prints the filter curves\n"
    "and the display frame the editor shows.\n"
    "\n"
    "Values given with --set are in the parameter's own units (Hz, dB, ms, choice index, 0/1)\n"
    "and apply on top of the preset. User presets live in\n"
    "~/Documents/Kestrune/RudoroVIZAZ/Presets (the documents folder of your desktop).\n"
    "Defaults: 4 s at 48000 Hz in blocks of 512 frames, 120 bpm, transport stopped.\n"
    "With --input the file (WAV, mono or stereo) plays through the effect variant at its own\n"
    "sample rate (or is resampled to --rate), for its length plus the effect's tail (at most\n"
    "12 s, ended after 1 s below -100 dBFS) unless --seconds is given.\n"
    "--quality high runs the saturator and the filters oversampled (more CPU; the render\n"
    "makes up for its small latency, as a host does); standard, the default, does not.\n";
} // namespace

int main(int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
    {
        // The framework's strings read or write past their ends on malformed UTF-8.
        if (!znt::isWellFormedUtf8(argv[i], std::numeric_limits<std::size_t>::max()))
        {
            std::cerr << "rudoroviz: argument " << i << " is not valid UTF-8" << std::endl;
            return kExitUsage;
        }
        args.add(juce::CharPointer_UTF8(argv[i]));
    }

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
    if (command == "--version")
    {
        std::cout << "rudoroviz " << RUDOROVIZ_VERSION_STRING << "\n";
        return 0;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::StringArray rest(args.begin() + 1, args.size() - 1);
    try
    {
        if (command == "render")
            return znt::cli::runRender(rest);
        if (command == "params")
            return znt::cli::runParams(rest);
        if (command == "settings")
            return znt::cli::runSettings(rest);
        if (command == "presets")
            return znt::cli::runPresets(rest);
        if (command == "save-preset")
            return znt::cli::runSavePreset(rest);
        if (command == "delete-preset")
            return znt::cli::runDeletePreset(rest);
        if (command == "curve")
            return znt::cli::runCurve(rest);
        if (command == "frame")
            return znt::cli::runFrame(rest);
        throw znt::cli::Failure(("unknown command '" + command + "' (try 'rudoroviz --help')").toStdString());
    }
    catch (const znt::cli::Failure& failure)
    {
        std::cerr << "rudoroviz: " << failure.what() << std::endl;
        return kExitUsage;
    }
}
