// The web view component: nothing starts before it is on screen, the headless server,
// the fallback panel for every way the helper can fail, and the embedded helper's life
// (its rest while the page is hidden for long included).
//
// The window tests need an X display; the "webview_window" CTest entry runs them under
// Xvfb with RUDOROVIZ_TEST_WEBVIEW_HELPER naming the built helper. Without a display
// they are skipped.
#include "WebView/WebViewComponent.h"
#include "MessagePump.h"
#include "ProcessTree.h"
#include "XDisplaySupport.h"
#include "XHostWindow.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kWindowWidth = 400;
constexpr int kWindowHeight = 300;
// Generous bounds for the message loop to reach a state: the helper's window id arrives
// well within a second normally (many times that on a loaded machine); the component's
// own timeout is 8 s.
constexpr int kStartWaitMs = 30000;
constexpr int kPumpStepMs = 20;
const juce::String kPageText = "<html><body>page</body></html>";

// Serves `pages` (request path to HTML) and notes every path asked for in `requested`.
znt::web::Options pageOptions(std::map<juce::String, juce::String> pages = {{"/", kPageText}},
                              std::shared_ptr<juce::StringArray> requested = nullptr)
{
    return znt::web::Options{}.withResourceProvider(
        [pages, requested](const juce::String& path) -> std::optional<znt::web::Resource>
        {
            if (requested != nullptr)
                requested->add(path);
            const auto found = pages.find(path);
            if (found == pages.end())
                return std::nullopt;
            znt::web::Resource resource;
            const auto utf8 = found->second.toStdString();
            for (char c : utf8)
                resource.data.push_back(static_cast<std::byte>(c));
            resource.mimeType = "text/html";
            return resource;
        });
}

// The built helper, when the test run names it.
juce::File builtHelper()
{
    const char* built = std::getenv("RUDOROVIZ_TEST_WEBVIEW_HELPER");
    return built != nullptr ? juce::File(juce::String::fromUTF8(built)) : juce::File();
}

bool hasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

// What an embedding test lacks here (an X display, the built helper), or nothing.
std::string missingForEmbedding()
{
    if (!hasDisplay())
        return "no X display";
    if (!builtHelper().existsAsFile())
        return "RUDOROVIZ_TEST_WEBVIEW_HELPER does not name the built helper";
    return {};
}

// Pumps the message loop until `done` holds or the time is up.
template <typename Predicate>
bool pumpUntil(Predicate done, int timeoutMs = kStartWaitMs)
{
    return znt::test::pumpUntil(done, timeoutMs, kPumpStepMs);
}

// The shown view's helper starts, and its window is embedded.
::testing::AssertionResult startsEmbedded(const znt::web::WebViewComponent& view)
{
    using State = znt::web::WebViewComponent::State;
    if (!pumpUntil([&] { return view.getState() != State::notStarted; }))
        return ::testing::AssertionFailure() << "the helper never started";
    if (view.getState() != State::embedded)
        return ::testing::AssertionFailure() << "started but not embedded";
    return ::testing::AssertionSuccess();
}

