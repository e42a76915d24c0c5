// The LV2 plug-ins as a host meets them: which parameter values they announce (patch:Set on
// the notification port) at start, in answer to patch:Get and after a state restore.
//
// A small lilv host loads the bundle named on the command line, reads the declared parameters
// (patch:writable) and their defaults from the bundle, and runs the plug-in. Each check reads
// what one run() call wrote; nothing waits.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr uint32_t kBlockFrames = 256;
constexpr double kSampleRateHz = 48000.0;
// Room for every parameter's patch:Set in one cycle, well above what the bundle asks for.
constexpr size_t kAtomBufferBytes = 65536;
// Values are compared in parameter units; dsp.ttl holds the defaults as decimal text.
constexpr float kRelativeTolerance = 1.0e-4f;
// At most this many names per kind of difference in a failure message.
constexpr size_t kListedDifferences = 8;

std::string gBundleDir;

// The host's URID map and unmap. A deque keeps each URI's text where it is, so the pointers
// unmap hands out stay valid; the lock lets the plug-in map from any of its threads.
class UridMap
{
public:
    LV2_URID map(const std::string& uri)
    {
        const std::lock_guard lock(mutex);
        const auto [it, added] = ids.try_emplace(uri, static_cast<LV2_URID>(uris.size() + 1));
        if (added)
            uris.push_back(uri);
        return it->second;
    }

    const char* unmap(LV2_URID urid) const
    {
        const std::lock_guard lock(mutex);
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeatureData{this, mapCallback};
    LV2_URID_Unmap unmapFeatureData{this, unmapCallback};

private:
    static LV2_URID mapCallback(LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridMap*>(handle)->map(uri);
    }

    static const char* unmapCallback(LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        return static_cast<const UridMap*>(handle)->unmap(urid);
    }

    mutable std::mutex mutex;
    std::unordered_map<std::string, LV2_URID> ids;
    std::deque<std::string> uris;
};

// The features the wrapper requires: URID map and unmap, the block and sequence sizes as
// options, and the promise of bounded block lengths.
class HostFeatures
{
public:
    HostFeatures()
    {
        const auto intType = urids.map(LV2_ATOM__Int);
        options = {{
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType,
             &maxBlockFrames},
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType,
             &minBlockFrames},
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__sequenceSize), sizeof(int32_t), intType,
             &sequenceBytes},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
        }};
        featureData = {{
            {LV2_URID__map, &urids.mapFeatureData},
            {LV2_URID__unmap, &urids.unmapFeatureData},
            {LV2_OPTIONS__options, options.data()},
            {LV2_BUF_SIZE__boundedBlockLength, nullptr},
        }};
        for (size_t i = 0; i < featureData.size(); ++i)
            features[i] = &featureData[i];
        features.back() = nullptr;
    }

    HostFeatures(const HostFeatures&) = delete;
    HostFeatures& operator=(const HostFeatures&) = delete;

    const LV2_Feature* const* list() const { return features.data(); }

    UridMap urids;

private:
    int32_t maxBlockFrames = kBlockFrames;
    int32_t minBlockFrames = 1;
    int32_t sequenceBytes = static_cast<int32_t>(kAtomBufferBytes);
    std::array<LV2_Options_Option, 4> options{};
    std::array<LV2_Feature, 4> featureData{};
    std::array<const LV2_Feature*, 5> features{};
};

