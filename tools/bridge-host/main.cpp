// rudoroviz-bridge-host: the processor and its editor without a window. The editor's
// loopback server serves the page; the page's URL is printed as one line on stdout, so
// a browser (or a test driving one) can open it and talk to the real processor.
//
//   rudoroviz-bridge-host [--play] [--wait] [--fx] [--window] [--display-rate N]
//
// Runs until stdin reaches end of file or SIGINT / SIGTERM arrives. With --play, a
// background thread runs the processor at real-time pace with a note held, so the meters
// and the spectrum move; with --wait as well, it runs silent until a line arrives on stdin
// and only then starts the note. With --fx the processor is the effect variant
// ("RudoroVIZAZ FX"). While playing, a line "cc CONTROLLER VALUE" on stdin sends that
// controller event (channel 1) in the next block, as a MIDI keyboard's knob would. With
// --window the editor is put on screen in a window of its own,
// with the real web view, instead of serving the page to a browser (for measuring what
// the editor costs while the display moves); nothing is printed then. --display-rate N
// starts with the display-rate choice N (0 "Smooth", 1 "Light", 2 "Spectrum off"), as a
// host state holding it would.
#include "Display/DisplayRate.h"
#include "Editor/PluginEditor.h"
#include "Editor/XErrors.h"
#include "FxProcessor.h"
#include "PluginProcessor.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr double kSampleRateHz = 48000.0;
constexpr int kBlockFrames = 512;
// A2 (110 Hz) at a firm velocity: low enough that the spectrum shows its harmonics.
constexpr int kPlayedNote = 45;
constexpr juce::uint8 kPlayedVelocity = 100;
constexpr int kMidiChannel = 1;
constexpr int kMaxLagBlocks = 8;

const char* const kUsage =
    "usage: rudoroviz-bridge-host [--play] [--wait] [--fx] [--window] [--display-rate N]\n"
    "\n"
    "Serves the editor's page on 127.0.0.1 and prints its URL as one line.\n"
    "Runs until stdin reaches end of file, or SIGINT / SIGTERM.\n"
    "  --play   run the processor in real time with a note held\n"
    "  --wait   with --play: silent until a line arrives on stdin\n"
    "           (with --play, a line \"cc CONTROLLER VALUE\" sends that CC)\n"
    "  --fx     the effect variant instead of the synth\n"
    "  --window show the editor in a window instead of serving the page\n"
    "  --display-rate N  the display-rate choice: 0 Smooth, 1 Light, 2 Spectrum off\n"
    "  --help   show this text\n";

// Written by the signal handler, read by the watcher thread.
int signalPipe[2] = {-1, -1};

// Set by the watcher thread when a line arrives on stdin; the player starts its note then.
std::atomic<bool> lineArrived{false};

// Controller events from stdin for the player's next block, each as controller * 128 +
// value, in a single-producer single-consumer ring (the watcher writes, the player reads).
// A line that finds the ring full is dropped.
constexpr int kDataByteLimit = 128;
constexpr unsigned kRingSize = 64;
std::array<std::atomic<int>, kRingSize> controllerRing{};
std::atomic<unsigned> ringWritten{0};
std::atomic<unsigned> ringRead{0};

// "cc CONTROLLER VALUE" with both numbers 0..127; anything else is only a line.
void readCommand(const std::string& line)
{
    std::istringstream words(line);
    std::string verb;
    int controller = -1;
    int value = -1;
    if (words >> verb >> controller >> value && verb == "cc" && controller >= 0 &&
        controller < kDataByteLimit && value >= 0 && value < kDataByteLimit)
    {
        const unsigned at = ringWritten.load(std::memory_order_relaxed);
        if (at - ringRead.load(std::memory_order_acquire) < kRingSize)
        {
            controllerRing[at % kRingSize].store(controller * kDataByteLimit + value,
                                                 std::memory_order_relaxed);
            ringWritten.store(at + 1, std::memory_order_release);
        }
    }
}

extern "C" void onStopSignal(int)
{
    const char byte = 1;
    const auto savedErrno = errno;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

bool installStopSignals()
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

// Blocks until stdin ends or a stop signal arrives, then ends the message loop.
void waitForStop()
{
    char buffer[256];
    std::string line;
    for (;;)
    {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents != 0)
            break;
        if (fds[0].revents != 0)
        {
            const auto got = ::read(STDIN_FILENO, buffer, sizeof(buffer));
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                break; // end of file, or stdin is unusable: treated alike
            for (ssize_t i = 0; i < got; ++i)
            {
                if (buffer[i] != '\n')
                {
                    line.push_back(buffer[i]);
                    continue;
                }
                readCommand(line);
                line.clear();
                lineArrived = true;
            }
        }
    }
    juce::MessageManager::getInstance()->stopDispatchLoop();
}

// Runs processBlock every block period with one note held, as an audio device would.
class RealTimePlayer
{
public:
    // `waitForLine`: silent until a line arrives on stdin, then the note.
    RealTimePlayer(znt::RudoroVizazProcessor& processorToRun, bool waitForLineIn)
        : processor(processorToRun)
        , waitForLine(waitForLineIn)
    {
    }

