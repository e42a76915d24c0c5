// Drives a VST3 effect module the way a host sends it a MIDI CC: asks the edit controller
// which parameter stands for the CC, plays a sine through the processor while moving that
// parameter to 0 (CC value 0) and then to 1 (CC value 127), and prints the output level of
// each.
//
// Usage: rudoroviz-vst3-cc <module.so> <cc>
// Prints "param=ID" (the parameter for the CC on event bus 0, channel 0), "rms_cc0=…" and
// "rms_cc127=…" (output RMS of both channels once the value has settled); exit 1 when any
// host call fails.
#include "Vst3Module.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace
{
using namespace Steinberg;

constexpr double kSampleRateHz = 48000.0;
constexpr int32 kBlockFrames = 512;
constexpr int kChannels = 2;
// Quiet enough that +24 dB of gain stays far from any clipping.
constexpr float kSineAmplitude = 0.01f;
constexpr double kSineHz = 440.0;
// Blocks played after each change: the first ones let any smoothing settle, the last
// ones are measured.
constexpr int kBlocksPerValue = 24;
constexpr int kMeasuredBlocks = 8;
constexpr int32 kEventBus = 0;
constexpr int16 kMidiChannel = 0;
constexpr long kMaxController = 127;

// A host object living on the stack for the whole run, so counting references is moot;
// it answers for FUnknown and its one interface.
template <typename Interface>
class StackObject : public Interface
{
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Interface::iid))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// One point at the start of the block: the value a host sends when a control moves.
class SinglePointQueue final : public StackObject<Vst::IParamValueQueue>
{
public:
    SinglePointQueue(Vst::ParamID id, Vst::ParamValue value)
        : parameterId(id)
        , pointValue(value)
    {
    }

    Vst::ParamID PLUGIN_API getParameterId() override { return parameterId; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        if (index != 0)
            return kInvalidArgument;
        sampleOffset = 0;
        value = pointValue;
        return kResultTrue;
    }
    tresult PLUGIN_API addPoint(int32, Vst::ParamValue, int32&) override { return kNotImplemented; }

private:
    Vst::ParamID parameterId;
    Vst::ParamValue pointValue;
};

// A block's incoming changes: none, or the one queue given.
class BlockChanges final : public StackObject<Vst::IParameterChanges>
{
public:
    explicit BlockChanges(Vst::IParamValueQueue* onlyQueue)
        : queue(onlyQueue)
    {
    }

    int32 PLUGIN_API getParameterCount() override { return queue != nullptr ? 1 : 0; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        return index == 0 ? queue : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID&, int32&) override
    {
        return nullptr;
    }

private:
    Vst::IParamValueQueue* queue;
};

// Releases a plug-in interface when the run ends, however it ends.
template <typename Interface>
struct Owned
{
    Interface* object = nullptr;
    ~Owned()
    {
        if (object != nullptr)
            object->release();
    }
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Interface* operator->() const { return object; }
    void** out() { return reinterpret_cast<void**>(&object); }
};

template <typename Interface>
bool query(FUnknown* from, Owned<Interface>& to)
{
    return from->queryInterface(Interface::iid, to.out()) == kResultOk && to.object != nullptr;
}

bool failed(const char* what)
{
    std::fprintf(stderr, "%s failed\n", what);
    return false;
}

// The stereo audio buses, a sine on the input (when there is one) and the output's level.
class SineRun
{
public:
    SineRun(Vst::IAudioProcessor& audioProcessor, bool hasInput)
        : processor(audioProcessor)
        , withInput(hasInput)
    {
        for (int ch = 0; ch < kChannels; ++ch)
        {
            inputChannels[static_cast<size_t>(ch)] = input[static_cast<size_t>(ch)].data();
            outputChannels[static_cast<size_t>(ch)] = output[static_cast<size_t>(ch)].data();
        }
        inputBus.numChannels = kChannels;
        inputBus.channelBuffers32 = inputChannels.data();
        outputBus.numChannels = kChannels;
        outputBus.channelBuffers32 = outputChannels.data();
    }

    // Plays kBlocksPerValue blocks, the first carrying the change to `value` on
    // `parameter`; the RMS of the last kMeasuredBlocks, or a negative number on failure.
    double play(Vst::ParamID parameter, Vst::ParamValue value)
    {
        SinglePointQueue queue(parameter, value);
        BlockChanges change(&queue);
        BlockChanges none(nullptr);
        double sumOfSquares = 0.0;
        for (int block = 0; block < kBlocksPerValue; ++block)
        {
            fillInput();
            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = kBlockFrames;
            data.numInputs = withInput ? 1 : 0;
            data.inputs = withInput ? &inputBus : nullptr;
            data.numOutputs = 1;
            data.outputs = &outputBus;
            data.inputParameterChanges = block == 0 ? &change : &none;
            if (processor.process(data) != kResultOk)
                return -1.0;
            if (block < kBlocksPerValue - kMeasuredBlocks)
                continue;
            for (const auto& channel : output)
                for (const float sample : channel)
                    sumOfSquares += static_cast<double>(sample) * sample;
        }
        return std::sqrt(sumOfSquares / (kMeasuredBlocks * kBlockFrames * kChannels));
    }

private:
    void fillInput()
    {
        constexpr double step = 2.0 * std::numbers::pi * kSineHz / kSampleRateHz;
        for (int i = 0; i < kBlockFrames; ++i)
        {
            const auto sample =
                static_cast<float>(kSineAmplitude * std::sin(step * static_cast<double>(frame++)));
            for (auto& channel : input)
                channel[static_cast<size_t>(i)] = sample;
        }
    }

