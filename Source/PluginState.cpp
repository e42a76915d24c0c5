// What the processor hands the host as its saved state and takes back (the parameters,
// the session's settings and sound quality, A/B slots and MIDI mapping), and the factory
// bank as the host's program list.
#include "Guards/TextGuards.h"
#include "PluginProcessor.h"
#include "Presets/HostStateProperties.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace znt
{
namespace
{
const juce::Identifier kUiScale = identifierOf(hoststate::uiScale);
const juce::Identifier kUpdateCheck = identifierOf(hoststate::updateCheck);
const juce::Identifier kReduceMotion = identifierOf(hoststate::reduceMotion);
const juce::Identifier kDisplayRate = identifierOf(hoststate::displayRate);
const juce::Identifier kQuality = identifierOf(hoststate::quality);
const juce::Identifier kPresetName = identifierOf(hoststate::presetName);
const juce::Identifier kAbSlot = identifierOf(hoststate::abSlot);
const juce::Identifier kValue{"value"};
const juce::Identifier kSlotChildTypes[2] = {"abSlot0", "abSlot1"};
const juce::String kSlotChildPrefix{"abSlot"};

// The integer part of a stored number. Read through double, so that neither a huge
// nor a malformed text can overflow an int; text that is not a number reads as 0.
int integerValueOf(const juce::var& v)
{
    const auto d = znt::numberFromVar(v);
    if (std::isnan(d))
        return 0;
    constexpr auto lo = static_cast<double>(std::numeric_limits<int>::min());
    constexpr auto hi = static_cast<double>(std::numeric_limits<int>::max());
    return static_cast<int>(std::clamp(d, lo, hi));
}

// "1", any other non-zero integer, or "true" in any case.
bool truthValueOf(const juce::var& v)
{
    return integerValueOf(v) != 0 || v.toString().trim().equalsIgnoreCase("true");
}

// The framework's XML block: the magic number, the text length and the text, read as
// copyXmlToBinary writes it and getXmlFromBinary reads it: nothing for 8 bytes or fewer,
// another magic number or a length that is not positive; else min(length, size - 8)
// bytes of text, parsed with the checks of parseStoredXml.
constexpr juce::uint32 kXmlBlockMagic = 0x21324356; // "VC2!"
constexpr int kXmlBlockHeaderBytes = 8;

std::unique_ptr<juce::XmlElement> readXmlBlock(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= kXmlBlockHeaderBytes)
        return {};
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != kXmlBlockMagic)
        return {};
    const auto length = static_cast<int>(juce::ByteOrder::littleEndianInt(bytes + 4));
    if (length <= 0)
        return {};
    return znt::parseStoredXml(bytes + kXmlBlockHeaderBytes,
                               std::min(length, sizeInBytes - kXmlBlockHeaderBytes));
}

// The parameter tree would hand a NaN straight to the parameter, and so to the audio
// thread; an infinity is no setting either. Without its "value" such a parameter takes
// its default instead. A value the tree will read as text gets its exponent in a form the
// framework's number reader can take (the same number).
void keepUsableValues(juce::ValueTree& tree)
{
    for (auto child : tree)
    {
        if (!child.hasProperty(kValue))
            continue;
        auto value = child.getProperty(kValue);
        if (value.isString())
            value = znt::withReadableExponents(value.toString());
        if (std::isfinite(static_cast<double>(value)))
            child.setProperty(kValue, value, nullptr); // a no-op unless an exponent was shortened
        else
            child.removeProperty(kValue, nullptr);
    }
}
} // namespace

