// The plug-in window: a web view filling the editor shows the page, one relay per
// parameter keeps the page's controls and the parameters in step, and the native
// functions answer the page's calls. The editor draws nothing of the interface itself.
#pragma once

#include "Display/WakeWatcher.h"
#include "PluginProcessor.h"
#include "WebView/WebParameterAttachments.h"
#include "WebView/WebRelays.h"
#include "WebView/WebViewComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace znt
{
class RudoroVizazEditor : public juce::AudioProcessorEditor, private juce::ChangeListener
{
public:
    // The page's stage; the editor keeps its aspect at any size.
    static constexpr int kDesignWidth = 1360;
    static constexpr int kDesignHeight = 960;
    static constexpr int kMinWidth = kDesignWidth / 2;
    static constexpr int kMinHeight = kDesignHeight / 2;
    static constexpr int kMaxWidth = kDesignWidth * 2;
    static constexpr int kMaxHeight = kDesignHeight * 2;
    // Delay between gaining a window peer and telling the page "shown".
    static constexpr int kShownDelayMs = 150;
    // How often the editor looks for a reason to wake the page's display (one display
    // frame), on a thread of its own: at most one "wake" and one "step" event per check.
    static constexpr int kWakeCheckMs = 33;

    explicit RudoroVizazEditor(RudoroVizazProcessor&);
    ~RudoroVizazEditor() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    // The page says whether it is hidden ("pageVisibility"): while it is, the editor stops
    // looking for reasons to wake it, so a hidden editor runs no thread of ours; shown
    // again, the first check sends what changed meanwhile. Hidden for long, the web view
    // ends its helper (WebViewComponent::setPageHidden).
    void setPageHidden(bool hidden);

    // Sends the edit state ("editState", editStateRecord) when it differs from what was
    // sent last; the undo history's change messages call it.
    void sendEditStateIfChanged();

    // Sets the size for a UI scale in percent: the design size times percent / 100.
    void setSizeForScale(int percent);

    znt::web::WebViewComponent& getWebView() noexcept { return webView; }
    const std::vector<std::unique_ptr<znt::web::WebSliderRelay>>& getSliderRelays() const noexcept
    {
        return sliderRelays;
    }
    const std::vector<std::unique_ptr<znt::web::WebComboBoxRelay>>& getComboRelays() const noexcept
    {
        return comboRelays;
    }
    const std::vector<std::unique_ptr<znt::web::WebToggleButtonRelay>>& getToggleRelays() const noexcept
    {
        return toggleRelays;
    }

private:
    // Declaration order is teardown order in reverse: the web view goes first, then the
    // attachments, and the relays last, so no relay outlives what refers to it.
    RudoroVizazProcessor& processor;
    std::vector<std::unique_ptr<znt::web::WebSliderRelay>> sliderRelays;
    std::vector<std::unique_ptr<znt::web::WebComboBoxRelay>> comboRelays;
    std::vector<std::unique_ptr<znt::web::WebToggleButtonRelay>> toggleRelays;
    std::vector<std::unique_ptr<znt::web::WebSliderParameterAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<znt::web::WebComboBoxParameterAttachment>> comboAttachments;
    std::vector<std::unique_ptr<znt::web::WebToggleButtonParameterAttachment>> toggleAttachments;
    // True until the destructor starts; native functions test it before touching the editor.
    std::shared_ptr<std::atomic<bool>> alive;
    znt::web::WebViewComponent webView;
    // Sends "wake" when sound starts and "step" (with the step) when the sequencer moves,
    // so an idle page fetches no frames while nothing it shows changes.
    znt::WakeWatcher wakeWatcher;
    // The edit state the page was sent last (JSON); empty: send the next one whatever it is.
    juce::String sentEditState;

    void changeListenerCallback(juce::ChangeBroadcaster*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RudoroVizazEditor)
};
} // namespace znt
