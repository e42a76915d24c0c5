// The page's key names and characters as X11 keysyms, and its modifiers as an X11 state.
#include "Editor/KeyHandOn.h"

#include <X11/keysym.h>

#include <array>
#include <optional>
#include <utility>

namespace znt
{
namespace
{
struct NamedKey
{
    std::string_view name;
    std::uint32_t keysym;
};

// Names the browser uses for a key (KeyboardEvent.key) or a key's place
// (KeyboardEvent.code); many are both. Letters, digits, keypad digits and function keys
// follow the rules in keysymOfName.
constexpr std::array kNamedKeys{
    NamedKey{"Enter", XK_Return},
    NamedKey{"Tab", XK_Tab},
    NamedKey{"Escape", XK_Escape},
    NamedKey{"Backspace", XK_BackSpace},
    NamedKey{"Delete", XK_Delete},
    NamedKey{"Insert", XK_Insert},
    NamedKey{"Home", XK_Home},
    NamedKey{"End", XK_End},
    NamedKey{"PageUp", XK_Page_Up},
    NamedKey{"PageDown", XK_Page_Down},
    NamedKey{"ArrowUp", XK_Up},
    NamedKey{"ArrowDown", XK_Down},
    NamedKey{"ArrowLeft", XK_Left},
    NamedKey{"ArrowRight", XK_Right},
    NamedKey{"CapsLock", XK_Caps_Lock},
    NamedKey{"NumLock", XK_Num_Lock},
    NamedKey{"ScrollLock", XK_Scroll_Lock},
    NamedKey{"Pause", XK_Pause},
    NamedKey{"PrintScreen", XK_Print},
    NamedKey{"ContextMenu", XK_Menu},
    NamedKey{"Help", XK_Help},
    NamedKey{"Space", XK_space},
    NamedKey{"Minus", XK_minus},
    NamedKey{"Equal", XK_equal},
    NamedKey{"BracketLeft", XK_bracketleft},
    NamedKey{"BracketRight", XK_bracketright},
    NamedKey{"Backslash", XK_backslash},
    NamedKey{"Semicolon", XK_semicolon},
    NamedKey{"Quote", XK_apostrophe},
    NamedKey{"Backquote", XK_grave},
    NamedKey{"Comma", XK_comma},
    NamedKey{"Period", XK_period},
    NamedKey{"Slash", XK_slash},
    NamedKey{"IntlBackslash", XK_less},
    NamedKey{"NumpadAdd", XK_KP_Add},
    NamedKey{"NumpadSubtract", XK_KP_Subtract},
    NamedKey{"NumpadMultiply", XK_KP_Multiply},
    NamedKey{"NumpadDivide", XK_KP_Divide},
    NamedKey{"NumpadDecimal", XK_KP_Decimal},
    NamedKey{"NumpadComma", XK_KP_Separator},
    NamedKey{"NumpadEqual", XK_KP_Equal},
    NamedKey{"NumpadEnter", XK_KP_Enter},
};
static_assert(kNamedKeys.size() == 42);

// X11 numbers these keysyms in a row, as the names count.
constexpr int kFunctionKeys = 35;
static_assert(XK_F35 - XK_F1 == kFunctionKeys - 1);
static_assert(XK_KP_9 - XK_KP_0 == 9 && XK_9 - XK_0 == 9 && XK_z - XK_a == 25);

// Unicode characters outside Latin-1 have keysyms of their own: the code point plus this.
constexpr std::uint32_t kUnicodeKeysymOffset = 0x01000000;
constexpr char32_t kLastUnicode = 0x10FFFF;

// The number after `prefix` in `name` ("F12" → 12), when it is all there is.
std::optional<int> numberAfter(std::string_view name, std::string_view prefix)
{
    if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 2)
        return std::nullopt;
    int number = 0;
    for (const char c : name.substr(prefix.size()))
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
    }
    // "F01" is not a key name.
    if (name[prefix.size()] == '0' && name.size() > prefix.size() + 1)
        return std::nullopt;
    return number;
}

// The one letter after `prefix` ("KeyQ" → 'Q').
std::optional<char> letterAfter(std::string_view name, std::string_view prefix)
{
    if (!name.starts_with(prefix) || name.size() != prefix.size() + 1)
        return std::nullopt;
    const char c = name.back();
    return c >= 'A' && c <= 'Z' ? std::optional<char>(c) : std::nullopt;
}

std::uint32_t keysymOfCharacter(char32_t c)
{
    const bool latin1 = (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF);
    if (latin1)
        return static_cast<std::uint32_t>(c);
    if (c > 0xFF && c <= kLastUnicode)
        return kUnicodeKeysymOffset + static_cast<std::uint32_t>(c);
    return 0; // control characters
}
} // namespace

char32_t characterOf(std::string_view key)
{
    if (key.empty())
        return 0;
    const auto lead = static_cast<unsigned char>(key[0]);
    // The length a lead byte announces, and the bits it carries.
    std::size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80)
        return key.size() == 1 ? static_cast<char32_t>(lead) : 0;
    if ((lead & 0xE0) == 0xC0)
    {
        length = 2;
        c = lead & 0x1F;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        length = 3;
        c = lead & 0x0F;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        length = 4;
        c = lead & 0x07;
    }
    else
        return 0;
    if (key.size() != length)
        return 0;
    for (std::size_t i = 1; i < length; ++i)
    {
        const auto next = static_cast<unsigned char>(key[i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    // Over-long forms, surrogates and numbers beyond Unicode are not characters.
    constexpr char32_t kSmallestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallestOfLength[length] || (c >= 0xD800 && c <= 0xDFFF) || c > kLastUnicode)
        return 0;
    return c;
}

std::uint32_t keysymOfName(std::string_view name)
{
    for (const auto& named : kNamedKeys)
        if (named.name == name)
            return named.keysym;
    if (const auto n = numberAfter(name, "F"); n && *n >= 1 && *n <= kFunctionKeys)
        return XK_F1 + static_cast<std::uint32_t>(*n - 1);
    if (const auto n = numberAfter(name, "Numpad"); n && *n <= 9)
        return XK_KP_0 + static_cast<std::uint32_t>(*n);
    if (const auto n = numberAfter(name, "Digit"); n && *n <= 9)
        return XK_0 + static_cast<std::uint32_t>(*n);
    if (const auto letter = letterAfter(name, "Key"))
        return XK_a + static_cast<std::uint32_t>(*letter - 'A');
    return 0;
}

std::uint32_t keysymFor(const PageKey& key)
{
    if (std::string_view(key.code).starts_with("Numpad"))
        if (const auto keypad = keysymOfName(key.code); keypad != 0)
            return keypad;
    // What the key typed follows the user's layout: the host reads the same character back.
    if (const auto c = characterOf(key.key); c != 0)
        if (const auto keysym = keysymOfCharacter(c); keysym != 0)
            return keysym;
    if (const auto named = keysymOfName(key.key); named != 0)
        return named;
    // A dead key or one the browser could not name: where it sits.
    return keysymOfName(key.code);
}

unsigned modifierMaskFor(const PageKey& key)
{
    return (key.shift ? kXShiftMask : 0u) | (key.ctrl ? kXControlMask : 0u) | (key.alt ? kXAltMask : 0u) |
           (key.meta ? kXMetaMask : 0u);
}
} // namespace znt
