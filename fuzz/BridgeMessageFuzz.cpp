// Arbitrary text as one WebSocket frame from the page, straight into the bridge (no
// network): the envelope, native calls and the relays of a slider, a combo box and a
// toggle attached to the processor's parameters, their gestures going to its undo
// history. After every input:
//  - every frame the bridge sent back is valid UTF-8 without raw control characters and
//    reads as a JSON object with a string "eventId";
//  - every parameter stays finite and in range, the toggle's is 0 or 1 and the combo's
//    a whole index;
//  - each native call was answered at most once.
#include "FuzzSupport.h"
#include "Guards/TextGuards.h"

#include "WebView/Bridge.h"
#include "WebView/BridgeServer.h"
#include "WebView/WebParameterAttachments.h"
#include "WebView/WebRelays.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
struct BridgeHarness
{
    explicit BridgeHarness(znt::RudoroVizazProcessor& p)
        : processor(p)
    {
        bridge = std::make_unique<znt::web::Bridge>(
            znt::web::Options()
                .withNativeFunction("echo", [](const juce::Array<juce::var>& params, auto complete)
                                    { complete(juce::var(params)); })
                .withNativeFunction("count", [](const juce::Array<juce::var>& params, auto complete)
                                    { complete(params.size()); })
                .withNativeFunction("twice",
                                    [](const juce::Array<juce::var>&, auto complete)
                                    {
                                        complete(1);
                                        complete(2);
                                    })
                .withNativeFunction("never", [](const juce::Array<juce::var>&, auto) {})
                .withEventListener("shown",
                                   [](const juce::var& payload) { juce::ignoreUnused(payload.toString()); })
                .withOptionsFrom(slider)
                .withOptionsFrom(combo)
                .withOptionsFrom(toggle));
        bridge->setOutput([this](std::string frame) { frames.push_back(std::move(frame)); });
        auto* history = &processor.session().editHistory();
        sliderAttachment =
            std::make_unique<znt::web::WebSliderParameterAttachment>(parameter("mix"), slider, history);
        comboAttachment =
            std::make_unique<znt::web::WebComboBoxParameterAttachment>(parameter("routing"), combo, history);
        toggleAttachment = std::make_unique<znt::web::WebToggleButtonParameterAttachment>(
            parameter("lfo1_sync"), toggle, history);
    }

    juce::RangedAudioParameter& parameter(const char* id)
    {
        auto* found = processor.apvts.getParameter(id);
        znt::fuzz::check(found != nullptr, "a relay's parameter is missing");
        return *found;
    }

    znt::RudoroVizazProcessor& processor;
    znt::web::WebSliderRelay slider{"mix"};
    znt::web::WebComboBoxRelay combo{"routing"};
    znt::web::WebToggleButtonRelay toggle{"lfo1_sync"};
    std::unique_ptr<znt::web::Bridge> bridge;
    std::unique_ptr<znt::web::WebSliderParameterAttachment> sliderAttachment;
    std::unique_ptr<znt::web::WebComboBoxParameterAttachment> comboAttachment;
    std::unique_ptr<znt::web::WebToggleButtonParameterAttachment> toggleAttachment;
    std::vector<std::string> frames;
};

// Built once and never destroyed, like the processor it is attached to.
BridgeHarness& harness()
{
    static auto* h = new BridgeHarness(znt::fuzz::processor());
    return *h;
}

void checkFrame(const std::string& frame, std::multiset<juce::String>& completed)
{
    znt::fuzz::check(znt::isWellFormedUtf8(frame.data(), frame.size()),
                     "a frame for the page is not valid UTF-8");
    for (const unsigned char c : frame)
        znt::fuzz::check(c >= 0x20, "a frame for the page holds a raw control character");
    const auto parsed =
        juce::JSON::parse(juce::String::fromUTF8(frame.data(), static_cast<int>(frame.size())));
    znt::fuzz::check(parsed.isObject() && parsed["eventId"].isString(),
                     "a frame for the page is not an envelope");
    if (parsed["eventId"].toString() == "__juce__complete")
    {
        const auto id = juce::JSON::toString(parsed["payload"]["promiseId"], true);
        znt::fuzz::check(completed.count(id) == 0, "a native call was answered twice");
        completed.insert(id);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    znt::fuzz::useTemporaryHome();
    harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > znt::web::BridgeServer::kMaxFrameBytes)
        return 0;
    auto& h = harness();
    h.frames.clear();

    // The server hands over text as the socket delivered it; invalid UTF-8 is the
    // string conversion's problem, not a reason to skip the input.
    // Everything here answers synchronously on this (the message) thread.
    h.bridge->handleFrame(
        juce::String::fromUTF8(reinterpret_cast<const char*>(data), static_cast<int>(size)));

    std::multiset<juce::String> completed;
    for (const auto& frame : h.frames)
        checkFrame(frame, completed);

    znt::fuzz::checkParametersUsable(h.processor);
    const float toggleValue = h.parameter("lfo1_sync").getValue();
    znt::fuzz::check(toggleValue == 0.0f || toggleValue == 1.0f,
                     "the toggle's parameter is neither off nor on");
    const auto& routing = h.parameter("routing");
    const float index = routing.convertFrom0to1(routing.getValue());
    znt::fuzz::check(index == std::round(index), "the combo box's parameter is between two choices");
    return 0;
}
