// The guards in front of the framework's text readers: which JSON texts may reach its
// reader, how overlong exponents are shortened, and that numbers read through them equal
// the framework's own reading wherever that is defined.
#include "Guards/TextGuards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
juce::String bytes(const std::string& raw)
{
    // Raw bytes, malformed sequences and NULs included, as a frame reaches the bridge.
    return juce::String::fromUTF8(raw.data(), static_cast<int>(raw.size()));
}
} // namespace

TEST(TextGuards, JsonReaderTakesOnlyWhatItCanReadSafely)
{
    struct Case
    {
        std::string text;
        bool takes;
    };
    static const char malformed[] = "\xfb[3\0[[[[66666666666666666666666]]]]\xfb\x8b\xbe";
    const std::string kStepsOverNul(malformed, sizeof malformed - 1);
    const auto nested = [](int depth)
    {
        return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
    };
    const Case cases[] = {
        {R"({"eventId":"evt","payload":[1,2.5,-3e-4,true,null]})", true},
        {"[123456789012345678]", true},                       // 18 digits
        {"[1234567890123456789]", false},                     // 19 digits
        {"[-0.1234567890123456789]", false},                  // the fraction's run counts too
        {"[1e123456789]", true},                              // 9 exponent digits
        {"[1E+1234567890]", false},                           // 10
        {"[2.5e-1234567890]", false},                         // with a sign too
        {R"(["12345678901234567890123e12345678901"])", true}, // inside a string
        {R"(['1234567890123456789012'])", true},              // single quotes are strings too
        {R"(["a\"12345678901234567890123"])", true},          // an escaped quote does not end it
        {"[-5,-0.5,1e-3,\"-\",\"- x\"]", true},
        {"[-", false}, // the reader would read past the end of the text
        {"[- 5]", false},
        {"[-a12345678901234567]", false}, // the 'a' would count as a digit worth 49
        {"[1e-]", true},                  // an exponent's sign is the number reader's, which stops in time
        {std::string("[-\0,55555555555555555555]", 25), false}, // found by fuzzing the bridge
        {nested(128), true},
        {nested(129), false},
        {"[\"caf\xc3\xa9 \xf0\x9f\x98\x80\"]", true}, // well-formed multi-byte text
        {"[\"\xc3\"]", false},                        // a lead byte without its follower
        {"[\"\xed\xa0\x80\"]", false},                // a surrogate: the framework's check lets it pass
        {"[\"\xc0\x80\"]", false},                    // an overlong NUL: its strings overflow on it
        // A five-byte lead byte, then a NUL: the reader would step over "[3" and the NUL
        // into digits the scan never reached (found by fuzzing the bridge).
        {kStepsOverNul, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 60));
        EXPECT_EQ(znt::jsonReaderCanTake(bytes(c.text)), c.takes);
    }
}

TEST(TextGuards, WellFormedUtf8IsStrictAndEndsAtTheFirstNul)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool wellFormed;
    };
    const Case cases[] = {
        {"ASCII", "preset 1", true},
        {"empty", "", true},
        {"two, three and four bytes", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
        {"the edges of each length",
         "\x7f \xc2\x80 \xdf\xbf \xe0\xa0\x80 \xef\xbf\xbf \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf", true},
        {"text after a NUL is not looked at", std::string("ok\0\xff\xc0\x80", 6), true},
        {"overlong NUL", "a\xc0\x80", false},
        {"overlong ASCII", "\xc1\x81", false},
        {"overlong three bytes", "\xe0\x9f\xbf", false},
        {"overlong four bytes", "\xf0\x8f\xbf\xbf", false},
        {"surrogate", "\xed\xa0\x80", false},
        {"above U+10FFFF", "\xf4\x90\x80\x80", false},
        {"five-byte lead", "\xf8\x88\x80\x80\x80", false},
        {"lone continuation", "\x80", false},
        {"lead at the end", "ab\xe2\x82", false},
        {"NUL inside a sequence", std::string("\xe2\0\xac", 3), false},
        {"Latin-1", "caf\xe9", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(znt::isWellFormedUtf8(c.text.data(), c.text.size()), c.wellFormed);
    }
    // The length limits the walk: a sequence cut by it is not well-formed, and nothing
    // beyond it is read.
    EXPECT_FALSE(znt::isWellFormedUtf8("\xe2\x82\xac", 2));
    EXPECT_TRUE(znt::isWellFormedUtf8("ab\xff", 2));
    EXPECT_FALSE(znt::isWellFormedUtf8(nullptr, 4));
}

TEST(TextGuards, OverlongExponentsAreShortenedAndNothingElseChanges)
{
    const std::pair<const char*, const char*> cases[] = {
        {"0.5", "0.5"},
        {"1e308", "1e308"},
        {"2.5e-12345678", "2.5e-12345678"},                     // eight digits: readable
        {"3e000000000000012345678", "3e000000000000012345678"}, // leading zeros do not count
        {"0.5e5555555555555", "0.5e99999999"},
        {"-1E+0000123456789", "-1E+99999999"},
        {"7e-123456789", "7e-99999999"},
        {"e123456789 and 1e1 and 9E-1234567890x", "e99999999 and 1e1 and 9E-99999999x"},
        {"\xc3\xa9"
         "1e1234567890\xc3\xa9",
         "\xc3\xa9"
         "1e99999999\xc3\xa9"},
        {"Lowpass 12dB", "Lowpass 12dB"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(znt::withReadableExponents(juce::String::fromUTF8(text)), juce::String::fromUTF8(expected));
    }
}

TEST(TextGuards, NumbersFromValuesMatchTheFrameworkAndOverlongExponentsSaturate)
{
    // Where the framework's reading is defined, the guarded one is the same number.
    for (const char* text : {"0.5", " 12.25 ", "-2.5e-3", "1e3", "20000", "1e-320", "1e999", "abc", "",
                             "0x10", "7.5kHz", "-0", "1e99999999", "4e-99999999"})
    {
        SCOPED_TRACE(text);
        const double expected = juce::String(text).getDoubleValue();
        const double actual = znt::numberFromVar(juce::var(text));
        EXPECT_TRUE(actual == expected && std::signbit(actual) == std::signbit(expected)) << actual;
    }
    EXPECT_TRUE(std::isnan(znt::numberFromVar(juce::var("nan"))));

    // Overlong exponents: the infinity or zero a double's range gives them.
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<const char*, double> overlong[] = {
        {"0.5e5555555555555", inf}, {"-3e99999999999", -inf}, {"4e-99999999999", 0.0},
        {"-4E-2147483648", -0.0},   {"0e12345678901", inf}, // as the framework reads "0e999": its own quirk,
                                                            // kept
    };
    for (const auto& [text, expected] : overlong)
    {
        SCOPED_TRACE(text);
        const double actual = znt::numberFromVar(juce::var(text));
        EXPECT_TRUE(actual == expected && std::signbit(actual) == std::signbit(expected)) << actual;
    }

    // Values that are not text convert as the framework converts them.
    EXPECT_EQ(znt::numberFromVar(juce::var(2.5)), 2.5);
    EXPECT_EQ(znt::numberFromVar(juce::var(7)), 7.0);
    EXPECT_EQ(znt::numberFromVar(juce::var(true)), 1.0);
    EXPECT_EQ(znt::numberFromVar(juce::var()), 0.0);
}
