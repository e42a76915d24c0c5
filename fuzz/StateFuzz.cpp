// Arbitrary bytes as the host's saved state, as a damaged or foreign project would hand
// them over. After every input:
//  - a block the state reader rejects (too short, wrong magic, non-positive length, text
//    that parseStoredXml refuses, another root) leaves the saved state byte for byte as
//    it was;
//  - an accepted one leaves every parameter finite and in range, the UI scale within
//    50..200 and slot A active with a stored sound;
//  - restoring what was then saved gives back the same parameters, settings, preset
//    name and stored sound.
#include "FuzzSupport.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    znt::fuzz::useTemporaryHome();
    znt::fuzz::processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t>(INT_MAX))
        return 0;
    auto& p = znt::fuzz::processor();
    const int length = static_cast<int>(size);

    juce::MemoryBlock before;
    p.getStateInformation(before);

    // Accepted: a block in the framework's format whose text parseStoredXml takes, with
    // the root RUDOROVIZAZ in any letter case.
    const bool acceptable = [&]
    {
        if (length <= 8 || juce::ByteOrder::littleEndianInt(data) != 0x21324356u)
            return false;
        const auto textLength = static_cast<int>(juce::ByteOrder::littleEndianInt(data + 4));
        if (textLength <= 0)
            return false;
        const auto xml =
            znt::parseStoredXml(reinterpret_cast<const char*>(data) + 8, std::min(textLength, length - 8));
        return xml != nullptr && xml->getTagName().equalsIgnoreCase("RUDOROVIZAZ");
    }();

    p.setStateInformation(data, length);

    juce::MemoryBlock after;
    p.getStateInformation(after);
    if (!acceptable)
    {
        znt::fuzz::check(after == before, "a rejected block changed the state");
        return 0;
    }

    znt::fuzz::checkParametersUsable(p);
    const auto& settings = p.session().settings();
    const auto& ab = p.session().abCompare();
    znt::fuzz::check(settings.uiScalePercent() >= 50 && settings.uiScalePercent() <= 200,
                     "uiScale outside 50..200");
    znt::fuzz::check(znt::isReduceMotionChoice(settings.reduceMotion()), "reduceMotion is not a choice");
    znt::fuzz::check(znt::isDisplayRateChoice(settings.displayRate()), "displayRate is not a choice");
    znt::fuzz::check(ab.activeSlot() == 0, "slot A is not active after a restore");
    znt::fuzz::check(ab.snapshot(0).isValid() && ab.snapshot(0).getNumChildren() > 0,
                     "slot A holds no sound");

    // What was saved comes back: the same parameters, settings, name and stored sound.
    // (The saved text itself may differ: a value outside its range stays in the tree as
    // written when the parameter already held the clamped value.)
    const auto values = znt::fuzz::parameterValues(p);
    const int scale = settings.uiScalePercent();
    const bool check = p.session().updateCheck().isOn();
    const int motion = settings.reduceMotion();
    const int rate = settings.displayRate();
    const auto name = p.presets().currentName;
    const auto storedB = ab.snapshot(1);
    p.setStateInformation(after.getData(), static_cast<int>(after.getSize()));
    const auto restored = znt::fuzz::parameterValues(p);
    for (size_t i = 0; i < values.size(); ++i)
        znt::fuzz::check(std::abs(restored[i] - values[i]) <= 1e-6f,
                         "a restored parameter differs from the saved one");
    znt::fuzz::check(settings.uiScalePercent() == scale && p.session().updateCheck().isOn() == check &&
                         settings.reduceMotion() == motion && settings.displayRate() == rate,
                     "restored settings differ from the saved ones");
    znt::fuzz::check(p.presets().currentName == name, "the restored preset name differs from the saved one");
    // Only a slot holding a sound travels; an empty one comes back empty.
    const auto holdsSound = [](const juce::ValueTree& t)
    {
        return t.isValid() && t.getNumChildren() > 0;
    };
    znt::fuzz::check(holdsSound(ab.snapshot(1)) == holdsSound(storedB),
                     "slot B came back full or empty wrongly");
    znt::fuzz::check(!holdsSound(storedB) || ab.snapshot(1).isEquivalentTo(storedB),
                     "the restored slot B differs from the saved one");
    return 0;
}
