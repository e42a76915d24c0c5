// The web view component: finding and running the helper program, embedding its window,
// watching it, and the fallback panel when it cannot start.
// The X11 types, for looking at the window's map state while the helper rests; before
// the first header that brings in the framework's GUI module.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "WebViewComponent.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <link.h>
#include <optional>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace znt::web
{
namespace
{
constexpr const char* kHelperName = "rudoroviz-webview";
constexpr const char* kHelperEnvironmentVariable = "RUDOROVIZ_WEBVIEW_HELPER";
constexpr const char* kRestDelayEnvironmentVariable = "RUDOROVIZ_HIDDEN_HELPER_END_SECONDS";
constexpr double kMsPerSecond = 1000.0;
// A refresh rate below zero: the framework's frame timer of a window stops.
constexpr double kStoppedFrameRateHz = -1.0;

// GTK start-up plus the first realize of the plug takes well under a second; a loaded
// machine or a cold disk cache gets generous slack before we give up on the helper.
constexpr int kWindowIdTimeoutMs = 8000;
// How often the pipe is read while waiting for the window id, and how often the helper
// is checked once its window is embedded (only to notice a crash).
constexpr int kStartPollIntervalMs = 20;
constexpr int kRunningPollIntervalMs = 1000;
// The helper quits by itself when its stdin closes; it gets this long before SIGTERM,
// and this long after SIGTERM before SIGKILL.
constexpr int kQuitGraceMs = 300;
constexpr int kTerminateGraceMs = 700;
constexpr int kReapPollMs = 5;
// A window id is a decimal 32-bit number; anything longer than this is not one.
constexpr size_t kMaxIdLineBytes = 32;

// Exit statuses of the helper that mean something specific (see WebViewHelper.c).
constexpr int kHelperExitBadUrl = 2;
constexpr int kHelperExitNoDisplay = 3;

// An address inside this shared object (or program), for dladdr.
void locateThisBinary() {}

// The file that holds this code: the standalone program, or the VST3/LV2 shared object.
juce::File binaryContainingThisCode()
{
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&locateThisBinary), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) != 0 &&
        map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0')
    {
        // A shared object: hosts load plug-ins by absolute path; resolve anyway.
        char resolved[PATH_MAX];
        if (realpath(map->l_name, resolved) != nullptr)
            return juce::File(juce::String::fromUTF8(resolved));
    }
    // The main program has an empty name in the link map; the kernel knows its path.
    char exe[PATH_MAX];
    const auto length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (length <= 0)
        return {};
    exe[length] = '\0';
    return juce::File(juce::String::fromUTF8(exe));
}

juce::File findHelper()
{
    if (const char* fromEnvironment = std::getenv(kHelperEnvironmentVariable);
        fromEnvironment != nullptr && fromEnvironment[0] != '\0')
        return juce::File::createFileWithoutCheckingPath(juce::String::fromUTF8(fromEnvironment));
    const auto binary = binaryContainingThisCode();
    if (binary == juce::File())
        return {};
    return binary.getParentDirectory().getChildFile(kHelperName);
}

juce::String describeExit(int status)
{
    if (WIFEXITED(status))
    {
        const int code = WEXITSTATUS(status);
        if (code == kHelperExitNoDisplay)
            return "the helper could not open the X11 display";
        if (code == kHelperExitBadUrl)
            return "the helper refused the page address";
        return "the helper exited with status " + juce::String(code);
    }
    if (WIFSIGNALED(status))
        return "the helper was ended by signal " + juce::String(WTERMSIG(status));
    return "the helper stopped";
}

