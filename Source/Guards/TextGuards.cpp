// The text guards: the UTF-8 check, the JSON reader's limits, exponent shortening and numberFromVar.
#include "Guards/TextGuards.h"

#include <limits>
#include <string>

namespace znt
{
namespace
{
// The JSON reader recurses once per nesting level; a frame of 1 MiB of '[' would run the
// message thread out of stack.
constexpr int kMaxJsonNesting = 128;

// The JSON reader accumulates a number's leading digits in a 64-bit integer before it
// looks for a fraction or an exponent, and an exponent's digits in an int: a run of 19 or
// more digits, or an exponent of 10 or more, overflows them.
constexpr int kMaxJsonDigitRun = 18;
constexpr int kMaxJsonExponentDigits = 9;

// The number reader adds the count of dropped mantissa digits to the exponent; with eight
// digits that sum stays far inside an int for any text that fits in memory.
constexpr size_t kMaxNumberExponentDigits = 8;
constexpr const char* kLongestReadableExponent = "99999999";

bool isAsciiDigit(juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}
} // namespace

bool isWellFormedUtf8(const char* bytes, std::size_t maxBytes) noexcept
{
    if (bytes == nullptr)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    while (i < maxBytes && p[i] != 0)
    {
        const unsigned char lead = p[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        // The lead byte gives the length and the range of the second byte that keeps the
        // form shortest (E0, F0), off the surrogates (ED) and at most U+10FFFF (F4).
        std::size_t length = 0;
        unsigned char secondMin = 0x80;
        unsigned char secondMax = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            length = 3;
            if (lead == 0xE0)
                secondMin = 0xA0;
            else if (lead == 0xED)
                secondMax = 0x9F;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            length = 4;
            if (lead == 0xF0)
                secondMin = 0x90;
            else if (lead == 0xF4)
                secondMax = 0x8F;
        }
        else
            return false; // a continuation byte, C0, C1 or F5..FF
        if (length > maxBytes - i)
            return false;
        // A NUL fails these checks, so nothing past the terminator is read.
        if (p[i + 1] < secondMin || p[i + 1] > secondMax)
            return false;
        for (std::size_t k = 2; k < length; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

bool jsonReaderCanTake(const juce::String& text)
{
    // The reader's own stepping trusts each lead byte's length: a malformed sequence
    // would carry it over the bytes that follow, a terminator among them, while the scan
    // below decodes them. Well-formed up to the terminator, both walk the same characters.
    if (!isWellFormedUtf8(text.toRawUTF8(), std::numeric_limits<std::size_t>::max()))
        return false;

    int depth = 0;
    int digitRun = 0;
    bool inExponent = false; // after an 'e' or 'E' (and its sign) outside a string
    bool inString = false;
    juce::juce_wchar quote = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (!inString)
        {
            if (isAsciiDigit(c))
            {
                if (++digitRun > (inExponent ? kMaxJsonExponentDigits : kMaxJsonDigitRun))
                    return false;
                continue;
            }
            const bool exponentSign = inExponent && digitRun == 0 && (c == '+' || c == '-');
            inExponent = exponentSign || c == 'e' || c == 'E';
            if (exponentSign)
                continue;
        }
        digitRun = 0;
        if (inString)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;
                p.getAndAdvance();
            }
            else if (c == quote)
                inString = false;
        }
        else if (c == '"' || c == '\'') // the framework's reader also takes single quotes
        {
            inString = true;
            quote = c;
        }
        else if (c == '-')
        {
            // The reader takes the character after a minus sign as the number's first
            // digit whatever it is, and steps over it even when it ends the text.
            if (!isAsciiDigit(*p))
                return false;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > kMaxJsonNesting)
                return false;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

juce::String withReadableExponents(const juce::String& text)
{
    const std::string bytes = text.toStdString();
    std::string out;
    bool changed = false;
    size_t copiedUpTo = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] != 'e' && bytes[i] != 'E')
            continue;
        size_t digits = i + 1;
        if (digits < bytes.size() && (bytes[digits] == '+' || bytes[digits] == '-'))
            ++digits;
        size_t significant = digits;
        while (significant < bytes.size() && bytes[significant] == '0')
            ++significant;
        size_t end = significant;
        while (end < bytes.size() && isAsciiDigit(bytes[end]))
            ++end;
        if (end - significant <= kMaxNumberExponentDigits)
            continue;
        out.append(bytes, copiedUpTo, digits - copiedUpTo);
        out += kLongestReadableExponent;
        copiedUpTo = end;
        i = end - 1;
        changed = true;
    }
    if (!changed)
        return text;
    out.append(bytes, copiedUpTo, std::string::npos);
    return juce::String::fromUTF8(out.data(), static_cast<int>(out.size()));
}

double numberFromVar(const juce::var& value)
{
    if (value.isString())
        return withReadableExponents(value.toString()).getDoubleValue();
    return static_cast<double>(value);
}
} // namespace znt