// The bundle as a host reads it: its one plug-in, and every property it declares writable
// with that property's lv2:default.
class Bundle
{
public:
    explicit Bundle(const std::string& dir)
        : world(lilv_world_new())
    {
        const std::string dirWithSlash = dir.ends_with('/') ? dir : dir + "/";
        LilvNode* bundleNode = lilv_new_file_uri(world, nullptr, dirWithSlash.c_str());
        lilv_world_load_bundle(world, bundleNode);
        lilv_node_free(bundleNode);

        const LilvPlugins* plugins = lilv_world_get_all_plugins(world);
        if (lilv_plugins_size(plugins) != 1)
        {
            error =
                "expected one plug-in in " + dir + ", found " + std::to_string(lilv_plugins_size(plugins));
            return;
        }
        plugin = lilv_plugins_get(plugins, lilv_plugins_begin(plugins));
        pluginUri = lilv_node_as_uri(lilv_plugin_get_uri(plugin));

        LilvNode* writable = lilv_new_uri(world, LV2_PATCH__writable);
        LilvNode* defaultPredicate = lilv_new_uri(world, LV2_CORE__default);
        LilvNodes* declared = lilv_plugin_get_value(plugin, writable);
        LILV_FOREACH(nodes, it, declared)
        {
            const LilvNode* property = lilv_nodes_get(declared, it);
            LilvNode* defaultValue = lilv_world_get(world, property, defaultPredicate, nullptr);
            if (defaultValue == nullptr ||
                (!lilv_node_is_float(defaultValue) && !lilv_node_is_int(defaultValue)))
                error += std::string(" no numeric lv2:default for ") + lilv_node_as_uri(property);
            else
                defaults[lilv_node_as_uri(property)] = lilv_node_as_float(defaultValue);
            lilv_node_free(defaultValue);
        }
        lilv_nodes_free(declared);
        lilv_node_free(defaultPredicate);
        lilv_node_free(writable);
        if (defaults.empty())
            error += " no patch:writable properties in " + dir;
    }

    ~Bundle() { lilv_world_free(world); }

    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    // The URI the wrapper gives a parameter: the plug-in's URI, a colon and the parameter ID.
    std::string propertyUri(const std::string& id) const { return pluginUri + ":" + id; }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    std::string pluginUri;
    std::map<std::string, float> defaults;
    std::string error;
};

enum class Verb
{
    Get,
    Set
};

// One message on the plug-in's control input. An empty subject or property is left out.
struct HostMessage
{
    Verb verb;
    std::string subject;
    std::string property;
    float value = 0.0f;
};

// Property URI -> the value announced for it in one cycle.
using Announcements = std::map<std::string, float>;

struct LilvStateDeleter
{
    void operator()(LilvState* state) const { lilv_state_free(state); }
};
using StatePtr = std::unique_ptr<LilvState, LilvStateDeleter>;

// One running instance with every port connected: audio to silent buffers, the control
// ports at their defaults, the atom ports to this host's sequences.
class PluginInstance
{
public:
    PluginInstance(const Bundle& bundleIn, HostFeatures& hostIn)
        : bundle(bundleIn)
        , host(hostIn)
        , instance(lilv_plugin_instantiate(bundle.plugin, kSampleRateHz, host.list()))
    {
        if (instance == nullptr)
            return;
        connectPorts();
        lilv_instance_activate(instance);
    }

    ~PluginInstance()
    {
        if (instance == nullptr)
            return;
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }

    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    bool valid() const { return instance != nullptr; }

    // One cycle with these messages on the control input; what the plug-in announced in it.
    Announcements run(const std::vector<HostMessage>& messages)
    {
        writeInput(messages);
        auto* output = reinterpret_cast<LV2_Atom_Sequence*>(outputBuffer.data());
        output->atom.type = host.urids.map(LV2_ATOM__Chunk);
        output->atom.size = static_cast<uint32_t>(outputBuffer.size() - sizeof(LV2_Atom));
        lilv_instance_run(instance, kBlockFrames);
        return readAnnouncements(*output);
    }

    StatePtr saveState()
    {
        return StatePtr(lilv_state_new_from_instance(bundle.plugin, instance, &host.urids.mapFeatureData,
                                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                     LV2_STATE_IS_POD, host.list()));
    }

