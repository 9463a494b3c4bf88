/*
 * Checks the table that turns SDL keycodes into the integer key codes the player expects.
 * translateKey gives 0 for keys that have neither a row nor a character, so those raise no key
 * event. Letters and digits give their character, and keypad keys fold onto ASCII characters or
 * the Enter code. The rows returned by keyTable must have strictly increasing virtual keys, no
 * duplicates and no zero code, and keyCodeForVirtualKey answers from those rows.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/KeyTable.h"

namespace tyx::app {
namespace {

// One expectation: the SDL key, the code translateKey must return, and a note printed when the two
// differ.
struct KeyCase {
    SDL_Keycode key;
    int32_t code;
    const char* what;
};

TEST(KeyTable, TranslatesSdlKeysToPlayerCodes) {
    const KeyCase cases[] = {
        {SDLK_ESCAPE, 27, "Escape, which ends the demo"},
        {SDLK_UP, 273, "arrow keys take the SDL 1.2 symbols"},
        {SDLK_DOWN, 274, "down arrow"},
        {SDLK_F1, 282, "first function key"},
        {SDLK_F12, 293, "last function key: F1..F12 stay contiguous"},
        {SDLK_LCTRL, 306, "left Ctrl"},
        {SDLK_RCTRL, 305, "right Ctrl is told apart from left"},
        {SDLK_LSHIFT, 304, "left Shift"},
        {SDLK_RSHIFT, 303, "right Shift is told apart from left"},
        {SDLK_RETURN, 13, "Enter"},
        {SDLK_KP_ENTER, 13, "keypad Enter is the same virtual key"},
        {SDLK_KP_0, 48, "keypad digits give ASCII digits"},
        {SDLK_KP_9, 57, "last keypad digit"},
        {SDLK_KP_DIVIDE, 47, "keypad operators give ASCII"},
        {SDLK_KP_MULTIPLY, 42, "keypad star"},
        {SDLK_DELETE, 127, "Delete"},
        {SDLK_PRINTSCREEN, 316, "print screen"},
        {SDLK_NUMLOCKCLEAR, 300, "Num Lock"},
        {SDLK_CAPSLOCK, 301, "Caps Lock"},
        {SDLK_a, 'a', "letters give the layout's character"},
        {SDLK_z, 'z', "last letter"},
        {SDLK_1, '1', "digit row"},
        {SDLK_SPACE, 32, "space has a row of its own"},
        {SDLK_LALT, 0, "Alt has no row and no character: no key event"},
        {SDLK_RALT, 0, "right Alt likewise"},
        {SDLK_LGUI, 0, "keys without a character give no event"},
        {SDLK_F13, 0, "function keys past F12 have no row"},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(translateKey(c.key), c.code) << c.what;
}

TEST(KeyTable, HasOneRowPerVirtualKeyInOrder) {
    // A duplicated or out-of-order virtual key would hide a row from the
    // linear search.
    std::set<int> seen;
    int previous = -1;
    for (const KeyTableRow& row : keyTable()) {
        // insert reports false in .second when the virtual key was already seen, which flags a
        // duplicate row.
        EXPECT_TRUE(seen.insert(row.virtualKey).second) << "virtual key " << int(row.virtualKey);
        // Each key must exceed the one before, and -1 lies below every real key, so the first row
        // always passes.
        EXPECT_GT(row.virtualKey, previous);
        previous = row.virtualKey;
        // A zero code would be indistinguishable from the no-event result.
        EXPECT_NE(row.code, 0);
    }
    // Generic Shift and Control resolve to the left-hand codes 304 and 306 from the table above,
    // while vk::lmenu has no row and gives 0.
    EXPECT_EQ(keyCodeForVirtualKey(vk::shift), 304);
    EXPECT_EQ(keyCodeForVirtualKey(vk::control), 306);
    EXPECT_EQ(keyCodeForVirtualKey(vk::menu), 319);
    EXPECT_EQ(keyCodeForVirtualKey(vk::lmenu), 0);
}

} // namespace
} // namespace tyx::app