// The fallback: why the view is missing, and the same page in the default browser.
class FallbackPanel : public juce::Component
{
public:
    FallbackPanel(const juce::String& reason, juce::String url)
        : rootUrl(std::move(url))
    {
        message.setText("The embedded view could not start: " + reason, juce::dontSendNotification);
        message.setJustificationType(juce::Justification::centred);
        message.setColour(juce::Label::textColourId, juce::Colour(0xffe6e6e6));
        addAndMakeVisible(message);

        openButton.setButtonText("Open in browser");
        openButton.setEnabled(rootUrl.isNotEmpty());
        openButton.onClick = [this]
        {
            juce::URL(rootUrl).launchInDefaultBrowser();
        };
        addAndMakeVisible(openButton);
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff262626)); }

    void resized() override
    {
        constexpr int kMessageHeight = 60;
        constexpr int kButtonWidth = 160;
        constexpr int kButtonHeight = 32;
        constexpr int kGap = 12;
        auto area = getLocalBounds().withSizeKeepingCentre(getWidth(), kMessageHeight + kGap + kButtonHeight);
        message.setBounds(area.removeFromTop(kMessageHeight).reduced(kGap, 0));
        area.removeFromTop(kGap);
        openButton.setBounds(area.withSizeKeepingCentre(kButtonWidth, kButtonHeight));
    }

private:
    juce::String rootUrl;
    juce::Label message;
    juce::TextButton openButton;
};
} // namespace

// Notices when a parent turns visible or the component gets a window peer: our own
// visibilityChanged() only hears about our own flag.
struct WebViewComponent::ScreenWatch : public juce::ComponentMovementWatcher
{
    explicit ScreenWatch(WebViewComponent& o)
        : juce::ComponentMovementWatcher(&o)
        , owner(o)
    {
    }

    void componentMovedOrResized(bool, bool) override {}
    void componentPeerChanged() override { owner.startIfOnScreen(); }
    void componentVisibilityChanged() override { owner.startIfOnScreen(); }

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    WebViewComponent& owner;
};

// The running helper: its pid, the write end of its stdin (closing it asks the helper to
// quit) and the read end of its stdout, where it prints its plug's window id.
struct WebViewComponent::HelperProcess : private juce::Timer
{
    std::function<void(unsigned long windowId)> onWindowId;
    std::function<void(const juce::String& reason)> onFailure;

    ~HelperProcess() override { stop(); }

    // Starts `program url`. False with the reason when it could not be started.
    bool start(const juce::File& program, const juce::String& url, juce::String& reason)
    {
        int toChild[2] = {-1, -1};
        int fromChild[2] = {-1, -1};
        // Close-on-exec: the helper gets exactly these two ends as stdin and stdout and
        // none of the host's other descriptors.
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
        {
            reason = "no pipe for the helper: " + juce::String(std::strerror(errno));
            closeAll(toChild, fromChild);
            return false;
        }

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);

