// Relays: one per parameter, named by its ID, carrying its value between the page's
// control and the native side. Event ids: "__juce__slider" / "__juce__comboBox" /
// "__juce__toggle" followed by the name. Every payload is an object with a string
// "eventType": "valueChanged" (slider: the real value; combo: index / (choices − 1);
// toggle: a JSON boolean), "propertiesChanged", and from the page
// "requestInitialUpdate", and for sliders "sliderDragStarted" / "sliderDragEnded".
//
// A relay only relays: what a page event means for a parameter is decided by its
// attachment, which listens to the relay. Message thread throughout.
#pragma once

#include "WebViewOptions.h"

#include <juce_core/juce_core.h>

namespace znt::web
{
class WebRelay : public OptionsBuilder
{
public:
    // Page events, as the attachment sees them.
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void pageValueChanged(const juce::var& value) = 0;
        virtual void pageInitialUpdateRequested() = 0;
        virtual void pageDragStarted() {}
        virtual void pageDragEnded() {}
    };

    const juce::String& getName() const noexcept { return name; }
    const juce::String& getEventId() const noexcept { return eventId; }

    void setListener(Listener* newListener) noexcept { listener = newListener; }

    // Sends {"eventType": "valueChanged", "value": value} / {"eventType":
    // "propertiesChanged", ...properties} to the page, if there is a visible page.
    void emitValue(const juce::var& value);
    void emitProperties(const juce::DynamicObject& properties);

    void addTo(Options& options) override;
    void bridgeChanged(Bridge* newBridge) override { bridge = newBridge; }

protected:
    WebRelay(const juce::String& relayName, const char* eventPrefix, const char* initialisationKey);
    // Decodes one page event; a value of the wrong type is rejected here.
    virtual void handlePageEvent(const juce::var& payload);
    // Whether a page value has the type this kind of relay carries.
    virtual bool acceptsValue(const juce::var& value) const = 0;

    juce::String name, eventId, initialisationKey;
    Listener* listener = nullptr;
    Bridge* bridge = nullptr;
};

// Real (scaled) values; also relays drag start and end.
class WebSliderRelay final : public WebRelay
{
public:
    explicit WebSliderRelay(const juce::String& parameterId);

private:
    void handlePageEvent(const juce::var& payload) override;
    bool acceptsValue(const juce::var& value) const override;
};

// The choice index as a position in 0..1.
class WebComboBoxRelay final : public WebRelay
{
public:
    explicit WebComboBoxRelay(const juce::String& parameterId);

private:
    bool acceptsValue(const juce::var& value) const override;
};

// A JSON boolean; anything else from the page is rejected.
class WebToggleButtonRelay final : public WebRelay
{
public:
    explicit WebToggleButtonRelay(const juce::String& parameterId);

private:
    bool acceptsValue(const juce::var& value) const override;
};
} // namespace znt::web
