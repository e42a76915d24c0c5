// A key the page did not use, as the page describes it, and its X11 keysym and modifier mask.
//
// The page hands on what the browser tells it (KeyboardEvent.key and .code); the editor
// turns that into what an X11 host expects of a key event. Standard C++ only: the X
// headers contribute the keysym numbers and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace znt
{
struct PageKey
{
    enum class Type
    {
        down,
        up
    };
    Type type = Type::down;
    std::string key;  // KeyboardEvent.key: "a", "A", " ", "Enter", "ArrowUp", "F5"
    std::string code; // KeyboardEvent.code, the key's place: "KeyA", "Space", "Numpad1"
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
};

// X.h's modifier bits (the X side checks that they agree): Shift, Control, Mod1 (Alt),
// Mod4 (Super, the browser's Meta).
inline constexpr unsigned kXShiftMask = 1u << 0;
inline constexpr unsigned kXControlMask = 1u << 2;
inline constexpr unsigned kXAltMask = 1u << 3;
inline constexpr unsigned kXMetaMask = 1u << 6;

// The one Unicode character `key` stands for ("a", "!", " ", "é"), or 0 for a named key
// ("Enter") or text that is not a single UTF-8 encoded character.
char32_t characterOf(std::string_view key);

// The keysym of a key or code name shared by the browser and X11's key list ("Enter",
// "ArrowUp", "F5", "Numpad1", "Minus", "KeyA", "Digit1"), or 0.
std::uint32_t keysymOfName(std::string_view name);

// The keysym of the key: a keypad key by its place (hosts bind those apart), then the
// character typed, then the key's name, then its place; 0 when none of them is known
// (the caller may still ask Xlib for the key's name).
std::uint32_t keysymFor(const PageKey& key);

// The X11 modifier state of the key event.
unsigned modifierMaskFor(const PageKey& key);
} // namespace znt