    Vst::IAudioProcessor& processor;
    bool withInput;
    long frame = 0;
    std::array<std::array<float, kBlockFrames>, kChannels> input{};
    std::array<std::array<float, kBlockFrames>, kChannels> output{};
    std::array<float*, kChannels> inputChannels{};
    std::array<float*, kChannels> outputChannels{};
    Vst::AudioBusBuffers inputBus;
    Vst::AudioBusBuffers outputBus;
};

bool findAudioClass(IPluginFactory& factory, TUID classId)
{
    for (int32 i = 0; i < factory.countClasses(); ++i)
    {
        PClassInfo info{};
        if (factory.getClassInfo(i, &info) == kResultOk &&
            std::strcmp(info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy(classId, info.cid, sizeof(TUID));
            return true;
        }
    }
    return false;
}

bool run(IPluginFactory& factory, Vst::CtrlNumber controller)
{
    TUID classId{};
    if (!findAudioClass(factory, classId))
        return failed("finding the audio class");
    Owned<Vst::IComponent> component;
    if (factory.createInstance(classId, Vst::IComponent::iid, component.out()) != kResultOk ||
        component.object == nullptr)
        return failed("creating the component");
    if (component->initialize(nullptr) != kResultOk)
        return failed("initialising the component");

    TUID controllerId{};
    Owned<Vst::IEditController> editController;
    if (component->getControllerClassId(controllerId) != kResultOk ||
        factory.createInstance(controllerId, Vst::IEditController::iid, editController.out()) != kResultOk ||
        editController.object == nullptr)
        return failed("creating the edit controller");
    if (editController->initialize(nullptr) != kResultOk)
        return failed("initialising the edit controller");

    Owned<Vst::IConnectionPoint> componentPoint;
    Owned<Vst::IConnectionPoint> controllerPoint;
    if (!query(component.object, componentPoint) || !query(editController.object, controllerPoint) ||
        componentPoint->connect(controllerPoint.object) != kResultOk ||
        controllerPoint->connect(componentPoint.object) != kResultOk)
        return failed("connecting the component and the edit controller");

    Owned<Vst::IMidiMapping> midiMapping;
    Vst::ParamID parameter = 0;
    if (!query(editController.object, midiMapping) ||
        midiMapping->getMidiControllerAssignment(kEventBus, kMidiChannel, controller, parameter) !=
            kResultTrue)
        return failed("getMidiControllerAssignment");
    std::printf("param=%u\n", parameter);

    Owned<Vst::IAudioProcessor> audioProcessor;
    if (!query(component.object, audioProcessor))
        return failed("getting the audio processor");
    const bool hasInput = component->getBusCount(Vst::kAudio, Vst::kInput) > 0;
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, kBlockFrames, kSampleRateHz};
    if (audioProcessor->setBusArrangements(hasInput ? &stereo : nullptr, hasInput ? 1 : 0, &stereo, 1) !=
            kResultOk ||
        (hasInput && component->activateBus(Vst::kAudio, Vst::kInput, 0, true) != kResultOk) ||
        component->activateBus(Vst::kAudio, Vst::kOutput, 0, true) != kResultOk ||
        audioProcessor->setupProcessing(setup) != kResultOk || component->setActive(true) != kResultOk)
        return failed("setting up processing");
    audioProcessor->setProcessing(true);

    SineRun sine(*audioProcessor.object, hasInput);
    const double rmsLow = sine.play(parameter, 0.0);
    const double rmsHigh = sine.play(parameter, 1.0);

    audioProcessor->setProcessing(false);
    component->setActive(false);
    componentPoint->disconnect(controllerPoint.object);
    controllerPoint->disconnect(componentPoint.object);
    editController->terminate();
    component->terminate();
    if (rmsLow < 0.0 || rmsHigh < 0.0)
        return failed("process");
    std::printf("rms_cc0=%.9g\nrms_cc127=%.9g\n", rmsLow, rmsHigh);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: rudoroviz-vst3-cc <module.so> <cc>\n");
        return 2;
    }
    char* end = nullptr;
    const long controller = std::strtol(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || controller < 0 || controller > kMaxController)
    {
        std::fprintf(stderr, "not a controller number: %s\n", argv[2]);
        return 2;
    }
    const znt::Vst3Module module(argv[1]);
    if (module.factory() == nullptr)
        return 1;
    return run(*module.factory(), static_cast<Vst::CtrlNumber>(controller)) ? 0 : 1;
}
