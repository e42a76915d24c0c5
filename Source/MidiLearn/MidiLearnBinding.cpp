// MIDI learn bound to the processor: the block's CCs, the host hand-over, the host state
// child and the default-mapping file.
#include "MidiLearn/MidiLearnBinding.h"

#include "Guards/TextGuards.h"
#include "Params/Params.h"
#include "Presets/PresetManager.h"

#include <cmath>
#include <optional>

namespace znt
{
const juce::Identifier MidiLearnBinding::kStateType{"MidiMapping"};
const juce::Identifier MidiLearnBinding::kEntryType{"Map"};

namespace
{
const juce::Identifier kCcProperty{"cc"};
const juce::Identifier kIdProperty{"id"};
const juce::Identifier kValueProperty{"value"};

// Far more than 120 records; a bigger file is not ours.
constexpr juce::int64 kDefaultFileLimit = 1 << 16;
constexpr int kControllerStatus = 0xB0;
constexpr int kStatusKindMask = 0xF0;
constexpr int kControllerMessageBytes = 3;
constexpr int kDataByteMask = 0x7F;

std::vector<juce::RangedAudioParameter*> rangedParametersOf(const juce::AudioProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> out;
    for (auto* p : processor.getParameters())
        out.push_back(dynamic_cast<juce::RangedAudioParameter*>(p));
    return out;
}

MidiLearn::Shape shapeOf(const juce::RangedAudioParameter* parameter)
{
    if (parameter == nullptr)
        return {};
    switch (kindOf(*parameter))
    {
    case ParamKind::combo:
        return {MidiLearn::Kind::choice,
                static_cast<const juce::AudioParameterChoice*>(parameter)->choices.size()};
    case ParamKind::toggle:
        return {MidiLearn::Kind::toggle, 0};
    case ParamKind::slider:
        break;
    }
    return {MidiLearn::Kind::continuous, 0};
}

std::vector<MidiLearn::Shape> shapesOf(const juce::AudioProcessor& processor)
{
    std::vector<MidiLearn::Shape> shapes;
    for (const auto* p : rangedParametersOf(processor))
        shapes.push_back(shapeOf(p));
    return shapes;
}

// A CC number as stored: an integer 0..127 given as a number or as its digits. Anything
// else is none, not CC 0 (which is what the framework makes of a missing or other text).
std::optional<int> controllerFrom(const juce::var& value)
{
    if (value.isString())
    {
        const auto text = value.toString().trim();
        if (text.isEmpty() || !text.containsOnly("0123456789"))
            return std::nullopt;
    }
    else if (!(value.isInt() || value.isInt64() || value.isDouble()))
        return std::nullopt;
    const double number = znt::numberFromVar(value);
    if (!std::isfinite(number) || number != std::floor(number) || number < 0.0 ||
        number >= MidiLearn::kNumControllers)
        return std::nullopt;
    return static_cast<int>(number);
}
} // namespace

MidiLearnBinding::MidiLearnBinding(juce::AudioProcessorValueTreeState& state)
    : apvts(state)
    , parameters(rangedParametersOf(state.processor))
    , learn(shapesOf(state.processor))
{
    for (auto* p : parameters)
        rawValues.push_back(p != nullptr ? apvts.getRawParameterValue(p->paramID) : nullptr);
    loadDefault();
}

MidiLearnBinding::~MidiLearnBinding()
{
    stopTimer();
}

//==============================================================================
float MidiLearnBinding::rawValueFor(int parameter, float normalised) const noexcept
{
    // setValueNotifyingHost(n) makes the parameter hold convertFrom0to1(n), and the tree's
    // adapter then stores convertFrom0to1(getValue()), where getValue() is
    // convertTo0to1(held value). Writing that same number here means the message thread's
    // hand-over later changes nothing the audio thread hears.
    const auto& p = *parameters[static_cast<size_t>(parameter)];
    return p.convertFrom0to1(p.convertTo0to1(p.convertFrom0to1(normalised)));
}

void MidiLearnBinding::processControllers(const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
    {
        if (metadata.numBytes != kControllerMessageBytes ||
            (metadata.data[0] & kStatusKindMask) != kControllerStatus)
            continue;
        const int parameter = learn.controllerIn(metadata.data[1] & kDataByteMask);
        if (parameter == MidiLearn::kNone || rawValues[static_cast<size_t>(parameter)] == nullptr)
            continue;
        const float normalised =
            MidiLearn::normalisedFor(learn.shapeOf(parameter), metadata.data[2] & kDataByteMask);
        // The sound follows in this block: the engine reads the raw values after this.
        // setValueNotifyingHost cannot be called here (it takes the processor's listener
        // lock), so the parameter object and the host hear of it from update().
        rawValues[static_cast<size_t>(parameter)]->store(rawValueFor(parameter, normalised),
                                                         std::memory_order_relaxed);
        learn.publish(parameter, normalised);
    }
}

//==============================================================================
int MidiLearnBinding::indexOf(const juce::String& parameterId) const
{
    if (parameterId.isEmpty())
        return MidiLearn::kNone;
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i] != nullptr && parameters[i]->paramID == parameterId)
            return static_cast<int>(i);
    return MidiLearn::kNone;
}