        // Hosts block or ignore signals on their threads, and both survive exec: the helper
        // starts with none blocked and the ones that end it at their defaults.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD})
            sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        // The URL holds the server's secret, so it goes through the pipe ("-"), not the
        // command line, which every local user can read.
        const auto path = program.getFullPathName().toStdString();
        char urlFromStdin[] = "-";
        char* argv[] = {const_cast<char*>(path.c_str()), urlFromStdin, nullptr};
        const int error = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);

        if (error != 0)
        {
            pid = -1;
            reason = "the helper could not be run: " + juce::String(std::strerror(error));
            closeAll(toChild, fromChild);
            return false;
        }

        close(toChild[0]);
        close(fromChild[1]);
        stdinFd = toChild[1];
        stdoutFd = fromChild[0];
        // A short line into an empty pipe: the write completes at once. If the helper is
        // already gone it fails, and the read below reports how the helper ended.
        writeWithoutSigpipe(stdinFd, url.toStdString() + "\n");
        fcntl(stdoutFd, F_SETFL, fcntl(stdoutFd, F_GETFL) | O_NONBLOCK);
        deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(kWindowIdTimeoutMs);
        startTimer(kStartPollIntervalMs);
        return true;
    }

    // Asks the helper to quit, then insists; reaps it either way. Blocks for at most the
    // two grace periods.
    void stop()
    {
        stopTimer();
        closeFd(stdinFd);
        closeFd(stdoutFd);
        if (pid <= 0)
            return;
        if (!reapWithin(kQuitGraceMs))
        {
            kill(pid, SIGTERM);
            if (!reapWithin(kTerminateGraceMs))
            {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        pid = -1;
    }

    bool isRunning() const noexcept { return pid > 0; }

private:
    void timerCallback() override
    {
        if (!haveWindowId)
        {
            readWindowId();
            return;
        }
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            fail(describeExit(status));
        }
    }

    void readWindowId()
    {
        char buffer[64];
        for (;;)
        {
            const auto count = read(stdoutFd, buffer, sizeof(buffer));
            if (count > 0)
            {
                line.append(buffer, static_cast<size_t>(count));
                if (const auto end = line.find('\n'); end != std::string::npos)
                {
                    parseLine(line.substr(0, end));
                    return;
                }
                if (line.size() > kMaxIdLineBytes)
                {
                    fail("the helper printed no window id");
                    return;
                }
                continue;
            }
            if (count == 0)
            {
                // End of file before a full line: the helper has gone.
                int status = 0;
                waitpid(pid, &status, 0);
                pid = -1;
                fail(describeExit(status));
                return;
            }
            if (errno == EINTR)
                continue;
            break; // EAGAIN: nothing more yet
        }
        if (juce::Time::getMillisecondCounter() > deadline)
            fail("the helper showed no window within " + juce::String(kWindowIdTimeoutMs / 1000) + " s");
    }

    void parseLine(const std::string& text)
    {
        char* end = nullptr;
        errno = 0;
        const unsigned long id = std::strtoul(text.c_str(), &end, 10);
        if (text.empty() || errno != 0 || end == text.c_str() || *end != '\0' || id == 0)
        {
            fail("the helper printed no window id");
            return;
        }
        haveWindowId = true;
        // From here on stdout is only read by nobody; the helper writes nothing more.
        startTimer(kRunningPollIntervalMs);
        if (onWindowId)
            onWindowId(id);
    }

    void fail(const juce::String& reason)
    {
        stopTimer();
        if (onFailure)
            onFailure(reason); // may destroy this object: nothing after this line
    }

    bool reapWithin(int milliseconds)
    {
        for (int waited = 0;; waited += kReapPollMs)
        {
            const auto result = waitpid(pid, nullptr, WNOHANG);
            if (result == pid || (result < 0 && errno == ECHILD))
                return true;
            if (waited >= milliseconds)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(kReapPollMs));
        }
    }

    // Writes `text`; a reader that has gone must not raise SIGPIPE in the host's process,
    // so the signal is blocked on this thread and a pending one consumed before unblocking.
    static void writeWithoutSigpipe(int fd, const std::string& text)
    {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        sigset_t previous;
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
        const bool wasPending = [&]
        {
            sigset_t pending;
            sigpending(&pending);
            return sigismember(&pending, SIGPIPE) == 1;
        }();

        size_t written = 0;
        while (written < text.size())
        {
            const auto count = write(fd, text.data() + written, text.size() - written);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            written += static_cast<size_t>(count);
        }

        if (!wasPending)
        {
            const timespec noWait{0, 0};
            while (sigtimedwait(&pipeSignal, nullptr, &noWait) == SIGPIPE)
            {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    static void closeFd(int& fd)
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }

    static void closeAll(int (&a)[2], int (&b)[2])
    {
        for (int* fd : {&a[0], &a[1], &b[0], &b[1]})
            closeFd(*fd);
    }

    pid_t pid = -1;
    int stdinFd = -1;
    int stdoutFd = -1;
    std::string line;
    bool haveWindowId = false;
    juce::uint32 deadline = 0;
};

namespace
{
// Calls a function from the message thread's timers.
struct CallbackTimer : public juce::Timer
{
    explicit CallbackTimer(std::function<void()> callback)
        : onTimer(std::move(callback))
    {
    }
    void timerCallback() override { onTimer(); }
    std::function<void()> onTimer;
};

// Takes the shown child out of `parent` and deletes it once the messages already waiting
// have run. JUCE 7's XEmbedComponent answers a ConfigureNotify of its client window with
// MessageManager::callAsync holding a plain pointer to itself, so deleting it while such a
// message waits crashes when the message runs (a resize just before the window closes is
// enough). Releasing the client first makes it ignore that window from now on; the
// deletion, posted after every message it may have posted, runs last.
void retireChild(juce::Component& parent, std::unique_ptr<juce::Component> child)
{
    if (child == nullptr)
        return;
    // Unembed first: the plug goes back to the root window (unmapped) while the helper
    // still runs, rather than vanishing from under the XEmbed host.
    if (auto* xembed = dynamic_cast<juce::XEmbedComponent*>(child.get()))
        xembed->removeClient();
    parent.removeChildComponent(child.get());
    child->setVisible(false);
    juce::MessageManager::callAsync([retired = std::shared_ptr<juce::Component>(std::move(child))] {});
}
} // namespace

WebViewComponent::WebViewComponent(Options options)
    : bridge(std::move(options))
{
    bridge.setVisibility([this] { return headless || isShowing(); });
}

int WebViewComponent::restDelayFromEnvironmentMs()
{
    const auto text = juce::SystemStats::getEnvironmentVariable(kRestDelayEnvironmentVariable, {}).trim();
    const double seconds = text.getDoubleValue();
    if (text.isEmpty() || !(seconds >= 0.0) || seconds > std::numeric_limits<int>::max() / kMsPerSecond)
        return kDefaultRestDelayMs;
    return juce::roundToInt(seconds * kMsPerSecond);
}

void WebViewComponent::setPageHidden(bool hidden)
{
    pageHidden = hidden;
    pageToldVisibility = true;
    if (state != State::embedded)
        return;
    if (!hidden)
    {
        restTimer.reset();
        setWindowFramesRunning(true);
        return;
    }
    // Nothing of ours is drawn while nobody can see the window.
    if (!windowIsViewable())
        setWindowFramesRunning(false);
    if (restTimer == nullptr)
        restTimer = std::make_unique<CallbackTimer>([this] { restTimerFired(); });
    restTimer->startTimer(std::max(1, restDelayMs));
}

void WebViewComponent::restTimerFired()
{
    if (state == State::embedded)
    {
        // The page's word alone is not enough: only a window nobody can see lets it go.
        // Seen after all (the page's notice still on its way), the next delay decides.
        if (!pageHidden)
            restTimer.reset();
        else if (!windowIsViewable())
            endHelperToRest();
        return;
    }
    if (state != State::resting)
    {
        restTimer.reset();
        return;
    }
    if (!windowIsViewable() || !isShowing())
        return;
    // Seen again: start as the first time. The page boots with the values as they are.
    restTimer.reset();
    pageHidden = false;
    pageToldVisibility = false;
    setWindowFramesRunning(true);
    state = State::notStarted;
    startIfOnScreen();
}

void WebViewComponent::endHelperToRest()
{
    retireChild(*this, std::move(embedded));
    helper.reset(); // closes its stdin: the helper quits, and its WebKit processes with it
    setWindowFramesRunning(false);
    state = State::resting;
    restTimer->startTimer(kRestingCheckMs);
}

void WebViewComponent::setWindowFramesRunning(bool running)
{
    // The framework flushes a window's repaints from a timer per window at the display's
    // refresh rate (100 Hz when the display reports none), drawn or not: two threads
    // woken that often are most of what a hidden editor costs the program. The window
    // picks its timer's rate from the displays each time it reads its geometry back, and
    // a rate below zero stops the timer. So the geometry is read back once with the rates
    // below zero (stopped) or as they are (running again), and the rates are put back.
    auto* peer = getPeer();
    // A window made since (a host moving the editor) starts with its timer running.
    if (peer != framesStoppedOn)
        framesStoppedOn = nullptr;
    if (peer == nullptr || running == (framesStoppedOn == nullptr))
        return;
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    auto& displays = const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays());
    std::vector<std::optional<double>> rates;
    for (auto& screen : displays.displays)
    {
        rates.push_back(screen.verticalFrequencyHz);
        if (!running)
            screen.verticalFrequencyHz = kStoppedFrameRateHz;
    }
    XEvent event{};
    event.xgravity.type = GravityNotify;
    event.xgravity.display = display;
    event.xgravity.window =
        static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle()));
    event.xgravity.event = event.xgravity.window;
    // The Linux peer is the framework's only kind here, with ComponentPeer its first base.
    windowSystem->handleWindowMessage(reinterpret_cast<juce::LinuxComponentPeer*>(peer), event);
    for (size_t i = 0; i < rates.size() && static_cast<int>(i) < displays.displays.size(); ++i)
        displays.displays.getReference(static_cast<int>(i)).verticalFrequencyHz = rates[i];
    framesStoppedOn = running ? nullptr : peer;
}

