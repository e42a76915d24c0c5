// Guards that check or tidy text from outside before the framework's readers see it.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Guards in front of the framework's text readers, for text that comes from outside (host
// state, preset files, the page, the update server). JUCE 7.0.5's readers accumulate
// digits in fixed-width integers without a limit (undefined behaviour on overflow) and
// step over a malformed UTF-8 sequence without looking at the bytes they skip, past the
// end of the text if it sits there.
namespace znt
{
/** Whether `bytes` is well-formed UTF-8 (RFC 3629) up to its first NUL or `maxBytes`,
    whichever comes first: no overlong forms, no surrogates, nothing above U+10FFFF. The
    framework's own check takes overlong forms ("\xC0\x80" for a NUL), which its strings
    then copy by byte into a buffer sized by character: a heap overflow. Check every text
    from outside with this before it becomes a juce::String. */
bool isWellFormedUtf8(const char* bytes, std::size_t maxBytes) noexcept;

/** Whether juce::JSON can read `text` safely: well-formed UTF-8 up to its end, and
    outside string literals brackets nested no deeper than 128, digit runs no longer than
    18, exponents no longer than 9 digits and a digit right after every minus sign. All
    JSON this program exchanges stays well inside these limits. */
bool jsonReaderCanTake(const juce::String& text);

/** `text` with every exponent ("e" or "E", an optional sign, digits) of more than eight
    digits after its leading zeros shortened to 99999999. A double's exponent ends at
    308, so the number read is the same (an infinity or a zero); the framework's reader
    would overflow an int on ten. Text without such an exponent comes back unchanged. */
juce::String withReadableExponents(const juce::String& text);

/** A value as a double, as juce::var converts it, with a text read through
    withReadableExponents first. Use it for every value from outside. */
double numberFromVar(const juce::var& value);
} // namespace znt
