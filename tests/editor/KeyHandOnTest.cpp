// The page's keys as the host gets them: X11 keysyms and modifier state, the framework's
// key presses, and the offer to the components around an editor in a window of the
// framework's own. No display needed (the X11 sending is in HostKeysWindowTest.cpp).
#include "Editor/KeyHandOn.h"
#include "Editor/HostKeys.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using znt::PageKey;

// Held modifiers of a test key. All default to false, so a case names just the ones it needs. The
// order matters to cases that fill it by position: shift, ctrl, alt, meta.
struct Modifiers
{
    bool shift = false, ctrl = false, alt = false, meta = false;
};

PageKey pageKey(std::string key, std::string code, Modifiers m = {}, PageKey::Type type = PageKey::Type::down)
{
    return PageKey{type, std::move(key), std::move(code), m.shift, m.ctrl, m.alt, m.meta};
}

// The rows follow the order of the lookup: keypad keys by their place, then the character typed,
// then the key's name, then its place, and 0 when none of these gives a keysym.
TEST(KeyHandOn, KeysymIsTheCharacterTypedThenTheKeysNameThenItsPlace)
{
    struct Case
    {
        const char* key;
        const char* code;
        std::uint32_t keysym;
    };
    // Two pairs show the order. Key "q" at KeyA gives XK_q, since the typed character wins over
    // the place. Key "End" at Numpad1 gives XK_KP_1, since on the keypad the place wins over the
    // name. Place names must match exactly: "KeyZ" is found, but "Keya" and "Numpad10" give 0.
    const Case cases[] = {
        {" ", "Space", XK_space},
        {"a", "KeyA", XK_a},
        {"A", "KeyA", XK_A},
        {"q", "KeyA", XK_q}, // a French keyboard: the host reads back what was typed
        {"!", "Digit1", XK_exclam},
        {"\xC3\xA9", "Digit2", XK_eacute},             // é, Latin-1: the code point
        {"\xE2\x82\xAC", "KeyE", 0x01000000 + 0x20AC}, // €: X11's Unicode keysym
        {"Enter", "Enter", XK_Return},
        {"Tab", "Tab", XK_Tab},
        {"Escape", "Escape", XK_Escape},
        {"Backspace", "Backspace", XK_BackSpace},
        {"Delete", "Delete", XK_Delete},
        {"ArrowUp", "ArrowUp", XK_Up},
        {"ArrowLeft", "ArrowLeft", XK_Left},
        {"PageDown", "PageDown", XK_Page_Down},
        {"Home", "Home", XK_Home},
        {"F1", "F1", XK_F1},
        {"F5", "F5", XK_F5},
        {"F12", "F12", XK_F12},
        {"F24", "F24", XK_F24},
        {"ContextMenu", "ContextMenu", XK_Menu},
        // The keypad by its place, whatever Num Lock made of it.
        {"Enter", "NumpadEnter", XK_KP_Enter},
        {"1", "Numpad1", XK_KP_1},
        {"End", "Numpad1", XK_KP_1},
        {"+", "NumpadAdd", XK_KP_Add},
        // Nothing typed that X11 can name: the place.
        {"Dead", "BracketLeft", XK_bracketleft},
        {"Unidentified", "IntlBackslash", XK_less},
        {"", "KeyZ", XK_z},
        {"", "Digit0", XK_0},
        {"", "Quote", XK_apostrophe},
        // Unknown: left to Xlib's name lookup.
        {"MediaPlayPause", "", 0},
        {"Cancel", "", 0},
        {"F36", "", 0},
        {"F0", "", 0},
        {"F05", "", 0},
        {"\x01", "", 0}, // a control character
        {"ab", "", 0},
        {"", "Keya", 0},
        {"", "Numpad10", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(znt::keysymFor(pageKey(c.key, c.code)), c.keysym)
            << "key \"" << c.key << "\" code " << c.code;
}

TEST(KeyHandOn, CharacterIsOneWholeUtf8Character)
{
    struct Case
    {
        const char* text;
        char32_t character;
    };
    // Zero stands for "not one character". By the numbers: C3 A9 is (3 << 6) + 0x29 = 0xE9. C0 A0
    // would come out as 0x20, ED A0 80 as 0xD800 and F4 90 80 80 as 0x110000, so a decoder that
    // just adds up the bits would accept all three.
    const Case cases[] = {
        {"a", U'a'},
        {" ", U' '},
        {"\xC3\xA9", 0xE9},
        {"\xE2\x82\xAC", 0x20AC},
        {"\xF0\x9D\x84\x9E", 0x1D11E},
        {"", 0},
        {"ab", 0},
        {"Enter", 0},
        {"\xC3", 0},             // cut short
        {"\xC3\xA9x", 0},        // more than one
        {"\xC0\xA0", 0},         // over-long space
        {"\xED\xA0\x80", 0},     // a surrogate
        {"\xF4\x90\x80\x80", 0}, // beyond Unicode
        {"\xA9", 0},             // a continuation byte alone
    };
    for (const auto& c : cases)
        EXPECT_EQ(znt::characterOf(c.text), c.character) << c.text;
}

TEST(KeyHandOn, ModifiersAreXStateBits)
{
    struct Case
    {
        Modifiers modifiers;
        unsigned mask;
    };
    // Bits 0, 2, 3 and 6 are Shift, Control, Mod1 and Mod4 in X11. All four together make 1 + 4 +
    // 8 + 64 = 77. Bit 1, the Lock bit, is in none of the masks.
    const Case cases[] = {
        {{}, 0u},
        {{.shift = true}, 1u << 0},
        {{.ctrl = true}, 1u << 2},
        {{.alt = true}, 1u << 3},
        {{.meta = true}, 1u << 6},
        {{true, true, true, true}, (1u << 0) | (1u << 2) | (1u << 3) | (1u << 6)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(znt::modifierMaskFor(pageKey("s", "KeyS", c.modifiers)), c.mask);
}

TEST(KeyHandOn, KeyPressesAreTheFrameworksOwn)
{
    struct Case
    {
        PageKey key;
        juce::KeyPress press;
    };
    // Meta has no counterpart in the expected presses: Alt and Meta with "s" come out as Alt
    // alone. Unlike the keysym, a press goes by the key's name even on the keypad, so "End" at
    // Numpad1 is endKey and not the digit 1.
    const Case cases[] = {
        {pageKey(" ", "Space"), juce::KeyPress(juce::KeyPress::spaceKey, 0, U' ')},
        {pageKey("a", "KeyA"), juce::KeyPress('a', 0, U'a')},
        {pageKey("A", "KeyA", {.shift = true}), juce::KeyPress('A', juce::ModifierKeys::shiftModifier, U'A')},
        {pageKey("z", "KeyZ", {.ctrl = true}), juce::KeyPress('z', juce::ModifierKeys::ctrlModifier, U'z')},
        {pageKey("s", "KeyS", {.alt = true, .meta = true}),
         juce::KeyPress('s', juce::ModifierKeys::altModifier, U's')},
        {pageKey("Enter", "Enter"), juce::KeyPress(juce::KeyPress::returnKey)},
        {pageKey("Enter", "NumpadEnter"), juce::KeyPress(juce::KeyPress::returnKey)},
        {pageKey("Escape", "Escape"), juce::KeyPress(juce::KeyPress::escapeKey)},
        {pageKey("Backspace", "Backspace"), juce::KeyPress(juce::KeyPress::backspaceKey)},
        {pageKey("Delete", "Delete"), juce::KeyPress(juce::KeyPress::deleteKey)},
        {pageKey("ArrowUp", "ArrowUp", {.shift = true}),
         juce::KeyPress(juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)},
        {pageKey("ArrowRight", "ArrowRight"), juce::KeyPress(juce::KeyPress::rightKey)},
        {pageKey("End", "Numpad1"), juce::KeyPress(juce::KeyPress::endKey)},
        {pageKey("PageUp", "PageUp"), juce::KeyPress(juce::KeyPress::pageUpKey)},
        {pageKey("F1", "F1"), juce::KeyPress(juce::KeyPress::F1Key)},
        {pageKey("F5", "F5"), juce::KeyPress(juce::KeyPress::F5Key)},
        {pageKey("F35", "F35"), juce::KeyPress(juce::KeyPress::F35Key)},
    };
    for (const auto& c : cases)
    {
        const auto press = znt::keyPressFor(c.key);
        EXPECT_EQ(press, c.press) << c.key.key << ": " << press.getTextDescription() << " for "
                                  << c.press.getTextDescription();
        EXPECT_EQ(press.getModifiers(), c.press.getModifiers()) << c.key.key;
    }
    // Without a usable name or character the result is an invalid press. The place is no fallback
    // here: "Dead" at BracketLeft has a keysym but no key press.
    for (const auto& unknown :
         {pageKey("MediaPlayPause", ""), pageKey("Dead", "BracketLeft"), pageKey("\x01", "")})
        EXPECT_FALSE(znt::keyPressFor(unknown).isValid()) << unknown.key;
}

// A component that notes the keys offered to it and takes the ones it is told to.
struct KeyWitness : juce::Component
{
    // The presses this component answers true to. Empty means that it refuses every press but
    // still notes it.
    juce::Array<juce::KeyPress> takes;
    std::vector<juce::String> seen;

    bool keyPressed(const juce::KeyPress& press) override
    {
        // Noted before the answer is given, so a refused offer shows in the list as well as a
        // taken one.
        seen.push_back("press " + press.getTextDescription());
        return takes.contains(press);
    }
    bool keyStateChanged(bool isKeyDown) override
    {
        // Returning false leaves the key untaken, so a later true from offerKeyToParents can come
        // from a press alone.
        seen.push_back(isKeyDown ? "state down" : "state up");
        return false;
    }
};

// A framework window that takes every press. It is built with false for adding it to the desktop,
// so it has no native window and needs no display. It does not override keyStateChanged, so its
// list holds presses alone.
struct Window : juce::TopLevelWindow
{
    Window()
        : juce::TopLevelWindow("keys", false)
    {
    }
    bool keyPressed(const juce::KeyPress& press) override
    {
        seen.push_back("press " + press.getTextDescription());
        return true;
    }
    std::vector<juce::String> seen;
};

// The editor is the innermost of three nested components. Its parents get the change of key state
// as well as the press, and a taken press stops there, while the state change still reaches the
// outer component. A released key brings a state change and no press, so nobody can take it and
// the answer is false.
TEST(KeyHandOn, ParentsAreOfferedTheKeyInnermostFirst)
{
    // Children are added without handing over ownership. The outer component is declared first, so
    // it is destroyed last.
    KeyWitness outer, inner, editor;
    outer.addChildComponent(inner);
    inner.addChildComponent(editor);
    inner.takes.add(juce::KeyPress('x', 0, U'x'));

    EXPECT_FALSE(znt::offerKeyToParents(editor, pageKey(" ", "Space")));
    EXPECT_EQ(inner.seen, (std::vector<juce::String>{"state down", "press spacebar"}));
    EXPECT_EQ(outer.seen, (std::vector<juce::String>{"state down", "press spacebar"}));
    EXPECT_TRUE(editor.seen.empty()) << "the editor's own keys are the page's";

    for (auto* witness : {&outer, &inner})
        witness->seen.clear();
    EXPECT_TRUE(znt::offerKeyToParents(editor, pageKey("x", "KeyX")));
    EXPECT_EQ(inner.seen, (std::vector<juce::String>{"state down", "press X"}));
    EXPECT_EQ(outer.seen, (std::vector<juce::String>{"state down"})) << "taken before it got there";

    for (auto* witness : {&outer, &inner})
        witness->seen.clear();
    EXPECT_FALSE(znt::offerKeyToParents(editor, pageKey("x", "KeyX", {}, PageKey::Type::up)));
    EXPECT_EQ(inner.seen, (std::vector<juce::String>{"state up"}));
    EXPECT_EQ(outer.seen, (std::vector<juce::String>{"state up"}));
}

// The window decides. The orphan does have a parent, but as no framework window holds them,
// handKeyOn answers false and that parent is not even offered the key.
TEST(KeyHandOn, AnEditorInAFrameworkWindowHandsKeysToItAndOneWithoutAWindowHandsNothing)
{
    Window window;
    KeyWitness editor;
    window.addChildComponent(editor);
    EXPECT_TRUE(znt::handKeyOn(editor, pageKey("F5", "F5")));
    EXPECT_EQ(window.seen, (std::vector<juce::String>{"press F5"}));

    // Neither in a window of the framework nor on the screen: nobody to hand it to.
    KeyWitness parent, orphan;
    parent.addChildComponent(orphan);
    EXPECT_FALSE(znt::handKeyOn(orphan, pageKey(" ", "Space")));
    EXPECT_TRUE(parent.seen.empty());
}
} // namespace