bool WebViewComponent::windowIsViewable() const
{
    auto* peer = getPeer();
    if (peer == nullptr)
        return false;
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return false;
    XWindowAttributes attributes{};
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes(
            display,
            static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle())),
            &attributes) == 0)
        return false;
    // Viewable: mapped, and every ancestor mapped (a host's unmapped window included).
    return attributes.map_state == IsViewable;
}

WebViewComponent::~WebViewComponent()
{
    restTimer.reset();
    setWindowFramesRunning(true);
    screenWatch.reset();
    retireChild(*this, std::move(embedded));
    helper.reset();
    server.reset();
}

void WebViewComponent::goToResourceProviderRoot()
{
    rootRequested = true;
    startIfOnScreen();
}

bool WebViewComponent::emitEventIfBrowserIsVisible(const juce::String& eventId, const juce::var& payload)
{
    return bridge.emitEventIfBrowserIsVisible(eventId, payload);
}

juce::String WebViewComponent::serveHeadless()
{
    headless = true;
    if (!startServer())
        return {};
    return getRootUrl();
}

juce::String WebViewComponent::getRootUrl() const
{
    return server != nullptr ? server->getRootUrl() : juce::String();
}

void WebViewComponent::resized()
{
    if (embedded != nullptr)
        embedded->setBounds(getLocalBounds());
    startIfOnScreen();
}