// Children of this process whose command name is the helper's (the kernel keeps 15
// characters of it), zombies included: a child not reaped still counts.
std::vector<int> helperChildren()
{
    std::vector<int> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return found;
    const int self = static_cast<int>(getpid());
    while (auto* entry = readdir(proc))
    {
        const juce::String name(entry->d_name);
        if (!name.containsOnly("0123456789"))
            continue;
        const auto stat = juce::File("/proc/" + name + "/stat").loadFileAsString();
        // "pid (comm) state ppid ...": comm may hold spaces, so split at the last ')'.
        const auto close = stat.lastIndexOfChar(')');
        if (close < 0)
            continue;
        const auto comm = stat.substring(stat.indexOfChar('(') + 1, close);
        const auto fields = juce::StringArray::fromTokens(stat.substring(close + 2), " ", "");
        if (fields.size() > 1 && fields[1].getIntValue() == self &&
            juce::String("rudoroviz-webview").startsWith(comm))
            found.push_back(name.getIntValue());
    }
    closedir(proc);
    return found;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* nameIn, const juce::String& value)
        : name(nameIn)
    {
        if (const char* old = std::getenv(name))
            previous = juce::String(old);
        hadPrevious = std::getenv(name) != nullptr;
        if (value.isEmpty())
            unsetenv(name);
        else
            setenv(name, value.toRawUTF8(), 1);
    }
    ~ScopedEnvironment()
    {
        if (hadPrevious)
            setenv(name, previous.toRawUTF8(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    juce::String previous;
    bool hadPrevious = false;
};

// A desktop window holding the component, as an editor's window would.
struct Window
{
    explicit Window(juce::Component& child)
    {
        znt::test::ignoreXErrors();
        content.setSize(kWindowWidth, kWindowHeight);
        content.addAndMakeVisible(child);
        child.setBounds(content.getLocalBounds());
    }
    void show()
    {
        content.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        content.setVisible(true);
    }
    ~Window() { content.removeFromDesktop(); }
    juce::Component content;
};

// A shell script in the temporary HOME standing in for the helper.
juce::File fakeHelper(const juce::String& name, const juce::String& body)
{
    auto file = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(name);
    file.replaceWithText("#!/bin/sh\n" + body + "\n", false, false, "\n");
    file.setExecutePermission(true);
    return file;
}

template <typename T>
T* onlyChildOfType(juce::Component& parent)
{
    T* match = nullptr;
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<T*>(child))
            match = typed;
    return parent.getNumChildComponents() == 1 ? match : nullptr;
}

juce::TextButton* findButton(juce::Component& root, const juce::String& text)
{
    for (auto* child : root.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*>(child);
            button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* inner = findButton(*child, text))
            return inner;
    }
    return nullptr;
}

// GETs a URL from another thread while the message loop runs (the server answers
// through the message thread).
juce::String fetch(const juce::String& url)
{
    std::atomic<bool> done{false};
    juce::String body;
    std::thread reader(
        [&]
        {
            if (auto stream = juce::URL(url).createInputStream(
                    juce::URL::InputStreamOptions(juce::URL::ParameterHandling::inAddress)
                        .withConnectionTimeoutMs(5000)))
                body = stream->readEntireStreamAsString();
            done = true;
        });
    pumpUntil([&] { return done.load(); });
    reader.join();
    return body;
}
} // namespace

TEST(WebViewComponent, ConstructionStartsNothing)
{
    znt::web::WebViewComponent view(pageOptions());
    view.goToResourceProviderRoot();
    view.setSize(kWindowWidth, kWindowHeight);
    view.setVisible(true);

    EXPECT_EQ(view.getState(), znt::web::WebViewComponent::State::notStarted);
    EXPECT_TRUE(view.getRootUrl().isEmpty());
    EXPECT_EQ(view.getNumChildComponents(), 0);
    EXPECT_FALSE(view.emitEventIfBrowserIsVisible("shown", {}));
    EXPECT_TRUE(helperChildren().empty());
}

TEST(WebViewComponent, HeadlessServesThePageAndCountsAsVisible)
{
    znt::web::WebViewComponent view(pageOptions());
    const auto url = view.serveHeadless();

    ASSERT_TRUE(url.startsWith("http://127.0.0.1:")) << url;
    EXPECT_TRUE(url.endsWithChar('/'));
    EXPECT_EQ(view.getRootUrl(), url);
    // Not on screen, yet the page counts as visible.
    EXPECT_FALSE(view.isShowing());
    EXPECT_TRUE(view.emitEventIfBrowserIsVisible("shown", {}));
    EXPECT_TRUE(fetch(url).contains("page"));
    // Headless never starts the helper.
    EXPECT_EQ(view.getState(), znt::web::WebViewComponent::State::notStarted);
    EXPECT_TRUE(helperChildren().empty());
}

