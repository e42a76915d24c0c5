// The bridge: JSON encoding, queued completions of native calls, page frames decoded and
// dispatched, events sent back, and the initialisation data and script.
#include "Bridge.h"

#include "Guards/TextGuards.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

namespace znt::web
{
namespace
{
constexpr const char* kInvokeEventId = "__juce__invoke";
constexpr const char* kCompleteEventId = "__juce__complete";

void appendEscapedCodeUnit(std::string& out, unsigned value)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += hex[(value >> shift) & 0xfu];
}

void appendUtf8(std::string& out, juce::juce_wchar c)
{
    const auto u = static_cast<std::uint32_t>(c);
    if (u < 0x80)
        out += static_cast<char>(u);
    else if (u < 0x800)
    {
        out += static_cast<char>(0xc0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3f));
    }
    else if (u < 0x10000)
    {
        out += static_cast<char>(0xe0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (u & 0x3f));
    }
    else
    {
        out += static_cast<char>(0xf0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (u & 0x3f));
    }
}

// Strict JSON string: control characters, lone surrogates (the framework's reader lets
// "\ud800" through), U+2028/U+2029 and '<' are escaped, so the text is valid UTF-8, valid
// JSON, and cannot close a <script> element it is embedded in.
void appendJsonString(std::string& out, const juce::String& text)
{
    out += '"';
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '<':
            out += "\\u003c";
            break;
        default:
            if (c < 0x20 || (c >= 0xd800 && c <= 0xdfff) || c == 0x2028 || c == 0x2029)
                appendEscapedCodeUnit(out, static_cast<unsigned>(c));
            else if (c > 0x10ffff)
                appendEscapedCodeUnit(out, 0xfffdu);
            else
                appendUtf8(out, c);
        }
    }
    out += '"';
}

void appendNumber(std::string& out, double value)
{
    if (!std::isfinite(value))
    {
        out += "null";
        return;
    }
    char buffer[32];
    // Parameter and display values are floats widened to double; their shortest float
    // form ("0.1" rather than "0.10000000149011612") reads back as the same float.
    const auto asFloat = static_cast<float>(value);
    const auto result = static_cast<double>(asFloat) == value
                            ? std::to_chars(buffer, buffer + sizeof(buffer), asFloat)
                            : std::to_chars(buffer, buffer + sizeof(buffer), value);
    out.append(buffer, result.ptr);
}

// JSON text on one line. Unlike juce::JSON::toString this never writes "undefined" or
// "\a" (neither is JSON): undefined object members are left out and undefined array
// elements become null, as JSON.stringify does; non-finite numbers become null.
void appendJson(std::string& out, const juce::var& value)
{
    if (value.isString())
        appendJsonString(out, value.toString());
    else if (value.isBool())
        out += static_cast<bool>(value) ? "true" : "false";
    else if (value.isInt() || value.isInt64())
        out += std::to_string(static_cast<juce::int64>(value));
    else if (value.isDouble())
        appendNumber(out, static_cast<double>(value));
    else if (const auto* array = value.getArray())
    {
        out += '[';
        bool first = true;
        for (const auto& element : *array)
        {
            if (!first)
                out += ',';
            first = false;
            if (element.isUndefined() || element.isMethod())
                out += "null";
            else
                appendJson(out, element);
        }
        out += ']';
    }
    else if (auto* object = value.getDynamicObject())
    {
        out += '{';
        bool first = true;
        for (const auto& property : object->getProperties())
        {
            if (property.value.isUndefined() || property.value.isMethod())
                continue;
            if (!first)
                out += ',';
            first = false;
            appendJsonString(out, property.name.toString());
            out += ':';
            appendJson(out, property.value);
        }
        out += '}';
    }
    else
        out += "null"; // void, binary data and foreign objects have no JSON form
}

bool isPromiseId(const juce::var& id)
{
    return id.isInt() || id.isInt64() || (id.isDouble() && std::isfinite(static_cast<double>(id)));
}
} // namespace

// Completions arrive on any thread; they are queued here in the order they finish and
// sent from the message thread, at once when they finish there.
struct Bridge::Completions
{
    struct Ready
    {
        juce::var promiseId, result;
    };

    std::mutex lock;
    std::vector<Ready> ready;
    bool flushPosted = false;
    Bridge* owner = nullptr; // message thread only; null once the bridge is gone

    // Message thread.
    void flush()
    {
        std::vector<Ready> batch;
        {
            const std::scoped_lock hold(lock);
            batch.swap(ready);
        }
        for (auto& item : batch)
        {
            if (owner == nullptr)
                return;
            auto* reply = new juce::DynamicObject();
            reply->setProperty("promiseId", item.promiseId);
            reply->setProperty("result", item.result.isUndefined() ? juce::var() : item.result);
            owner->send(kCompleteEventId, juce::var(reply));
        }
    }