void MidiLearnBinding::startLearning(const juce::String& parameterId)
{
    learn.startLearning(indexOf(parameterId));
    keepTimerState();
}

juce::String MidiLearnBinding::learningParameterId() const
{
    const int p = learn.learningParameter();
    return p == MidiLearn::kNone ? juce::String() : parameters[static_cast<size_t>(p)]->paramID;
}

bool MidiLearnBinding::forget(const juce::String& parameterId)
{
    const bool forgotten = learn.forget(indexOf(parameterId)) != MidiLearn::kNone;
    keepTimerState();
    return forgotten;
}

bool MidiLearnBinding::assign(int controller, const juce::String& parameterId)
{
    const bool assigned = learn.assign(controller, indexOf(parameterId));
    keepTimerState();
    return assigned;
}

void MidiLearnBinding::clear()
{
    learn.clear();
    keepTimerState();
}

juce::var MidiLearnBinding::mappingRecord() const
{
    auto* record = new juce::DynamicObject();
    for (const auto& [controller, parameter] : learn.mappings())
        record->setProperty(parameters[static_cast<size_t>(parameter)]->paramID, controller);
    return juce::var(record);
}

void MidiLearnBinding::update()
{
    learn.drainPending(
        [this](int index, float normalised)
        {
            auto& parameter = *parameters[static_cast<size_t>(index)];
            parameter.beginChangeGesture();
            parameter.setValueNotifyingHost(normalised);
            parameter.endChangeGesture();
            // The tree's adapter compares the new value with the raw value, which the audio
            // thread already holds at it: it then neither tells its listeners nor marks the
            // value for its tree, and a saved state would keep the old one. The tree's
            // entry is brought along here (a no-op when it already agrees).
            auto entry = apvts.state.getChildWithProperty(kIdProperty, parameter.paramID);
            if (entry.isValid())
                entry.setProperty(kValueProperty, rawValues[static_cast<size_t>(index)]->load(), nullptr);
        });
    learn.completeLearning();
    keepTimerState();
}

void MidiLearnBinding::timerCallback()
{
    update();
}

void MidiLearnBinding::keepTimerState()
{
    const bool needed = !learn.empty() || learn.learningParameter() != MidiLearn::kNone || learn.hasPending();
    if (needed && !isTimerRunning())
        startTimer(kUpdateIntervalMs);
    else if (!needed && isTimerRunning())
        stopTimer();
}

//==============================================================================
juce::ValueTree MidiLearnBinding::toValueTree() const
{
    juce::ValueTree tree(kStateType);
    for (const auto& [controller, parameter] : learn.mappings())
    {
        juce::ValueTree entry(kEntryType);
        entry.setProperty(kCcProperty, controller, nullptr);
        entry.setProperty(kIdProperty, parameters[static_cast<size_t>(parameter)]->paramID, nullptr);
        tree.appendChild(entry, nullptr);
    }
    return tree;
}

void MidiLearnBinding::replaceFrom(const juce::ValueTree& tree)
{
    learn.clear();
    for (const auto& entry : tree)
    {
        if (!entry.hasType(kEntryType))
            continue;
        if (const auto controller = controllerFrom(entry.getProperty(kCcProperty)))
            learn.assign(*controller, indexOf(entry.getProperty(kIdProperty).toString()));
    }
    keepTimerState();
}

juce::File MidiLearnBinding::getDefaultFile()
{
    return PresetManager::getRootFolder().getChildFile(kDefaultFileName);
}

bool MidiLearnBinding::saveAsDefault() const
{
    juce::Array<juce::var> list;
    for (const auto& [controller, parameter] : learn.mappings())
    {
        auto* record = new juce::DynamicObject();
        record->setProperty(kCcProperty, controller);
        record->setProperty(kIdProperty, parameters[static_cast<size_t>(parameter)]->paramID);
        list.add(juce::var(record));
    }
    return writeTextAtomically(getDefaultFile(), juce::JSON::toString(juce::var(list)) + "\n");
}

void MidiLearnBinding::loadDefault()
{
    learn.clear();
    const auto file = getDefaultFile();
    juce::MemoryBlock bytes;
    if (file.existsAsFile() && file.getSize() <= kDefaultFileLimit && file.loadFileAsData(bytes) &&
        !bytes.isEmpty() && znt::isWellFormedUtf8(static_cast<const char*>(bytes.getData()), bytes.getSize()))
    {
        const auto parsed = juce::JSON::parse(bytes.toString());
        if (const auto* list = parsed.getArray())
            for (const auto& record : *list)
            {
                const auto& id = record[kIdProperty];
                const auto& cc = record[kCcProperty];
                if (!id.isString() || !(cc.isInt() || cc.isInt64() || cc.isDouble()))
                    continue;
                if (const auto controller = controllerFrom(cc))
                    learn.assign(*controller, indexOf(id.toString()));
            }
    }
    keepTimerState();
}
} // namespace znt
