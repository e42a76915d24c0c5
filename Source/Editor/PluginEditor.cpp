// The plug-in window: building the web view with its relays and native functions, the
// wake-up watcher's events, the size from the UI scale, and the "shown" event.
#include "Editor/PluginEditor.h"

#include "Editor/HostKeys.h"
#include "Editor/NativeFunctions.h"
#include "Editor/PageResources.h"

namespace znt
{
namespace
{
const juce::Colour kBackgroundColour{0xff17180f}; // shows only until the page has painted

// The development folder of page files, a build setting; an empty setting disables it.
juce::File pageSourceFolder()
{
    const juce::String folder(RUDOROVIZ_PAGE_SOURCE_DIR);
    return folder.isNotEmpty() ? juce::File(folder) : juce::File();
}

template <typename Relay>
std::vector<std::unique_ptr<Relay>> makeRelays(const juce::AudioProcessor& processor, znt::ParamKind kind)
{
    std::vector<std::unique_ptr<Relay>> relays;
    for (const auto& id : znt::idsOfKind(processor, kind))
        relays.push_back(std::make_unique<Relay>(id));
    return relays;
}

// One attachment per relay whose parameter exists; a relay without one never gets values.
// The page's gestures go to the undo history.
template <typename Attachment, typename Relay>
void attachRelays(RudoroVizazProcessor& processor, std::vector<std::unique_ptr<Relay>>& relays,
                  std::vector<std::unique_ptr<Attachment>>& attachments)
{
    for (auto& relay : relays)
        if (auto* parameter = processor.apvts.getParameter(relay->getName()))
            attachments.push_back(
                std::make_unique<Attachment>(*parameter, *relay, &processor.session().editHistory()));
}

znt::web::Options
buildWebViewOptions(RudoroVizazEditor& editor, RudoroVizazProcessor& processor,
                    std::shared_ptr<std::atomic<bool>> alive,
                    std::vector<std::unique_ptr<znt::web::WebSliderRelay>>& sliderRelays,
                    std::vector<std::unique_ptr<znt::web::WebComboBoxRelay>>& comboRelays,
                    std::vector<std::unique_ptr<znt::web::WebToggleButtonRelay>>& toggleRelays)
{
    // The loopback server itself only lets its own page in, so there is no separate list of
    // allowed origins here.
    auto options =
        znt::web::Options().withResourceProvider([folder = pageSourceFolder()](const juce::String& path)
                                                 { return znt::providePageResource(path, folder); });

    auto context = std::make_shared<znt::NativeContext>(znt::nativeContextFor(processor));
    context->alive = alive;
    context->applyUiScale = [&editor, alive](int percent)
    {
        if (alive->load())
            editor.setSizeForScale(percent);
    };
    context->handOnKey = [&editor, alive](const znt::PageKey& key)
    {
        return alive->load() && znt::handKeyOn(editor, key);
    };
    options = znt::addNativeFunctions(options, context);
    options = options.withEventListener("pageVisibility",
                                        [&editor, alive](const juce::var& payload)
                                        {
                                            if (alive->load())
                                                editor.setPageHidden(static_cast<bool>(payload["hidden"]));
                                        });

    for (auto& relay : sliderRelays)
        options = options.withOptionsFrom(*relay);
    for (auto& relay : comboRelays)
        options = options.withOptionsFrom(*relay);
    for (auto& relay : toggleRelays)
        options = options.withOptionsFrom(*relay);
    return options;
}
} // namespace

RudoroVizazEditor::RudoroVizazEditor(RudoroVizazProcessor& p)
    : juce::AudioProcessorEditor(p)
    , processor(p)
    , sliderRelays(makeRelays<znt::web::WebSliderRelay>(p, znt::ParamKind::slider))
    , comboRelays(makeRelays<znt::web::WebComboBoxRelay>(p, znt::ParamKind::combo))
    , toggleRelays(makeRelays<znt::web::WebToggleButtonRelay>(p, znt::ParamKind::toggle))
    , alive(std::make_shared<std::atomic<bool>>(true))
    , webView(buildWebViewOptions(*this, p, alive, sliderRelays, comboRelays, toggleRelays))
    , wakeWatcher(
          RudoroVizazProcessor::kMeterFloorDb, std::chrono::milliseconds(kWakeCheckMs),
          [&p]
          {
              return znt::WakeWatcher::Reading{p.engine.display.inputLevelDb.load(std::memory_order_relaxed),
                                               p.engine.display.outputLevelDb.load(std::memory_order_relaxed),
                                               p.engine.display.step.load(std::memory_order_relaxed)};
          },
          [this, alive = alive](znt::DisplayWake::Reasons reasons, int step)
          {
              // The watcher's thread: the events go out from the message thread.
              juce::MessageManager::callAsync(
                  [this, alive, reasons, step]
                  {
                      if (!alive->load())
                          return;
                      if (reasons.sound)
                          webView.emitEventIfBrowserIsVisible("wake", juce::var::undefined());
                      if (reasons.step)
                          webView.emitEventIfBrowserIsVisible("step", step);
                  });
          })
{
    attachRelays(processor, sliderRelays, sliderAttachments);
    attachRelays(processor, comboRelays, comboAttachments);
    attachRelays(processor, toggleRelays, toggleAttachments);
    processor.session().editHistory().addChangeListener(this);

    processor.session().updateCheck().checkForUpdate();

    // Key strokes belong to the host: the page hands on every key it does not use
    // ("handOnKey", HostKeys.h).
    setWantsKeyboardFocus(false);
    webView.setWantsKeyboardFocus(false);
    addAndMakeVisible(webView);
    webView.goToResourceProviderRoot();

    wakeWatcher.start();

    setSizeForScale(processor.session().settings().uiScalePercent());
    setResizable(true, true);
    setResizeLimits(kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    if (auto* sizeRules = getConstrainer())
        sizeRules->setFixedAspectRatio(static_cast<double>(kDesignWidth) /
                                       static_cast<double>(kDesignHeight));
}

RudoroVizazEditor::~RudoroVizazEditor()
{
    // Before any member goes: work finishing elsewhere must no longer reach the editor.
    alive->store(false);
    wakeWatcher.stop();
    processor.session().editHistory().removeChangeListener(this);
    // A learn started on the page ends with it: no window is left to show or cancel it.
    processor.session().midiLearn().startLearning({});
}

void RudoroVizazEditor::changeListenerCallback(juce::ChangeBroadcaster*)
{
    sendEditStateIfChanged();
}

void RudoroVizazEditor::sendEditStateIfChanged()
{
    // Comparing the parameters with the preset's values is a few dozen floats; it runs
    // once per batch of changes (change messages coalesce), never while nothing changes.
    const auto state = znt::editStateRecord(processor.session(), processor.presets());
    const auto json = juce::JSON::toString(state, true);
    if (json == sentEditState)
        return;
    if (webView.emitEventIfBrowserIsVisible("editState", state))
        sentEditState = json;
}

void RudoroVizazEditor::setPageHidden(bool hidden)
{
    // A hidden page misses events: it reads the state back when shown, and the next
    // change is sent whatever was sent before.
    sentEditState.clear();
    webView.setPageHidden(hidden);
    if (hidden)
        wakeWatcher.stop();
    else
        wakeWatcher.start();
}

void RudoroVizazEditor::setSizeForScale(int percent)
{
    const double scale = static_cast<double>(percent) / 100.0;
    setSize(juce::roundToInt(kDesignWidth * scale), juce::roundToInt(kDesignHeight * scale));
}

void RudoroVizazEditor::paint(juce::Graphics& g)
{
    g.fillAll(kBackgroundColour);
}

void RudoroVizazEditor::resized()
{
    webView.setBounds(getLocalBounds());
    // Nothing more is needed on Linux: neither the editor nor the web view wants focus.
    giveAwayKeyboardFocus();
}

void RudoroVizazEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();
    if (getPeer() == nullptr)
        return;
    // Hosts that hide and show the same editor keep the loaded page: it reads everything
    // back when told it is shown again.
    juce::Timer::callAfterDelay(kShownDelayMs,
                                [safe = juce::Component::SafePointer<RudoroVizazEditor>(this)]
                                {
                                    if (safe != nullptr)
                                        safe->webView.emitEventIfBrowserIsVisible("shown",
                                                                                  juce::var::undefined());
                                });
}
} // namespace znt