    void restoreState(const LilvState& state)
    {
        lilv_state_restore(&state, instance, nullptr, nullptr, 0, host.list());
    }

private:
    void connectPorts()
    {
        LilvNode* audioClass = lilv_new_uri(bundle.world, LV2_CORE__AudioPort);
        LilvNode* controlClass = lilv_new_uri(bundle.world, LV2_CORE__ControlPort);
        LilvNode* atomClass = lilv_new_uri(bundle.world, LV2_ATOM__AtomPort);
        LilvNode* inputClass = lilv_new_uri(bundle.world, LV2_CORE__InputPort);

        const uint32_t portCount = lilv_plugin_get_num_ports(bundle.plugin);
        audio.assign(portCount, std::vector<float>(kBlockFrames, 0.0f));
        controls.assign(portCount, 0.0f);
        std::vector<float> defaults(portCount, 0.0f);
        lilv_plugin_get_port_ranges_float(bundle.plugin, nullptr, nullptr, defaults.data());

        for (uint32_t index = 0; index < portCount; ++index)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(bundle.plugin, index);
            if (lilv_port_is_a(bundle.plugin, port, audioClass))
                lilv_instance_connect_port(instance, index, audio[index].data());
            else if (lilv_port_is_a(bundle.plugin, port, controlClass))
            {
                controls[index] = std::isnan(defaults[index]) ? 0.0f : defaults[index];
                lilv_instance_connect_port(instance, index, &controls[index]);
            }
            else if (lilv_port_is_a(bundle.plugin, port, atomClass))
                lilv_instance_connect_port(instance, index,
                                           lilv_port_is_a(bundle.plugin, port, inputClass)
                                               ? inputBuffer.data()
                                               : outputBuffer.data());
        }

        lilv_node_free(inputClass);
        lilv_node_free(atomClass);
        lilv_node_free(controlClass);
        lilv_node_free(audioClass);
    }

    void writeInput(const std::vector<HostMessage>& messages)
    {
        UridMap& urids = host.urids;
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &urids.mapFeatureData);
        lv2_atom_forge_set_buffer(&forge, inputBuffer.data(), inputBuffer.size());

        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        for (const auto& message : messages)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_object(&forge, &object, 0,
                                  urids.map(message.verb == Verb::Get ? LV2_PATCH__Get : LV2_PATCH__Set));
            if (!message.subject.empty())
            {
                lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__subject));
                lv2_atom_forge_urid(&forge, urids.map(message.subject));
            }
            if (!message.property.empty())
            {
                lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__property));
                lv2_atom_forge_urid(&forge, urids.map(message.property));
            }
            if (message.verb == Verb::Set)
            {
                lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__value));
                lv2_atom_forge_float(&forge, message.value);
            }
            lv2_atom_forge_pop(&forge, &object);
        }
        lv2_atom_forge_pop(&forge, &sequence);
    }

    // Every patch:Set the plug-in wrote. A value that is not a float is recorded as NaN, so
    // it differs from any expected value.
    Announcements readAnnouncements(const LV2_Atom_Sequence& output)
    {
        UridMap& urids = host.urids;
        const auto objectType = urids.map(LV2_ATOM__Object);
        const auto blankType = urids.map(LV2_ATOM__Blank);
        const auto setType = urids.map(LV2_PATCH__Set);
        const auto uridType = urids.map(LV2_ATOM__URID);
        const auto floatType = urids.map(LV2_ATOM__Float);
        const auto propertyKey = urids.map(LV2_PATCH__property);
        const auto valueKey = urids.map(LV2_PATCH__value);

        Announcements announced;
        LV2_ATOM_SEQUENCE_FOREACH(&output, event)
        {
            if (event->body.type != objectType && event->body.type != blankType)
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            if (object->body.otype != setType)
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get(object, propertyKey, &property, valueKey, &value, 0);
            if (property == nullptr || property->type != uridType)
                continue;
            const char* uri = urids.unmap(reinterpret_cast<const LV2_Atom_URID*>(property)->body);
            announced[uri != nullptr ? uri : "(unmapped)"] =
                value != nullptr && value->type == floatType
                    ? reinterpret_cast<const LV2_Atom_Float*>(value)->body
                    : std::nanf("");
        }
        return announced;
    }

    const Bundle& bundle;
    HostFeatures& host;
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    alignas(LV2_Atom_Sequence) std::array<uint8_t, kAtomBufferBytes> inputBuffer{};
    alignas(LV2_Atom_Sequence) std::array<uint8_t, kAtomBufferBytes> outputBuffer{};
};

// Values a host sets, away from the defaults of both variants and on each parameter's grid:
// a skewed frequency, a choice, a level in dB, a switch and a bipolar amount.
struct HostValue
{
    const char* id;
    float value;
};
constexpr std::array kHostValues{
    HostValue{"f1_cutoff", 440.0f}, HostValue{"routing", 2.0f},   HostValue{"inGain", -6.0f},
    HostValue{"lfo1_sync", 1.0f},   HostValue{"mod1_amt", -0.5f},
};
static_assert(!kHostValues.empty());
// The property a patch:Get for one property asks for: one the host sets.
constexpr const char* kAskedId = kHostValues[0].id;

