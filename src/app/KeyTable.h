#pragma once

#include <SDL_keyboard.h>

#include <cstdint>
#include <span>

namespace tyx::app {

// Key codes handed to Application::keyDown / keyUp.
//
// A key press is first named by its Windows virtual key, made side-specific
// (left and right Shift, Ctrl and Alt are different keys), then looked up in
// the 56-row table below. Codes above 255 are the SDL 1.2 key symbols; keypad
// keys give ASCII characters. A key that is not in the table gives the
// character its keyboard layout puts on it, or no event at all.
namespace vk {
constexpr int back = 8, tab = 9, clear = 12, enter = 13, shift = 16, control = 17, menu = 18, pause = 19, capital = 20,
              escape = 27, space = 32, prior = 33, next = 34, end = 35, home = 36, left = 37, up = 38, right = 39,
              down = 40, print = 42, snapshot = 44, insert = 45, del = 46, numpad0 = 96, multiply = 106, add = 107,
              subtract = 109, decimal = 110, divide = 111, f1 = 112, numlock = 144, scroll = 145, lshift = 160,
              rshift = 161, lcontrol = 162, rcontrol = 163, lmenu = 164, rmenu = 165;
} // namespace vk

struct KeyTableRow {
    uint8_t virtualKey;
    int32_t code;
};

// The 56 rows, in virtual-key order.
std::span<const KeyTableRow> keyTable();

// The table's code for a virtual key, or 0 when the key has no row.
int32_t keyCodeForVirtualKey(int virtualKey);

// The side-specific virtual key of an SDL key (0: none; left and right
// modifiers stay apart, Alt becomes the left or right menu key).
int virtualKeyFromSdl(SDL_Keycode key);

// The code passed to keyDown / keyUp for an SDL key: the table's code, or
// else the layout's character for the key (SDL names a printable key by the
// character the layout gives it unshifted), or 0 when the key gives no event.
int32_t translateKey(SDL_Keycode key);

} // namespace tyx::app