TEST(WebViewComponentWindow, WaitsForThePageRootBeforeStarting)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no X display";
    ScopedEnvironment helperPath("RUDOROVIZ_WEBVIEW_HELPER", "/nonexistent/rudoroviz-webview");
    znt::web::WebViewComponent view(pageOptions());
    Window window(view);
    window.show();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(view.getState(), znt::web::WebViewComponent::State::notStarted);
    EXPECT_TRUE(view.getRootUrl().isEmpty());

    view.goToResourceProviderRoot();
    EXPECT_TRUE(pumpUntil([&] { return view.getState() != znt::web::WebViewComponent::State::notStarted; }));
}

// Only a parent's visibility changes in each case, which the component's own callbacks
// do not hear about; it must still start.
TEST(WebViewComponentWindow, StartsOnceItsParentsAreShown)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no X display";
    ScopedEnvironment helperPath("RUDOROVIZ_WEBVIEW_HELPER", "/nonexistent/rudoroviz-webview");
    enum class Hidden
    {
        window,
        panelInsideWindow
    };
    for (const auto hidden : {Hidden::window, Hidden::panelInsideWindow})
    {
        SCOPED_TRACE(hidden == Hidden::window ? "hidden window" : "hidden panel");
        znt::web::WebViewComponent view(pageOptions());
        view.goToResourceProviderRoot();
        juce::Component panel;
        panel.setBounds(0, 0, kWindowWidth, kWindowHeight);
        panel.addAndMakeVisible(view);
        view.setBounds(panel.getLocalBounds());

        Window window(panel);
        panel.setVisible(hidden != Hidden::panelInsideWindow);
        window.content.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        window.content.setVisible(hidden != Hidden::window);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
        EXPECT_EQ(view.getState(), znt::web::WebViewComponent::State::notStarted);
        EXPECT_FALSE(view.emitEventIfBrowserIsVisible("shown", {}));

        if (hidden == Hidden::window)
            window.content.setVisible(true);
        else
            panel.setVisible(true);
        EXPECT_TRUE(
            pumpUntil([&] { return view.getState() != znt::web::WebViewComponent::State::notStarted; }));
        EXPECT_TRUE(view.emitEventIfBrowserIsVisible("shown", {}));
    }
}

// Each way the helper can fail ends in the fallback panel, with the page's URL behind
// its button, and leaves no child process behind.
TEST(WebViewComponentWindow, FailingHelpersShowTheFallback)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no X display";
    struct Case
    {
        const char* what;
        juce::String helper; // path, or a script body when it starts with "script:"
        juce::String reasonFragment;
    };
    const std::vector<Case> cases{
        {"missing helper", "/nonexistent/rudoroviz-webview", "missing"},
        {"not executable", "file:", "could not be run"},
        {"exits at once", "script:exit 3", "X11 display"},
        {"exits with another status", "script:exit 7", "status 7"},
        {"prints no number", "script:echo not-a-window; sleep 5", "no window id"},
        {"prints a zero id", "script:echo 0; sleep 5", "no window id"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::String path = c.helper;
        if (c.helper.startsWith("script:"))
            path = fakeHelper("fake-helper.sh", c.helper.fromFirstOccurrenceOf("script:", false, false))
                       .getFullPathName();
        else if (c.helper == "file:")
        {
            auto file =
                juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("plain-file");
            file.replaceWithText("not a program");
            file.setExecutePermission(false);
            path = file.getFullPathName();
        }
        ScopedEnvironment helperPath("RUDOROVIZ_WEBVIEW_HELPER", path);

        {
            znt::web::WebViewComponent view(pageOptions());
            view.goToResourceProviderRoot();
            Window window(view);
            window.show();
            ASSERT_TRUE(
                pumpUntil([&] { return view.getState() == znt::web::WebViewComponent::State::fallback; }));

            auto* panel = view.getNumChildComponents() == 1 ? view.getChildComponent(0) : nullptr;
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(panel->getBounds(), view.getLocalBounds());
            auto* button = findButton(*panel, "Open in browser");
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isEnabled());
            EXPECT_TRUE(view.getRootUrl().startsWith("http://127.0.0.1:"));

            juce::String text;
            for (auto* child : panel->getChildren())
                if (auto* label = dynamic_cast<juce::Label*>(child))
                    text << label->getText();
            EXPECT_TRUE(text.startsWith("The embedded view could not start: ")) << text;
            EXPECT_TRUE(text.contains(c.reasonFragment)) << text;
        }
        // The failed helper is ended and reaped once the message loop has run.
        EXPECT_TRUE(pumpUntil([] { return helperChildren().empty(); }, 3000));
    }
}