// What happened to the instance before the checked cycle.
enum class Before
{
    Nothing,       // just instantiated
    OneCycle,      // ran once, so what it announces at start is spent
    HostSetValues, // ran once, then a cycle with the host's patch:Set for kHostValues
    StateRestored, // ran once, then got the state of another instance that has kHostValues
};

// What the host sends in the checked cycle.
enum class Request
{
    Nothing,
    Get,                // patch:Get, no subject, no property
    GetForPlugin,       // patch:Get with the plug-in as subject
    GetForOtherSubject, // patch:Get about something else
    GetOne,             // patch:Get for the property kAskedId
    SetValues,          // patch:Set for kHostValues
};

// Which properties the plug-in announces in the checked cycle, each at its expected value:
// its default, or its host value once the host set it or a state holding it was restored.
enum class Announced
{
    Every,
    TheAskedOne,
    None,
};

struct Stage
{
    const char* name;
    Before before;
    Request request;
    Announced announced;
};

constexpr std::array kStages{
    Stage{"start", Before::Nothing, Request::Nothing, Announced::Every},
    Stage{"second_cycle", Before::OneCycle, Request::Nothing, Announced::None},
    Stage{"get", Before::OneCycle, Request::Get, Announced::Every},
    Stage{"get_with_plugin_subject", Before::OneCycle, Request::GetForPlugin, Announced::Every},
    Stage{"get_for_other_subject", Before::OneCycle, Request::GetForOtherSubject, Announced::None},
    Stage{"get_one", Before::OneCycle, Request::GetOne, Announced::TheAskedOne},
    Stage{"host_set_not_echoed", Before::OneCycle, Request::SetValues, Announced::None},
    Stage{"host_set_then_get", Before::HostSetValues, Request::Get, Announced::Every},
    Stage{"host_set_then_get_one", Before::HostSetValues, Request::GetOne, Announced::TheAskedOne},
    Stage{"state_restored", Before::StateRestored, Request::Nothing, Announced::Every},
};

// gtest names a failing case by its stage.
void PrintTo(const Stage& stage, std::ostream* out)
{
    *out << stage.name;
}

// A property's parameter ID: what follows the last colon of its URI.
std::string idOf(const std::string& uri)
{
    return uri.substr(uri.rfind(':') + 1);
}

std::string listed(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size() && i < kListedDifferences; ++i)
        text += " " + names[i];
    if (names.size() > kListedDifferences)
        text += " (and " + std::to_string(names.size() - kListedDifferences) + " more)";
    return text;
}

// Empty when `announced` holds exactly the properties of `expected` at their values.
std::string differences(const Announcements& announced, const Announcements& expected)
{
    std::vector<std::string> missing;
    std::vector<std::string> unexpected;
    std::vector<std::string> wrong;
    for (const auto& [uri, value] : expected)
    {
        const auto it = announced.find(uri);
        if (it == announced.end())
            missing.push_back(idOf(uri));
        else if (!(std::fabs(it->second - value) <= kRelativeTolerance * std::max(1.0f, std::fabs(value))))
            wrong.push_back(idOf(uri) + "=" + std::to_string(it->second) + " (expected " +
                            std::to_string(value) + ")");
    }
    for (const auto& [uri, value] : announced)
        if (!expected.contains(uri))
            unexpected.push_back(idOf(uri) + "=" + std::to_string(value));

    std::ostringstream text;
    if (!missing.empty())
        text << missing.size() << " of " << expected.size() << " expected not announced:" << listed(missing)
             << "\n";
    if (!unexpected.empty())
        text << unexpected.size() << " announced unexpectedly:" << listed(unexpected) << "\n";
    if (!wrong.empty())
        text << wrong.size() << " announced with the wrong value:" << listed(wrong) << "\n";
    return text.str();
}

class Lv2Announcements : public ::testing::TestWithParam<Stage>
{
protected:
    static void SetUpTestSuite()
    {
        host = std::make_unique<HostFeatures>();
        bundle = std::make_unique<Bundle>(gBundleDir);
    }

