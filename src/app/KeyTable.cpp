/*
 * Maps SDL keycodes to the player's key codes in two steps. virtualKeyFromSdl finds a
 * side-specific virtual key through sdlRows, then the keypad digits, then F1 to F12.
 * keyCodeForVirtualKey then looks that key up in rows. translateKey chains the two and, for keys
 * with no virtual key, passes printable characters through unchanged. Both lookups are linear
 * scans that return the first match.
 */
#include "app/KeyTable.h"

#include <array>

namespace tyx::app {

namespace {

// Generic and left modifiers share a code: shift and lshift give 304, control and lcontrol give
// 306. Print and snapshot both give 316.
constexpr std::array<KeyTableRow, 56> rows = {{
    {vk::back, 8},
    {vk::tab, 9},
    {vk::clear, 12},
    {vk::enter, 13},
    {vk::shift, 304},
    {vk::control, 306},
    {vk::menu, 319},
    {vk::pause, 19},
    {vk::capital, 301},
    {vk::escape, 27},
    {vk::space, 32},
    {vk::prior, 280},
    {vk::next, 281},
    {vk::end, 279},
    {vk::home, 278},
    {vk::left, 276},
    {vk::up, 273},
    {vk::right, 275},
    {vk::down, 274},
    {vk::print, 316},
    {vk::snapshot, 316},
    {vk::insert, 277},
    {vk::del, 127},
    {96, 48},
    {97, 49},
    {98, 50},
    {99, 51},
    {100, 52},
    {101, 53},
    {102, 54},
    {103, 55},
    {104, 56},
    {105, 57},
    {vk::multiply, 42},
    {vk::add, 43},
    {vk::subtract, 45},
    {vk::decimal, 46},
    {vk::divide, 47},
    {112, 282},
    {113, 283},
    {114, 284},
    {115, 285},
    {116, 286},
    {117, 287},
    {118, 288},
    {119, 289},
    {120, 290},
    {121, 291},
    {122, 292},
    {123, 293},
    {vk::numlock, 300},
    {vk::scroll, 302},
    {vk::lshift, 304},
    {vk::rshift, 303},
    {vk::lcontrol, 306},
    {vk::rcontrol, 305},
}};

struct SdlRow {
    SDL_Keycode key;
    int virtualKey;
};

// Both Return and keypad Enter become vk::enter (code 13). Left and right Alt become lmenu and
// rmenu, which rows does not hold.
constexpr SdlRow sdlRows[] = {
    {SDLK_BACKSPACE, vk::back},
    {SDLK_TAB, vk::tab},
    {SDLK_CLEAR, vk::clear},
    {SDLK_RETURN, vk::enter},
    {SDLK_KP_ENTER, vk::enter},
    {SDLK_LSHIFT, vk::lshift},
    {SDLK_RSHIFT, vk::rshift},
    {SDLK_LCTRL, vk::lcontrol},
    {SDLK_RCTRL, vk::rcontrol},
    {SDLK_LALT, vk::lmenu},
    {SDLK_RALT, vk::rmenu},
    {SDLK_PAUSE, vk::pause},
    {SDLK_CAPSLOCK, vk::capital},
    {SDLK_ESCAPE, vk::escape},
    {SDLK_SPACE, vk::space},
    {SDLK_PAGEUP, vk::prior},
    {SDLK_PAGEDOWN, vk::next},
    {SDLK_END, vk::end},
    {SDLK_HOME, vk::home},
    {SDLK_LEFT, vk::left},
    {SDLK_UP, vk::up},
    {SDLK_RIGHT, vk::right},
    {SDLK_DOWN, vk::down},
    {SDLK_PRINTSCREEN, vk::snapshot},
    {SDLK_INSERT, vk::insert},
    {SDLK_DELETE, vk::del},
    {SDLK_KP_MULTIPLY, vk::multiply},
    {SDLK_KP_PLUS, vk::add},
    {SDLK_KP_MINUS, vk::subtract},
    {SDLK_KP_PERIOD, vk::decimal},
    {SDLK_KP_DIVIDE, vk::divide},
    {SDLK_NUMLOCKCLEAR, vk::numlock},
    {SDLK_SCROLLLOCK, vk::scroll},
};

} // namespace

std::span<const KeyTableRow> keyTable() { return rows; }

int32_t keyCodeForVirtualKey(int virtualKey) {
    for (const KeyTableRow& row : rows)
        if (row.virtualKey == virtualKey) return row.code;
    return 0;
}

int virtualKeyFromSdl(SDL_Keycode key) {
    for (const SdlRow& row : sdlRows)
        if (row.key == key) return row.virtualKey;
    // SDL's keypad digits are not contiguous in every version: spell them out.
    static constexpr SDL_Keycode keypad[10] = {SDLK_KP_0, SDLK_KP_1, SDLK_KP_2, SDLK_KP_3, SDLK_KP_4,
                                               SDLK_KP_5, SDLK_KP_6, SDLK_KP_7, SDLK_KP_8, SDLK_KP_9};
    for (int i = 0; i < 10; ++i)
        if (keypad[i] == key) return vk::numpad0 + i;
    static constexpr SDL_Keycode functionKeys[12] = {SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4,  SDLK_F5,  SDLK_F6,
                                                     SDLK_F7, SDLK_F8, SDLK_F9, SDLK_F10, SDLK_F11, SDLK_F12};
    for (int i = 0; i < 12; ++i)
        if (functionKeys[i] == key) return vk::f1 + i;
    return 0;
}

int32_t translateKey(SDL_Keycode key) {
    // A nonzero virtual key settles the result even when it has no row: SDLK_LALT gives lmenu, so
    // the code is 0, and the character fallback is never reached.
    if (int virtualKey = virtualKeyFromSdl(key)) {
        // The menu keys have no row: like the platform, Alt gives no event.
        return keyCodeForVirtualKey(virtualKey);
    }
    // Keys without a character of their own carry SDL's scancode mask; control
    // characters are not text.
    if ((key & SDLK_SCANCODE_MASK) != 0 || key < 32 || key == 127 || key > 0x10FFFF) return 0;
    // For example, SDLK_a (value 97) has no virtual key and is returned as 97.
    return key;
}

} // namespace tyx::app