//==============================================================================
void RudoroVizazProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const auto& settings = editorSession.settings();
    const auto& ab = editorSession.abCompare();
    auto state = apvts.copyState();
    state.setProperty(kUiScale, settings.uiScalePercent(), nullptr);
    state.setProperty(kUpdateCheck, editorSession.updateCheck().isOn(), nullptr);
    state.setProperty(kPresetName, presetManager.currentName, nullptr);
    state.setProperty(kAbSlot, ab.activeSlot(), nullptr);
    state.setProperty(kReduceMotion, settings.reduceMotion(), nullptr);
    state.setProperty(kDisplayRate, settings.displayRate(), nullptr);
    state.setProperty(kQuality, editorSession.quality().choice(), nullptr);

    // Only the inactive slot travels; the active one is the live sound.
    for (int slot = 0; slot < 2; ++slot)
    {
        const auto snapshot = ab.snapshot(slot);
        if (ab.activeSlot() != slot && AbCompare::holdsSound(snapshot))
        {
            juce::ValueTree holder(kSlotChildTypes[slot]);
            holder.appendChild(snapshot.createCopy(), nullptr);
            state.appendChild(holder, nullptr);
        }
    }

    // Always written, empty or not: a project saved without mappings opens without them.
    state.appendChild(editorSession.midiLearn().toValueTree(), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void RudoroVizazProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto xml = readXmlBlock(data, sizeInBytes);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(apvts.state.getType().toString()))
        return;
    const auto tree = juce::ValueTree::fromXml(*xml);
    if (!tree.isValid())
        return;

    // The parameters come from a copy without the stored slot (its children hold
    // "PARAM"-like entries that must not reach the live parameters) and without the MIDI
    // mapping, which would otherwise ride along in every later state and preset.
    auto live = tree.createCopy();
    for (int i = live.getNumChildren(); --i >= 0;)
    {
        const auto type = live.getChild(i).getType();
        if (type.toString().startsWith(kSlotChildPrefix) || type == MidiLearnBinding::kStateType)
            live.removeChild(i, nullptr);
    }
    keepUsableValues(live);
    apvts.replaceState(live);

    auto& settings = editorSession.settings();
    if (tree.hasProperty(kUiScale))
        settings.setUiScalePercent(integerValueOf(tree.getProperty(kUiScale)));
    if (tree.hasProperty(kUpdateCheck))
        editorSession.updateCheck().setOn(truthValueOf(tree.getProperty(kUpdateCheck)));
    if (tree.hasProperty(kPresetName))
        presetManager.currentName = tree.getProperty(kPresetName).toString();
    // A state from before the setting, or with a choice this version does not know,
    // follows the desktop.
    if (!settings.setReduceMotion(integerValueOf(tree.getProperty(kReduceMotion, ReduceMotion::Default))))
        settings.setReduceMotion(ReduceMotion::Default);
    // Likewise a display rate: such a state shows the display at its smoothest.
    if (!settings.setDisplayRate(integerValueOf(tree.getProperty(kDisplayRate, DisplayRate::Default))))
        settings.setDisplayRate(DisplayRate::Default);
    // And the sound quality: such a state plays at Standard. The host hears the latency
    // that comes with what was restored.
    if (!setQuality(integerValueOf(tree.getProperty(kQuality, Quality::Default))))
        setQuality(Quality::Default);
    const bool slotBWasActive = tree.hasProperty(kAbSlot) && integerValueOf(tree.getProperty(kAbSlot)) > 0;

    std::array<juce::ValueTree, 2> stored;
    for (int slot = 0; slot < 2; ++slot)
    {
        const auto holder = tree.getChildWithName(kSlotChildTypes[slot]);
        if (holder.isValid() && holder.getNumChildren() > 0)
            stored[static_cast<size_t>(slot)] = holder.getChild(0).createCopy();
    }
    // Whatever was live at saving time comes back in A: when that was B, the letters swap.
    editorSession.abCompare().restore(std::move(stored), slotBWasActive);
    presetManager.rememberPresetValues();

    // A state from before MIDI learn has no mapping: the instance keeps its own.
    if (const auto mapping = tree.getChildWithName(MidiLearnBinding::kStateType); mapping.isValid())
        editorSession.midiLearn().replaceFrom(mapping);
}

//==============================================================================
int RudoroVizazProcessor::getNumPrograms()
{
    return static_cast<int>(znt::factoryPresets().size());
}

int RudoroVizazProcessor::getCurrentProgram()
{
    return std::max(0, znt::factoryIndexOf(presetManager.currentName));
}

void RudoroVizazProcessor::setCurrentProgram(int index)
{
    const auto& bank = znt::factoryPresets();
    if (index >= 0 && index < static_cast<int>(bank.size()))
        presetManager.load(bank[static_cast<size_t>(index)].name);
}

const juce::String RudoroVizazProcessor::getProgramName(int index)
{
    const auto& bank = znt::factoryPresets();
    if (index >= 0 && index < static_cast<int>(bank.size()))
        return bank[static_cast<size_t>(index)].name;
    return {};
}

void RudoroVizazProcessor::changeProgramName(int /*index*/, const juce::String& /*newName*/) {}
} // namespace znt
