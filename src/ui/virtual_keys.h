#pragma once

// The virtual-key codes of the program's key tables (the Windows codes, plus
// a few of the program's own), from the X11 keysym of a key press.

#include <cstdint>

namespace vextar::ui {

// Codes of the program's own, for keys that have no Windows code of their own.
inline constexpr uint32_t kVkKeypadEnter = 257;
inline constexpr uint32_t kVkPowerOff = 259;
inline constexpr uint32_t kVkSleep = 260;
inline constexpr uint32_t kVkWakeUp = 261;

// The virtual-key code of the key that gave `keysym` (as the window system
// reports it, modifiers applied), or 0 when the key has none. A US layout's
// shifted characters give their key ("!" the 1 key, "?" the slash key), so a
// press and its release give one code whatever the Shift state was.
uint32_t VirtualKeyFromKeysym(uint32_t keysym);

// The virtual-key code of the key at X keycode `keycode` (the Linux input
// code + 8, as X servers number keys), for the keys whose place says what
// they are whatever the layout and Shift: the letters, digits and signs of
// the main block, the modifiers, the function, editing and keypad keys. 0
// for other keycodes (take the keysym then). Keys send their place to the
// computer, so the key at the place of A is A on every layout.
uint32_t VirtualKeyFromXKeycode(uint32_t keycode);

}  // namespace vextar::ui
