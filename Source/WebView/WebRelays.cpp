// The relays: events sent to the page, page events read and checked, per control kind.
#include "WebRelays.h"

#include "Bridge.h"

#include <algorithm>
#include <cmath>

namespace znt::web
{
namespace
{
// Booleans and strings do not count as numbers here. Integers need no finite check; doubles may
// hold NaN or infinity.
bool isFiniteNumber(const juce::var& value)
{
    if (value.isInt() || value.isInt64())
        return true;
    return value.isDouble() && std::isfinite(static_cast<double>(value));
}

// The "eventType" of a page event, empty when the payload is not an object with a
// string there.
juce::String eventTypeOf(const juce::var& payload)
{
    const auto* object = payload.getDynamicObject();
    if (object == nullptr)
        return {};
    // A missing property reads as a void var, which is not a string and so also ends as the empty
    // type.
    const auto& type = object->getProperty("eventType");
    return type.isString() ? type.toString() : juce::String();
}
} // namespace

// The prefix and the name are joined without a separator: a slider relay named "gain" uses the
// event "__juce__slidergain".
WebRelay::WebRelay(const juce::String& relayName, const char* eventPrefix, const char* key)
    : name(relayName)
    , eventId(juce::String(eventPrefix) + relayName)
    , initialisationKey(key)
{
}

void WebRelay::emitValue(const juce::var& value)
{
    // Without a bridge the value is dropped, not queued; a later requestInitialUpdate makes the
    // attachment send the current one.
    if (bridge == nullptr)
        return;
    // Reference counted: the var made from it below takes ownership, so there is no delete.
    auto* event = new juce::DynamicObject();
    event->setProperty("eventType", "valueChanged");
    event->setProperty("value", value);
    bridge->emitEventIfBrowserIsVisible(eventId, juce::var(event));
}

void WebRelay::emitProperties(const juce::DynamicObject& properties)
{
    if (bridge == nullptr)
        return;
    auto* event = new juce::DynamicObject();
    // The properties are copied flat beside eventType. One with that same name is skipped, as it
    // would overwrite the kind of the message.
    event->setProperty("eventType", "propertiesChanged");
    // getProperties() is not const in this framework version; it is only read here.
    for (const auto& property : const_cast<juce::DynamicObject&>(properties).getProperties())
        if (property.name.toString() != "eventType")
            event->setProperty(property.name, property.value);
    bridge->emitEventIfBrowserIsVisible(eventId, juce::var(event));
}

void WebRelay::addTo(Options& options)
{
    // The listener captures this, so the relay must outlive whatever keeps these options. The
    // with... calls return new options, hence the assignment before builders is touched.
    options =
        options.withEventListener(eventId, [this](const juce::var& payload) { handlePageEvent(payload); })
            .withInitialisationData(initialisationKey, name);
    // Keeps the relay from being listed twice in builders.
    if (std::find(options.builders.begin(), options.builders.end(), this) == options.builders.end())
        options.builders.push_back(this);
}

void WebRelay::handlePageEvent(const juce::var& payload)
{
    if (listener == nullptr)
        return;
    const auto type = eventTypeOf(payload);
    if (type == "valueChanged")
    {
        // A non-empty type proves that the payload is an object, so the pointer is not null. A
        // missing value reads as void, which the acceptsValue() overrides refuse.
        const auto& value = payload.getDynamicObject()->getProperty("value");
        if (acceptsValue(value))
            listener->pageValueChanged(value);
    }
    else if (type == "requestInitialUpdate")
        listener->pageInitialUpdateRequested();
}

WebSliderRelay::WebSliderRelay(const juce::String& parameterId)
    : WebRelay(parameterId, "__juce__slider", "__juce__sliders")
{
}

// Only sliders have drag events. Everything else, including the case of no listener, goes to the
// base handler, which does the remaining checks.
void WebSliderRelay::handlePageEvent(const juce::var& payload)
{
    const auto type = eventTypeOf(payload);
    if (listener != nullptr && type == "sliderDragStarted")
        listener->pageDragStarted();
    else if (listener != nullptr && type == "sliderDragEnded")
        listener->pageDragEnded();
    else
        WebRelay::handlePageEvent(payload);
}

// Checks the type only; the range is not looked at here.
bool WebSliderRelay::acceptsValue(const juce::var& value) const
{
    return isFiniteNumber(value);
}

WebComboBoxRelay::WebComboBoxRelay(const juce::String& parameterId)
    : WebRelay(parameterId, "__juce__comboBox", "__juce__comboBoxes")
{
}

// A position outside 0..1 passes here; WebComboBoxParameterAttachment::fromRelayValue() clamps it.
bool WebComboBoxRelay::acceptsValue(const juce::var& value) const
{
    return isFiniteNumber(value);
}

WebToggleButtonRelay::WebToggleButtonRelay(const juce::String& parameterId)
    : WebRelay(parameterId, "__juce__toggle", "__juce__toggles")
{
}

bool WebToggleButtonRelay::acceptsValue(const juce::var& value) const
{
    return value.isBool();
}
} // namespace znt::web
