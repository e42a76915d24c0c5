// The parameter attachments of sliders, combo boxes and toggles: their properties, value
// conversions both ways, and the gestures around page changes.
#include "WebParameterAttachments.h"

#include "Guards/TextGuards.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace znt::web
{
namespace
{
constexpr int kMaxNameLength = 100;
// What the page reads as "no fixed steps" for a continuous slider.
constexpr int kContinuousNumSteps = INT_MAX;

// The position of a text in this list is the index that the combo conversions work with.
// Parameters of another type than AudioParameterChoice fall back to the texts they report for
// their values.
juce::StringArray choicesOf(const juce::RangedAudioParameter& parameter)
{
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&parameter))
        return choice->choices;
    return juce::StringArray(parameter.getAllValueStrings());
}
} // namespace

// The base cannot send the initial update itself: makeProperties() and toRelayValue() are pure
// virtual here, so each derived constructor does it in its body. The value callback also needs
// toRelayValue() and runs only on later changes.
WebParameterAttachment::WebParameterAttachment(juce::RangedAudioParameter& param, WebRelay& webRelay,
                                               PageEditListener* listener)
    : parameter(param)
    , relay(webRelay)
    , editListener(listener)
    , attachment(
          param,
          [this](float realValue)
          {
              // A change the page made itself is not sent back to it.
              if (!applyingPageValue)
                  relay.emitValue(toRelayValue(realValue));
              // Outside the echo check, so the listener also hears of values the page set itself.
              if (editListener != nullptr)
                  editListener->parameterValueShown();
          },
          nullptr)
{
    relay.setListener(this);
}

WebParameterAttachment::~WebParameterAttachment()
{
    // Detached first, so the relay keeps no pointer to an object that is going away. This uses the
    // relay, which is why it must still exist here.
    relay.setListener(nullptr);
    // A page that went away mid-drag must not leave the host inside a gesture.
    if (pageGestureOpen)
    {
        // The attachment member is still alive in the destructor's body, so the host gets its end
        // of gesture before the attachment unregisters from the parameter.
        attachment.endGesture();
        if (editListener != nullptr)
            editListener->pageGestureEnded();
    }
}

void WebParameterAttachment::sendInitialUpdate()
{
    relay.emitProperties(*makeProperties());
    // getValue() is normalised to 0..1, while toRelayValue() expects the real value, as the
    // attachment's callback delivers it.
    relay.emitValue(toRelayValue(parameter.convertFrom0to1(parameter.getValue())));
}

void WebParameterAttachment::pageValueChanged(const juce::var& value)
{
    // A rejected value returns before a gesture is opened or the listener is told, so nothing
    // needs undoing.
    const auto realValue = fromRelayValue(value);
    if (!realValue)
        return;
    // Setting the parameter on the message thread runs the attachment's callback before the set
    // call returns, so the flag is still true there and suppresses the echo. It is restored on
    // every way out.
    const juce::ScopedValueSetter<bool> applying(applyingPageValue, true);
    // ParameterAttachment sets the parameter only when the value differs.
    if (sliderGestures && pageGestureOpen)
    {
        if (editListener != nullptr)
            editListener->pageValueWillChange(parameter);
        attachment.setValueAsPartOfGesture(*realValue);
        return;
    }
    if (editListener != nullptr)
    {
        // The listener hears this begin, change and end even when the value equals the current one
        // and the parameter is left alone, so its pairs stay balanced.
        editListener->pageGestureBegan();
        editListener->pageValueWillChange(parameter);
    }
    attachment.setValueAsCompleteGesture(*realValue);
    if (editListener != nullptr)
        editListener->pageGestureEnded();
}

void WebParameterAttachment::pageInitialUpdateRequested()
{
    sendInitialUpdate();
}

// -- slider --------------------------------------------------------------------------

WebSliderParameterAttachment::WebSliderParameterAttachment(juce::RangedAudioParameter& param,
                                                           WebSliderRelay& webRelay,
                                                           PageEditListener* listener)
    : WebParameterAttachment(param, webRelay, listener)
{
    // Set before any page value can arrive; combos and toggles keep the default false and take the
    // complete gesture path in pageValueChanged().
    sliderGestures = true;
    sendInitialUpdate();
}

juce::DynamicObject::Ptr WebSliderParameterAttachment::makeProperties() const
{
    const auto& range = parameter.getNormalisableRange();
    juce::DynamicObject::Ptr properties = new juce::DynamicObject();
    properties->setProperty("start", static_cast<double>(range.start));
    properties->setProperty("end", static_cast<double>(range.end));
    properties->setProperty("skew", static_cast<double>(range.skew));
    properties->setProperty("name", parameter.getName(kMaxNameLength));
    properties->setProperty("label", parameter.getLabel());
    // Counts positions, not gaps: start 0, end 10 and interval 0.5 give 20 gaps and so 21 steps.
    // An interval of 0 must not reach the division.
    const int numSteps = range.interval > 0.0f
                             ? static_cast<int>((range.end - range.start) / range.interval) + 1
                             : kContinuousNumSteps;
    properties->setProperty("numSteps", numSteps);
    properties->setProperty("interval", static_cast<double>(range.interval));
    properties->setProperty("parameterIndex", parameter.getParameterIndex());
    return properties;
}

