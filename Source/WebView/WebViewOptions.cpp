// The `with...` builders of the web view options, each returning a changed copy.
#include "WebViewOptions.h"

#include <algorithm>
#include <utility>

namespace znt::web
{
// Copies the whole object and changes only the copy, so calls chain and a discarded result loses
// the change. A repeated name is not checked for: both entries stay, in call order.
Options Options::withNativeFunction(const juce::String& name, NativeFunction function) const
{
    auto copy = *this;
    copy.nativeFunctions.push_back({name, std::move(function)});
    return copy;
}

Options Options::withEventListener(const juce::String& eventId, EventListener listener) const
{
    auto copy = *this;
    copy.eventListeners.push_back({eventId, std::move(listener)});
    return copy;
}

Options Options::withResourceProvider(ResourceProvider provider) const
{
    auto copy = *this;
    // There is one provider, so a later call replaces the earlier one.
    copy.resourceProvider = std::move(provider);
    return copy;
}

Options Options::withInitialisationData(const juce::String& name, const juce::var& value) const
{
    auto copy = *this;
    // Adding a=1, b=2, a=3 gives a: [1, 3], then b: [2].
    auto entry = std::find_if(copy.initialisationData.begin(), copy.initialisationData.end(),
                              [&](const auto& named) { return named.first == name; });
    if (entry == copy.initialisationData.end())
    {
        copy.initialisationData.emplace_back(name, juce::Array<juce::var>{});
        // Appending may reallocate the vector and invalidates the end iterator, so `entry` must be
        // fetched again.
        entry = std::prev(copy.initialisationData.end());
    }
    entry->second.add(value);
    return copy;
}

Options Options::withOptionsFrom(OptionsBuilder& builder) const
{
    // The builder adds its listeners and data and enrols itself in `builders`.
    auto copy = *this;
    // Runs even for a builder already enrolled; only the pointer below is kept unique. That
    // pointer does not own the builder.
    builder.addTo(copy);
    if (std::find(copy.builders.begin(), copy.builders.end(), &builder) == copy.builders.end())
        copy.builders.push_back(&builder);
    return copy;
}
} // namespace znt::web