TEST(WebViewComponentWindow, EmbedsTheHelperAndEndsItOnDestruction)
{
    if (const auto missing = missingForEmbedding(); !missing.empty())
        GTEST_SKIP() << missing;
    ScopedEnvironment helperPath("RUDOROVIZ_WEBVIEW_HELPER", builtHelper().getFullPathName());

    auto view = std::make_unique<znt::web::WebViewComponent>(pageOptions());
    view->goToResourceProviderRoot();
    {
        Window window(*view);
        window.show();
        ASSERT_TRUE(startsEmbedded(*view));

        auto* embedded = onlyChildOfType<juce::XEmbedComponent>(*view);
        ASSERT_NE(embedded, nullptr);
        EXPECT_EQ(embedded->getBounds(), view->getLocalBounds());
        const auto children = helperChildren();
        ASSERT_EQ(children.size(), 1u);
        // The URL carries the server's secret: it must not be on the helper's command
        // line, which every local user can read.
        // Arguments are separated by NUL bytes there; make them spaces so all are compared.
        juce::MemoryBlock arguments;
        juce::File("/proc/" + juce::String(children.front()) + "/cmdline").loadFileAsData(arguments);
        for (size_t k = 0; k < arguments.getSize(); ++k)
            if (arguments[k] == 0)
                arguments[k] = ' ';
        const auto commandLine = arguments.toString();
        EXPECT_TRUE(commandLine.isNotEmpty());
        const auto secret = juce::URL(view->getRootUrl()).getSubPath().trimCharactersAtEnd("/");
        ASSERT_GE(secret.length(), 32); // 128 bits in hex
        EXPECT_FALSE(commandLine.contains(secret)) << commandLine;

        // The embedded view follows the component's size.
        view->setBounds(0, 0, kWindowWidth / 2, kWindowHeight / 2);
        EXPECT_EQ(embedded->getBounds(), view->getLocalBounds());

        window.content.removeChildComponent(view.get());
        view.reset();
    }
    // Destruction ends and reaps the helper before returning.
    EXPECT_TRUE(helperChildren().empty());
}

// The helper shows pages of the loopback server only; anything else is refused before
// it touches the display.
TEST(WebViewComponent, HelperRefusesAddressesOutsideTheLoopbackServer)
{
    if (!builtHelper().existsAsFile())
        GTEST_SKIP() << "RUDOROVIZ_TEST_WEBVIEW_HELPER does not name the built helper";
    constexpr int kRefused = 2;
    constexpr int kExitWaitMs = 5000;
    const std::vector<juce::String> addresses{
        "http://example.com/",    "https://127.0.0.1:8080/", "http://127.0.0.1.example.com:80/",
        "http://127.0.0.1:/",     "http://127.0.0.1:80x/",   "http://127.0.0.1:123456/",
        "http://localhost:8080/", "file:///etc/passwd",      ""};
    for (const auto& address : addresses)
    {
        SCOPED_TRACE(address.toStdString());
        juce::ChildProcess helper;
        ASSERT_TRUE(helper.start(juce::StringArray{builtHelper().getFullPathName(), address}, 0));
        ASSERT_TRUE(helper.waitForProcessToFinish(kExitWaitMs));
        EXPECT_EQ(helper.getExitCode(), static_cast<juce::uint32>(kRefused));
    }
}

