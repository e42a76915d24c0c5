// Binds a relay to a parameter.
//
// - On creation, and on every "requestInitialUpdate" from the page: the relay's
//   properties, then the current value.
// - A parameter change on the message thread is sent at once; changes on other threads
//   (host automation, the audio thread) are stored atomically and sent later from the
//   message thread, the newest one only (juce::ParameterAttachment does the coalescing).
// - A page value sets the parameter with host notification when it differs: sliders
//   inside the gesture the page opens with drag start / end, combos and toggles as one
//   complete gesture. A change that came from the page is not echoed back while it is
//   being applied.
// - An optional PageEditListener hears the page's gestures: drag start / end bracket a
//   slider's, a combo or toggle value (and a slider value outside a drag) is a gesture of
//   its own, and each page value names its parameter before it is set. It also hears of
//   every value change the attachment passes on (from anywhere), on the message thread.
//
// Slider properties: {start, end, skew, name, label, numSteps, interval, parameterIndex}
// (numSteps = int((end − start) / interval) + 1 when interval > 0, else 2147483647;
// name cut to 100 characters). Combo: {name, parameterIndex, choices}. Toggle: {name,
// parameterIndex}. An attachment must be destroyed before its relay.
#pragma once

#include "WebRelays.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace znt::web
{
// Told about the page's edits, on the message thread. Gestures may overlap (the page can
// hold several open at once); they begin and end in pairs.
class PageEditListener
{
public:
    virtual ~PageEditListener() = default;
    virtual void pageGestureBegan() = 0;
    // Before a page value is set on `parameter` inside a gesture.
    virtual void pageValueWillChange(juce::RangedAudioParameter& parameter) = 0;
    virtual void pageGestureEnded() = 0;
    // After a parameter's value changed and was passed on to the page (or was the page's).
    virtual void parameterValueShown() = 0;
};

class WebParameterAttachment : protected WebRelay::Listener
{
public:
    ~WebParameterAttachment() override;

protected:
    WebParameterAttachment(juce::RangedAudioParameter& parameter, WebRelay& relay,
                           PageEditListener* editListener);
    // Sends the properties and the value (on creation and on request).
    void sendInitialUpdate();
    virtual juce::DynamicObject::Ptr makeProperties() const = 0;
    // The relay value for a real parameter value, and back (nullopt: rejected).
    virtual juce::var toRelayValue(float realValue) const = 0;
    virtual std::optional<float> fromRelayValue(const juce::var& value) const = 0;

    void pageValueChanged(const juce::var& value) override;
    void pageInitialUpdateRequested() override;

    juce::RangedAudioParameter& parameter;
    WebRelay& relay;
    PageEditListener* const editListener; // may be null
    juce::ParameterAttachment attachment;
    bool applyingPageValue = false; // suppresses the echo of a page change
    bool sliderGestures = false;    // sliders: the page opens and closes gestures
    bool pageGestureOpen = false;   // between the page's drag start and drag end
};

class WebSliderParameterAttachment final : public WebParameterAttachment
{
public:
    WebSliderParameterAttachment(juce::RangedAudioParameter& parameter, WebSliderRelay& relay,
                                 PageEditListener* editListener = nullptr);

private:
    juce::DynamicObject::Ptr makeProperties() const override;
    juce::var toRelayValue(float realValue) const override;
    std::optional<float> fromRelayValue(const juce::var& value) const override;
    void pageDragStarted() override;
    void pageDragEnded() override;
};

class WebComboBoxParameterAttachment final : public WebParameterAttachment
{
public:
    WebComboBoxParameterAttachment(juce::RangedAudioParameter& parameter, WebComboBoxRelay& relay,
                                   PageEditListener* editListener = nullptr);

private:
    juce::DynamicObject::Ptr makeProperties() const override;
    juce::var toRelayValue(float realValue) const override;
    std::optional<float> fromRelayValue(const juce::var& value) const override;
};

class WebToggleButtonParameterAttachment final : public WebParameterAttachment
{
public:
    WebToggleButtonParameterAttachment(juce::RangedAudioParameter& parameter, WebToggleButtonRelay& relay,
                                       PageEditListener* editListener = nullptr);

private:
    juce::DynamicObject::Ptr makeProperties() const override;
    juce::var toRelayValue(float realValue) const override;
    std::optional<float> fromRelayValue(const juce::var& value) const override;
};
} // namespace znt::web