    static void TearDownTestSuite()
    {
        bundle.reset();
        host.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(bundle->error.empty()) << bundle->error;
        for (const auto& [id, value] : kHostValues)
        {
            const auto it = bundle->defaults.find(bundle->propertyUri(id));
            ASSERT_NE(it, bundle->defaults.end()) << id << " is not a declared parameter";
            ASSERT_GT(std::fabs(value - it->second), kRelativeTolerance * std::max(1.0f, std::fabs(value)))
                << id << ": the host value is its default, so it would show nothing";
        }
    }

    static std::unique_ptr<PluginInstance> makeInstance()
    {
        return std::make_unique<PluginInstance>(*bundle, *host);
    }

    static std::vector<HostMessage> hostSets()
    {
        std::vector<HostMessage> messages;
        for (const auto& [id, value] : kHostValues)
            messages.push_back({Verb::Set, "", bundle->propertyUri(id), value});
        return messages;
    }

    static std::vector<HostMessage> messagesFor(Request request)
    {
        switch (request)
        {
        case Request::Nothing:
            return {};
        case Request::Get:
            return {{Verb::Get, "", ""}};
        case Request::GetForPlugin:
            return {{Verb::Get, bundle->pluginUri, ""}};
        case Request::GetForOtherSubject:
            return {{Verb::Get, bundle->pluginUri + "/elsewhere", ""}};
        case Request::GetOne:
            return {{Verb::Get, "", bundle->propertyUri(kAskedId)}};
        case Request::SetValues:
            return hostSets();
        }
        return {};
    }

    static Announcements withHostValues(Announcements values)
    {
        for (const auto& [id, value] : kHostValues)
            values[bundle->propertyUri(id)] = value;
        return values;
    }

    static inline std::unique_ptr<HostFeatures> host;
    static inline std::unique_ptr<Bundle> bundle;
};

TEST_P(Lv2Announcements, AnnouncesTheExpectedValues)
{
    const Stage& stage = GetParam();
    auto instance = makeInstance();
    ASSERT_TRUE(instance->valid()) << "could not instantiate " << bundle->pluginUri;

    Announcements values = bundle->defaults;
    switch (stage.before)
    {
    case Before::Nothing:
        break;
    case Before::OneCycle:
        instance->run({});
        break;
    case Before::HostSetValues:
        instance->run({});
        instance->run(hostSets());
        values = withHostValues(values);
        break;
    case Before::StateRestored:
    {
        auto source = makeInstance();
        ASSERT_TRUE(source->valid());
        source->run({});
        source->run(hostSets());
        const StatePtr state = source->saveState();
        ASSERT_NE(state, nullptr);
        // A host runs a new instance before it restores a session's state into it (Ardour
        // runs it once to measure its latency), so what it announced at start is spent.
        instance->run({});
        instance->restoreState(*state);
        values = withHostValues(values);
        break;
    }
    }

    const Announcements announced = instance->run(messagesFor(stage.request));

    Announcements expected;
    if (stage.announced == Announced::Every)
        expected = values;
    else if (stage.announced == Announced::TheAskedOne)
        expected[bundle->propertyUri(kAskedId)] = values.at(bundle->propertyUri(kAskedId));
    EXPECT_EQ(differences(announced, expected), "") << bundle->pluginUri;
}

INSTANTIATE_TEST_SUITE_P(Stages, Lv2Announcements, ::testing::ValuesIn(kStages),
                         [](const ::testing::TestParamInfo<Stage>& info)
                         { return std::string(info.param.name); });

std::string makeTemporaryHome()
{
    char pattern[] = "/tmp/rudoroviz-lv2-home-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    return dir != nullptr ? std::string(dir) : std::string();
}
} // namespace

// lv2_host_tests [gtest options] <bundle folder>. The plug-in runs in this process with HOME
// and the XDG folders in a fresh temporary folder, removed at the end.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s [gtest options] <LV2 bundle folder>\n", argv[0]);
        return 2;
    }
    gBundleDir = argv[1];

    const std::string home = makeTemporaryHome();
    if (home.empty())
    {
        std::perror("mkdtemp");
        return 2;
    }
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);

    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