// A page that tries to go to another origin stays where it is: the other server never
// sees a connection, while the page keeps running and asks its own server for more.
// The embedded window answers a resize with a message to the embedding component: closing
// the view while such a message waits must not leave it pointing at a deleted component.
TEST(WebViewComponentWindow, ClosingRightAfterAResizeIsSafe)
{
    if (const auto missing = missingForEmbedding(); !missing.empty())
        GTEST_SKIP() << missing;
    ScopedEnvironment helperPath("RUDOROVIZ_WEBVIEW_HELPER", builtHelper().getFullPathName());
    // Short turns of the message loop between resizes: some read the window's answer and
    // leave its message waiting when the view goes.
    constexpr int kRounds = 8;
    constexpr int kResizes = 12;
    constexpr int kTurnMs = 3;
    for (int round = 0; round < kRounds; ++round)
    {
        auto view = std::make_unique<znt::web::WebViewComponent>(pageOptions());
        view->goToResourceProviderRoot();
        Window window(*view);
        window.show();
        ASSERT_TRUE(startsEmbedded(*view));
        for (int k = 0; k < kResizes; ++k)
        {
            view->setBounds(0, 0, kWindowWidth / 2 + (k % 2) * 40, kWindowHeight / 2 + (k % 3) * 30);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(kTurnMs);
        }
        window.content.removeChildComponent(view.get());
        view.reset();
        // Whatever was waiting runs now.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    }
    EXPECT_TRUE(helperChildren().empty());
}

TEST(WebViewComponentWindow, ThePageCannotNavigateToAnotherOrigin)
{
    if (const auto missing = missingForEmbedding(); !missing.empty())
        GTEST_SKIP() << missing;
    ScopedEnvironment helperPath("RUDOROVIZ_WEBVIEW_HELPER", builtHelper().getFullPathName());

    juce::StreamingSocket elsewhere;
    ASSERT_TRUE(elsewhere.createListener(0, "127.0.0.1"));
    // A second later the page fetches "after" from its own server: it was not unloaded.
    const juce::String page = "<html><body><script>setTimeout(() => fetch('after'), 1000);"
                              "location.href = 'http://127.0.0.1:" +
                              juce::String(elsewhere.getBoundPort()) + "/';</script></body></html>";
    auto requested = std::make_shared<juce::StringArray>();
    znt::web::WebViewComponent view(pageOptions({{"/", page}}, requested));
    view.goToResourceProviderRoot();
    Window window(view);
    window.show();

    ASSERT_TRUE(pumpUntil([&] { return requested->contains("/after"); })) << requested->joinIntoString(" ");
    EXPECT_EQ(view.getState(), znt::web::WebViewComponent::State::embedded);
    EXPECT_EQ(elsewhere.waitUntilReady(true, 0), 0) << "the page reached the other origin";
}

// A page hidden for the rest delay while its window cannot be seen ends the helper and
// its WebKit processes; the window seen again starts a new helper whose page loads
// afresh, with nothing in between (no fallback). The page's word alone ends nothing
// while the window is seen, and a page shown again before the delay keeps its helper.
TEST(WebViewComponentWindow, AHiddenPageRestsItsHelperUntilTheWindowIsSeenAgain)
{
    if (const auto missing = missingForEmbedding(); !missing.empty())
        GTEST_SKIP() << missing;
    ScopedEnvironment helperPath("RUDOROVIZ_WEBVIEW_HELPER", builtHelper().getFullPathName());
    using State = znt::web::WebViewComponent::State;
    // Short for the test; the waits below allow many times it.
    constexpr int kRestDelayMs = 300;
    constexpr int kWebKitStartWaitMs = 30000;
    constexpr int kProcessEndWaitMs = 10000;

    znt::test::ignoreXErrors();
    auto requested = std::make_shared<juce::StringArray>();
    // Declared before the view: the view (and its helper) goes first, as in an editor.
    juce::Component content;
    znt::web::WebViewComponent view(pageOptions({{"/", kPageText}}, requested));
    view.setRestDelayMs(kRestDelayMs);
    view.goToResourceProviderRoot();
    content.setSize(kWindowWidth, kWindowHeight);
    content.addAndMakeVisible(view);
    view.setBounds(content.getLocalBounds());
    content.addToDesktop(0);
    content.setVisible(true);
    // Unmapped and mapped behind the framework's back, as a host hides a window it keeps.
    auto setMapped = [&content](bool mapped)
    {
        znt::test::setWindowMapped(content.getPeer()->getNativeHandle(), mapped);
    };
    // Mapped now, whatever the framework still holds back, so the page loads on screen.
    setMapped(true);

    // Every state the view passes through while the loop runs.
    std::vector<State> seen;
    auto pumpWatching = [&](auto done, int timeoutMs)
    {
        return pumpUntil(
            [&]
            {
                if (seen.empty() || seen.back() != view.getState())
                    seen.push_back(view.getState());
                return done();
            },
            timeoutMs);
    };
    auto pagesLoaded = [&]
    {
        return std::count(requested->begin(), requested->end(), juce::String("/"));
    };

    ASSERT_TRUE(
        pumpWatching([&] { return view.getState() == State::embedded && pagesLoaded() == 1; }, kStartWaitMs));
    auto helpers = helperChildren();
    ASSERT_EQ(helpers.size(), 1u);
    // The helper's WebKit processes, once the page is up.
    std::vector<znt::test::ProcessInfo> webkit;
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            webkit = znt::test::descendantsOf(helpers.front());
            return !webkit.empty();
        },
        kWebKitStartWaitMs));

    // Hidden by the page's word while the window is seen: nothing ends.
    view.setPageHidden(true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(4 * kRestDelayMs);
    EXPECT_EQ(view.getState(), State::embedded);
    // The window unmapped, but the page shown again before the delay: nothing ends.
    setMapped(false);
    view.setPageHidden(true);
    view.setPageHidden(false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(4 * kRestDelayMs);
    EXPECT_EQ(view.getState(), State::embedded);
    EXPECT_EQ(helperChildren(), helpers);

    // Hidden with the window unmapped: the helper and WebKit end after the delay.
    view.setPageHidden(true);
    ASSERT_TRUE(pumpWatching([&] { return view.getState() == State::resting; }, kStartWaitMs));
    EXPECT_TRUE(helperChildren().empty()) << "ended and reaped";
    EXPECT_EQ(view.getNumChildComponents(), 0);
    EXPECT_TRUE(pumpUntil(
        [&]
        {
            for (const auto& process : webkit)
                if (!znt::test::hasEnded(process.pid))
                    return false;
            return true;
        },
        kProcessEndWaitMs))
        << "a WebKit process outlived the helper";
    // Still unseen: it keeps resting.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(2 *
                                                              znt::web::WebViewComponent::kRestingCheckMs);
    EXPECT_EQ(view.getState(), State::resting);
    EXPECT_TRUE(helperChildren().empty());

    // Seen again: a new helper, the page loaded afresh.
    setMapped(true);
    ASSERT_TRUE(
        pumpWatching([&] { return view.getState() == State::embedded && pagesLoaded() == 2; }, kStartWaitMs));
    EXPECT_EQ(helperChildren().size(), 1u);
    EXPECT_NE(helperChildren(), helpers);
    EXPECT_NE(onlyChildOfType<juce::XEmbedComponent>(view), nullptr);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), State::fallback), 0) << "no fallback on the way";
}