    static void add(const std::shared_ptr<Completions>& self, juce::var promiseId, juce::var result)
    {
        {
            const std::scoped_lock hold(self->lock);
            self->ready.push_back({std::move(promiseId), std::move(result)});
        }
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            self->flush();
            return;
        }
        {
            const std::scoped_lock hold(self->lock);
            if (self->flushPosted)
                return;
            self->flushPosted = true;
        }
        juce::MessageManager::callAsync(
            [self]
            {
                {
                    const std::scoped_lock hold(self->lock);
                    self->flushPosted = false;
                }
                self->flush();
            });
    }
};

Bridge::Bridge(Options opts)
    : options(std::move(opts))
    , completions(std::make_shared<Completions>())
{
    completions->owner = this;
    for (auto* builder : options.builders)
        builder->bridgeChanged(this);
}

Bridge::~Bridge()
{
    *aliveToken = false;
    completions->owner = nullptr;
    for (auto* builder : options.builders)
        builder->bridgeChanged(nullptr);
}

void Bridge::setOutput(std::function<void(std::string frame)> newOutput)
{
    output = std::move(newOutput);
}

void Bridge::setVisibility(std::function<bool()> isVisible)
{
    visible = std::move(isVisible);
}

void Bridge::handleFrame(const juce::String& text)
{
    if (!znt::jsonReaderCanTake(text))
        return;
    const auto envelope = juce::JSON::parse(text);
    auto* object = envelope.getDynamicObject();
    if (object == nullptr)
        return;
    const auto& eventIdValue = object->getProperty("eventId");
    if (!eventIdValue.isString())
        return;
    const auto eventId = eventIdValue.toString();
    // A missing payload stays undefined, which listeners can tell from null.
    const auto payload =
        object->hasProperty("payload") ? object->getProperty("payload") : juce::var::undefined();

    if (eventId == kInvokeEventId)
    {
        invoke(payload);
        return;
    }
    for (const auto& listener : options.eventListeners)
        if (listener.eventId == eventId && listener.listener)
            listener.listener(payload);
}

void Bridge::invoke(const juce::var& payload)
{
    auto* call = payload.getDynamicObject();
    if (call == nullptr)
        return;
    const auto& name = call->getProperty("name");
    const auto* params = call->getProperty("params").getArray();
    const auto& resultId = call->getProperty("resultId");
    if (!name.isString() || params == nullptr || !isPromiseId(resultId))
        return;

    const auto function =
        std::find_if(options.nativeFunctions.begin(), options.nativeFunctions.end(),
                     [&](const Options::NamedFunction& f) { return f.name == name.toString(); });
    if (function == options.nativeFunctions.end() || !function->function)
        return;

    // Only the first completion of a call counts.
    auto done = std::make_shared<std::atomic<bool>>(false);
    NativeFunctionCompletion complete = [queue = completions, done, resultId](juce::var result)
    {
        if (!done->exchange(true))
            Completions::add(queue, resultId, std::move(result));
    };
    const juce::Array<juce::var> arguments(*params);
    function->function(arguments, std::move(complete));
}

bool Bridge::emitEventIfBrowserIsVisible(const juce::String& eventId, const juce::var& payload)
{
    if (!output || (visible && !visible()))
        return false;
    send(eventId, payload);
    return true;
}

void Bridge::send(const juce::String& eventId, const juce::var& payload)
{
    if (!output)
        return;
    // Built by hand rather than through a DynamicObject: this runs for every frame.
    std::string frame = "{\"eventId\":";
    appendJsonString(frame, eventId);
    if (!payload.isUndefined())
    {
        frame += ",\"payload\":";
        appendJson(frame, payload);
    }
    frame += '}';
    output(std::move(frame));
}

std::optional<Resource> Bridge::provideResource(const juce::String& path) const
{
    if (!options.resourceProvider)
        return std::nullopt;
    return options.resourceProvider(path);
}

juce::var Bridge::initialisationData() const
{
    auto* data = new juce::DynamicObject();
    data->setProperty("__juce__platform", juce::Array<juce::var>{juce::var("linux")});

    juce::Array<juce::var> functions;
    for (const auto& function : options.nativeFunctions)
        functions.add(function.name);
    data->setProperty("__juce__functions", functions);

    // The arrays the page library reads are always there, empty when unused.
    for (const char* name :
         {"__juce__sliders", "__juce__comboBoxes", "__juce__toggles", "__juce__registeredGlobalEventIds"})
        data->setProperty(name, juce::Array<juce::var>{});

    for (const auto& [name, values] : options.initialisationData)
    {
        if (name.isEmpty())
            continue;
        const juce::Identifier key(name);
        if (auto* existing = data->getProperty(key).getArray())
            existing->addArray(values);
        else
            data->setProperty(key, values);
    }
    return juce::var(data);
}

juce::String Bridge::initialisationScript() const
{
    // The JSON escapes every '<', so no string in it can end the element early.
    std::string script = "<script>window.__JUCE__ = window.__JUCE__ || {};"
                         "window.__JUCE__.initialisationData = ";
    appendJson(script, initialisationData());
    script += ";</script>";
    return juce::String::fromUTF8(script.data(), static_cast<int>(script.size()));
}
} // namespace znt::web