void WebViewComponent::visibilityChanged()
{
    startIfOnScreen();
}

void WebViewComponent::parentHierarchyChanged()
{
    if (screenWatch == nullptr && getParentComponent() != nullptr && state == State::notStarted)
        screenWatch = std::make_unique<ScreenWatch>(*this);
    startIfOnScreen();
}

bool WebViewComponent::startServer()
{
    if (server == nullptr)
        server = std::make_unique<BridgeServer>(bridge);
    return server->isRunning() || server->start();
}

void WebViewComponent::startIfOnScreen()
{
    if (state != State::notStarted || helper != nullptr || !rootRequested || !isShowing() ||
        getPeer() == nullptr)
        return;

    juce::String error;
    if (server == nullptr)
        server = std::make_unique<BridgeServer>(bridge);
    if (!server->isRunning() && !server->start(&error))
    {
        showFallback("the page server could not start" +
                     (error.isNotEmpty() ? ": " + error : juce::String()));
        return;
    }

    if (const char* display = std::getenv("DISPLAY"); display == nullptr || display[0] == '\0')
    {
        showFallback("no X11 display");
        return;
    }

    const auto program = findHelper();
    if (!program.existsAsFile())
    {
        showFallback("the helper program is missing (" + program.getFullPathName() + ")");
        return;
    }

    auto process = std::make_unique<HelperProcess>();
    juce::String reason;
    if (!process->start(program, server->getRootUrl(), reason))
    {
        showFallback(reason);
        return;
    }

    // Both callbacks come from the helper's own timer on the message thread; `this` owns
    // the helper, so they never outlive the component.
    process->onWindowId = [this](unsigned long windowId)
    {
        auto view = std::make_unique<juce::XEmbedComponent>(windowId, true /* the page has text fields */,
                                                            false /* the editor decides the size */);
        addAndMakeVisible(*view);
        view->setBounds(getLocalBounds());
        embedded = std::move(view);
        state = State::embedded;
        // A page that said it was hidden before its window arrived starts the delay now.
        if (pageHidden)
            setPageHidden(true);
    };
    process->onFailure = [this](const juce::String& why)
    {
        showFallback(why);
    };

    // The state stays notStarted until the window id arrives; the helper's presence keeps
    // this function from starting a second one meanwhile.
    helper = std::move(process);
}

void WebViewComponent::showFallback(const juce::String& reason)
{
    setWindowFramesRunning(true); // the panel is drawn by the framework
    retireChild(*this, std::move(embedded));
    // The helper may be the caller (its timer); end it later, once its callback returned.
    if (helper != nullptr)
    {
        auto* finished = helper.release();
        juce::MessageManager::callAsync([finished] { delete finished; });
    }
    auto panel = std::make_unique<FallbackPanel>(reason, getRootUrl());
    addAndMakeVisible(*panel);
    panel->setBounds(getLocalBounds());
    embedded = std::move(panel);
    state = State::fallback;
}
} // namespace znt::web