juce::var WebSliderParameterAttachment::toRelayValue(float realValue) const
{
    return static_cast<double>(realValue);
}

// Sliders exchange real values in the parameter's own units, not 0..1, so only the type changes
// here. NaN and infinity are rejected before they can reach the parameter.
std::optional<float> WebSliderParameterAttachment::fromRelayValue(const juce::var& value) const
{
    const auto real = znt::numberFromVar(value);
    if (!std::isfinite(real))
        return std::nullopt;
    return static_cast<float>(real);
}

void WebSliderParameterAttachment::pageDragStarted()
{
    // A repeated drag start is ignored, so the host and the listener see one begin for each end.
    if (pageGestureOpen)
        return;
    pageGestureOpen = true;
    // The host's gesture opens before the listener is told; pageDragEnded() closes it in the same
    // order, host first.
    attachment.beginGesture();
    if (editListener != nullptr)
        editListener->pageGestureBegan();
}

void WebSliderParameterAttachment::pageDragEnded()
{
    // An end without a start is ignored. The flag also tells the destructor whether a gesture is
    // left to close.
    if (!pageGestureOpen)
        return;
    pageGestureOpen = false;
    attachment.endGesture();
    if (editListener != nullptr)
        editListener->pageGestureEnded();
}

// -- combo box -------------------------------------------------------------------------

WebComboBoxParameterAttachment::WebComboBoxParameterAttachment(juce::RangedAudioParameter& param,
                                                               WebComboBoxRelay& webRelay,
                                                               PageEditListener* listener)
    : WebParameterAttachment(param, webRelay, listener)
{
    // Called here and not in the base constructor, because the overrides of this class are in
    // place only now.
    sendInitialUpdate();
}

juce::DynamicObject::Ptr WebComboBoxParameterAttachment::makeProperties() const
{
    juce::DynamicObject::Ptr properties = new juce::DynamicObject();
    properties->setProperty("name", parameter.getName(kMaxNameLength));
    properties->setProperty("parameterIndex", parameter.getParameterIndex());
    juce::Array<juce::var> choices;
    for (const auto& choice : choicesOf(parameter))
        choices.add(choice);
    properties->setProperty("choices", choices);
    return properties;
}

// The page gets the index as an evenly spaced position from 0 to 1: with 5 choices, index 3 is
// sent as 3 / 4 = 0.75.
juce::var WebComboBoxParameterAttachment::toRelayValue(float realValue) const
{
    // The real value of a choice parameter is its index.
    const int numChoices = choicesOf(parameter).size();
    // With one choice the divisor below would be 0, so the position is fixed at 0.
    if (numChoices < 2)
        return 0.0;
    return static_cast<double>(realValue) / static_cast<double>(numChoices - 1);
}

// The inverse of toRelayValue(): it turns a position from 0 to 1 back into a choice index.
std::optional<float> WebComboBoxParameterAttachment::fromRelayValue(const juce::var& value) const
{
    const auto position = znt::numberFromVar(value);
    if (!std::isfinite(position))
        return std::nullopt;
    const int numChoices = choicesOf(parameter).size();
    if (numChoices < 2)
        return 0.0f;
    // Rounds to the nearest choice: with 5 choices, 0.75 gives 3 and 0.6 gives 2.4, so 2. The
    // clamp keeps the index within the list, so 1.7 selects the last choice, 4.
    const auto index = std::lround(std::clamp(position, 0.0, 1.0) * (numChoices - 1));
    return static_cast<float>(index);
}

// -- toggle ----------------------------------------------------------------------------

WebToggleButtonParameterAttachment::WebToggleButtonParameterAttachment(juce::RangedAudioParameter& param,
                                                                       WebToggleButtonRelay& webRelay,
                                                                       PageEditListener* listener)
    : WebParameterAttachment(param, webRelay, listener)
{
    sendInitialUpdate();
}

juce::DynamicObject::Ptr WebToggleButtonParameterAttachment::makeProperties() const
{
    juce::DynamicObject::Ptr properties = new juce::DynamicObject();
    properties->setProperty("name", parameter.getName(kMaxNameLength));
    properties->setProperty("parameterIndex", parameter.getParameterIndex());
    return properties;
}

juce::var WebToggleButtonParameterAttachment::toRelayValue(float realValue) const
{
    // The page gets a boolean, not a number; from 0.5 upwards counts as on.
    return realValue >= 0.5f;
}

std::optional<float> WebToggleButtonParameterAttachment::fromRelayValue(const juce::var& value) const
{
    // Numbers and strings are rejected, not converted, so 1 does not switch the toggle on.
    if (!value.isBool())
        return std::nullopt;
    return static_cast<bool>(value) ? 1.0f : 0.0f;
}
} // namespace znt::web