    ~RealTimePlayer() { stop(); }

    void start()
    {
        running = true;
        thread = std::thread([this] { run(); });
    }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

private:
    void run()
    {
        const int channels =
            std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer(channels, kBlockFrames);
        juce::MidiBuffer midi;
        midi.ensureSize(64);
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(kBlockFrames / kSampleRateHz));

        bool noteSent = false;
        auto due = std::chrono::steady_clock::now();
        while (running)
        {
            buffer.clear(); // silent input
            midi.clear();
            if (!noteSent && (!waitForLine || lineArrived))
            {
                midi.addEvent(juce::MidiMessage::noteOn(kMidiChannel, kPlayedNote, kPlayedVelocity), 0);
                noteSent = true;
            }
            // One controller event per block, so a learn catches the first and the next
            // ones come after it.
            if (const unsigned at = ringRead.load(std::memory_order_relaxed);
                at != ringWritten.load(std::memory_order_acquire))
            {
                const int cc = controllerRing[at % kRingSize].load(std::memory_order_relaxed);
                ringRead.store(at + 1, std::memory_order_release);
                midi.addEvent(juce::MidiMessage::controllerEvent(kMidiChannel, cc / kDataByteLimit,
                                                                 cc % kDataByteLimit),
                              0);
            }
            processor.processBlock(buffer, midi);
            due += period;
            // After a long stall (a suspended process) carry on from now instead of
            // running the missed blocks back to back.
            const auto now = std::chrono::steady_clock::now();
            if (now - due > kMaxLagBlocks * period)
                due = now;
            std::this_thread::sleep_until(due);
        }
    }

    znt::RudoroVizazProcessor& processor;
    bool waitForLine;
    std::atomic<bool> running{false};
    std::thread thread;
};
} // namespace

int main(int argc, char* argv[])
{
    bool play = false;
    bool waitForLine = false;
    bool effectVariant = false;
    bool window = false;
    int displayRate = znt::DisplayRate::Default;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
        {
            std::cout << kUsage;
            return kExitOk;
        }
        if (arg == "--play")
        {
            play = true;
            continue;
        }
        if (arg == "--fx")
        {
            effectVariant = true;
            continue;
        }
        if (arg == "--wait")
        {
            waitForLine = true;
            continue;
        }
        if (arg == "--window")
        {
            window = true;
            continue;
        }
        if (arg == "--display-rate" && i + 1 < argc)
        {
            const std::string value = argv[++i];
            if (value.size() == 1 && value[0] >= '0' && znt::isDisplayRateChoice(value[0] - '0'))
            {
                displayRate = value[0] - '0';
                continue;
            }
            std::cerr << "rudoroviz-bridge-host: --display-rate takes 0 to " << znt::DisplayRate::Count - 1
                      << std::endl;
            return kExitUsage;
        }
        std::cerr << "rudoroviz-bridge-host: unknown option '" << arg << "' (try --help)" << std::endl;
        return kExitUsage;
    }

    if (!installStopSignals())
    {
        std::cerr << "rudoroviz-bridge-host: cannot install the signal handlers" << std::endl;
        return kExitFailure;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    int exitCode = kExitOk;
    {
        const std::unique_ptr<znt::RudoroVizazProcessor> processorOwner =
            effectVariant ? std::make_unique<znt::RudoroVizazFxProcessor>()
                          : std::make_unique<znt::RudoroVizazProcessor>();
        auto& processor = *processorOwner;
        processor.session().settings().setDisplayRate(displayRate);
        processor.setRateAndBufferSizeDetails(kSampleRateHz, kBlockFrames);
        processor.prepareToPlay(kSampleRateHz, kBlockFrames);

        // Made as a host makes it; never put on screen.
        std::unique_ptr<juce::AudioProcessorEditor> editorOwner(processor.createEditorIfNeeded());
        auto* editor = dynamic_cast<znt::RudoroVizazEditor*>(editorOwner.get());
        const bool onScreen = editor != nullptr && window;
        juce::String url;
        if (onScreen)
        {
            // The editor as its own desktop window, as a host's window would hold it.
            znt::ignoreXErrors();
            editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible(true);
        }
        else if (editor != nullptr)
            url = editor->getWebView().serveHeadless();
        if (!onScreen && url.isEmpty())
        {
            std::cerr << "rudoroviz-bridge-host: the page server did not start" << std::endl;
            exitCode = kExitFailure;
        }
        else
        {
            if (!onScreen)
                std::cout << url << std::endl; // endl flushes: the reader waits for this line

            RealTimePlayer player(processor, waitForLine);
            if (play)
                player.start();

            std::thread watcher(waitForStop);
            juce::MessageManager::getInstance()->runDispatchLoop();
            watcher.join();
            player.stop();
        }
        if (onScreen)
            editor->removeFromDesktop();
        editorOwner.reset();
        processor.releaseResources();
    }
    return exitCode;
}
