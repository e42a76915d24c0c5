// What a web view is built from: the native functions the page may call, listeners for
// events the page sends, the provider of the page's files, and the relays that carry
// parameter values. A plain value type: each `with...` returns a changed copy.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace znt::web
{
class Bridge;

// Completes one native call with its result. May be called later and from any thread;
// exactly one call per invocation counts, later ones are ignored.
using NativeFunctionCompletion = std::function<void(juce::var result)>;
// Runs on the message thread with the page's positional arguments.
using NativeFunction = std::function<void(const juce::Array<juce::var>& params, NativeFunctionCompletion)>;
// Runs on the message thread with the event's payload (undefined when the page sent none).
using EventListener = std::function<void(const juce::var& payload)>;

struct Resource
{
    std::vector<std::byte> data;
    juce::String mimeType;
};

// Called on the message thread with the request path: it starts with "/" ("/" for the
// root) and carries no query string. No value means 404.
using ResourceProvider = std::function<std::optional<Resource>(const juce::String& path)>;

// Something that brings its own event listeners and initialisation data into the
// options and wants to know which bridge it talks through (the relays).
class OptionsBuilder
{
public:
    virtual ~OptionsBuilder() = default;
    // Adds this object's listeners and initialisation data.
    virtual void addTo(class Options& options) = 0;
    // The bridge built from the options, or null when it goes away. Message thread.
    virtual void bridgeChanged(Bridge* bridge) = 0;
};

class Options
{
public:
    struct NamedFunction
    {
        juce::String name;
        NativeFunction function;
    };
    struct Listener
    {
        juce::String eventId;
        EventListener listener;
    };

    Options withNativeFunction(const juce::String& name, NativeFunction function) const;
    Options withEventListener(const juce::String& eventId, EventListener listener) const;
    Options withResourceProvider(ResourceProvider provider) const;
    // Appends `value` to the array named `name` of the page's initialisation data
    // (window.__JUCE__.initialisationData[name]).
    Options withInitialisationData(const juce::String& name, const juce::var& value) const;
    // Lets the builder (a relay) add its listeners and data, and tells it the bridge later.
    Options withOptionsFrom(OptionsBuilder& builder) const;

    // In registration order.
    std::vector<NamedFunction> nativeFunctions;
    std::vector<Listener> eventListeners;
    ResourceProvider resourceProvider;
    // Name → array, in the order names were first used.
    std::vector<std::pair<juce::String, juce::Array<juce::var>>> initialisationData;
    std::vector<OptionsBuilder*> builders;
};
} // namespace znt::web
