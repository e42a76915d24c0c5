// The preset search: how a query is compared with a preset's name and category, the
// same way the page's search field compares them.
#pragma once

#include "Presets/PresetManager.h"

namespace znt
{
// Text as the search compares it: ASCII, Latin-1 and Latin Extended-A letters in lower
// case, their accented forms as the plain letters, combining accents dropped. Other
// characters compare as they are.
juce::String foldForSearch(const juce::String& text);

// Whether every word of `query` appears in the entry's folded name or category; an empty
// query matches every entry.
bool matchesSearch(const PresetEntry& entry, const juce::String& query);
} // namespace znt
