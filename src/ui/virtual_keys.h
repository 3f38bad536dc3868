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

}  // namespace vextar::ui
