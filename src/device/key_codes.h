#pragma once

// What a key of the mouse or the keyboard can be given, as the three code
// bytes the devices keep per key (type, value 1, value 2), and the names of
// those codes: the tables the key assignment editor, the keyboard and the
// command line share. Names are language keys ("keyboard_key_A"), a
// macro's own name, or nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "profile/profile_records.h"

namespace vextar::keys {

// Code types.
inline constexpr uint8_t kTypeMouseButton = 0x10;
inline constexpr uint8_t kTypeSwing = 0x11;
inline constexpr uint8_t kTypeWheel = 0x12;
inline constexpr uint8_t kTypeDpi = 0x13;
inline constexpr uint8_t kTypeFire = 0x14;
inline constexpr uint8_t kTypeDpiShift = 0x16;
inline constexpr uint8_t kTypeKeyboard = 0x20;
inline constexpr uint8_t kTypeMedia = 0x30;
inline constexpr uint8_t kTypeSystem = 0x40;
inline constexpr uint8_t kTypeMacro = 0x70;       // 'p': play mode in value 2
inline constexpr uint8_t kTypeMacroCycle = 0x71;  // 'q': cycle count in value 2
inline constexpr uint8_t kTypeGunKey = 0x72;      // 'r'

// One row of the keyboard table: a virtual-key code, its codes, and the
// language key of its name.
struct KeyRow {
    int virtualKey;
    uint8_t type;
    uint8_t value1;
    uint8_t value2;
    const char* name;
};

// The 142 rows, in their order.
std::span<const KeyRow> KeyboardTable();
// The first row of a virtual-key code, or null.
const KeyRow* FindByVirtualKey(int virtualKey);

// Mouse buttons (the button combo's items): value 1 of type 0x10.
inline constexpr std::array<uint8_t, 5> kButtonValues = {1, 4, 2, 16, 8};
// Media keys (the media combo's items): the consumer usage.
inline constexpr std::array<uint16_t, 18> kMediaUsages = {
    0x0183, 0x00CD, 0x00B7, 0x00B6, 0x00B5, 0x00EA, 0x00E9, 0x00E2, 0x0223,
    0x0227, 0x0226, 0x0224, 0x0225, 0x022A, 0x0221, 0x0194, 0x0192, 0x018A};
// Combined keys (with value 1 = 0x10, the combined-key combo's items): the
// keyboard usage of O, N, Z, S, C, X, V, F, A, minus, equals.
inline constexpr std::array<uint8_t, 11> kComboKeys = {18, 17, 29, 22, 6, 27, 25, 9, 4, 45, 46};

// A key's three code bytes.
struct KeyCodes {
    uint8_t type = 0;
    uint8_t value1 = 0;
    uint8_t value2 = 0;
    bool operator==(const KeyCodes&) const = default;
};

// The function categories of the key assignment editor.
enum class Category : uint8_t {
    None = 0,  // the key's default
    MouseButton,
    Swing,
    Wheel,
    Dpi,
    Fire,
    KeyboardKey,
    Media,
    System,
    Macro,
    GunKey,
    CombinedKey,
};

// What the editor's controls say: the category, the item of its combo
// (button, direction, DPI action, media key, system action, gun key,
// combined key) and its numbers.
struct Assignment {
    Category category = Category::None;
    int item = 0;
    int count = 1;      // swing, wheel: 1-127
    int delay = 0;      // swing, wheel: 0-15
    int speed = 0;      // swing, wheel: 0-15
    int interval = 50;  // fire: 10-255 (ms)
    int shots = 2;      // fire: 1-255
    int modifier = 0;   // keyboard key: check 0 (none) to 4 (LCtrl, LShift, LAlt, LWin)
    uint8_t usage = 0;  // keyboard key: the key's usage; 0 none
    int macro = -1;     // macro: its number; -1 none chosen
    int playMode = 0;   // macro: 0-3 'p' with the mode, 4 'q' cycled
    int cycles = 1;     // macro, play mode 4: 1-255
    bool operator==(const Assignment&) const = default;
};

// The numbers kept within what their bytes hold (the editor writes them
// back): count 1-127, delay and speed 0-15, interval 10-255, shots and
// cycles 1-255, items and modifiers within their lists.
Assignment Limited(Assignment a);
// The codes of an assignment (limited first); nothing for category None or
// a macro with none chosen (the caller keeps the key's default or its
// previous codes).
std::optional<KeyCodes> Encode(const Assignment& a);
// The assignment that codes show: the inverse of Encode. A macro number at
// or beyond `macroCount` shows no macro; codes of no category show None.
Assignment Decode(KeyCodes codes, std::size_t macroCount);

// The left button's codes, and whether key `key` of `keys` is the only one
// that has them now (the mouse would have no left button without it).
[[nodiscard]] bool IsLeftButton(const KeyAssignment& codes);
[[nodiscard]] bool OnlyLeftButton(std::span<const KeyListEntry> keys, std::size_t key);

// The name of a key's codes, as language keys to be translated one by one
// and shown joined with "+" (a modifier and a key: two parts), or a
// macro's name (`macroNames`, by macro number); empty when the codes name
// nothing.
std::vector<std::string> AssignmentName(uint8_t type, uint8_t value1, uint8_t value2,
                                        std::span<const std::string> macroNames = {});

}  // namespace vextar::keys
