/*
 * Translates a key's three assignment bytes (type, value 1, value 2) into the language keys shown
 * for it, and converts between those bytes and the editable Assignment form. AssignmentName
 * switches on the type byte and looks values up in kKeyboard, the media usage table, the edit
 * names or the caller's macro names; it gives an empty list for values it cannot name. Encode
 * first clamps an Assignment through Limited and then packs it into KeyCodes. Decode reads
 * KeyCodes back, leaving the category at its default when a value matches no table. KeyboardTable
 * and FindByVirtualKey expose kKeyboard to callers.
 */
#include "device/key_codes.h"

#include <algorithm>

namespace vextar::keys {

namespace {

// Rows carry virtualKey, type, value1, value2 and name. Every lookup scans them in this order and
// stops at the first match, so of two rows with the same looked-up value the earlier one wins. The
// names are language keys and are returned as written.
constexpr KeyRow kKeyboard[] = {{162, 0x20, 1, 0, "keyboard_key_LCtrl"},
                                {160, 0x20, 2, 0, "keyboard_key_LShift"},
                                {164, 0x20, 4, 0, "keyboard_key_LAlt"},
                                {91, 0x20, 8, 0, "keyboard_key_LWin"},
                                {163, 0x20, 16, 0, "keyboard_key_RCtrl"},
                                {161, 0x20, 32, 0, "keyboard_key_RShift"},
                                {165, 0x20, 64, 0, "keyboard_key_RAlt"},
                                {92, 0x20, 128, 0, "keyboard_key_RWin"},
                                {65, 0x20, 0, 4, "keyboard_key_A"},
                                {66, 0x20, 0, 5, "keyboard_key_B"},
                                {67, 0x20, 0, 6, "keyboard_key_C"},
                                {68, 0x20, 0, 7, "keyboard_key_D"},
                                {69, 0x20, 0, 8, "keyboard_key_E"},
                                {70, 0x20, 0, 9, "keyboard_key_F"},
                                {71, 0x20, 0, 10, "keyboard_key_G"},
                                {72, 0x20, 0, 11, "keyboard_key_H"},
                                {73, 0x20, 0, 12, "keyboard_key_I"},
                                {74, 0x20, 0, 13, "keyboard_key_J"},
                                {75, 0x20, 0, 14, "keyboard_key_K"},
                                {76, 0x20, 0, 15, "keyboard_key_L"},
                                {77, 0x20, 0, 16, "keyboard_key_M"},
                                {78, 0x20, 0, 17, "keyboard_key_N"},
                                {79, 0x20, 0, 18, "keyboard_key_O"},
                                {80, 0x20, 0, 19, "keyboard_key_P"},
                                {81, 0x20, 0, 20, "keyboard_key_Q"},
                                {82, 0x20, 0, 21, "keyboard_key_R"},
                                {83, 0x20, 0, 22, "keyboard_key_S"},
                                {84, 0x20, 0, 23, "keyboard_key_T"},
                                {85, 0x20, 0, 24, "keyboard_key_U"},
                                {86, 0x20, 0, 25, "keyboard_key_V"},
                                {87, 0x20, 0, 26, "keyboard_key_W"},
                                {88, 0x20, 0, 27, "keyboard_key_X"},
                                {89, 0x20, 0, 28, "keyboard_key_Y"},
                                {90, 0x20, 0, 29, "keyboard_key_Z"},
                                {49, 0x20, 0, 30, "keyboard_key_1"},
                                {50, 0x20, 0, 31, "keyboard_key_2"},
                                {51, 0x20, 0, 32, "keyboard_key_3"},
                                {52, 0x20, 0, 33, "keyboard_key_4"},
                                {53, 0x20, 0, 34, "keyboard_key_5"},
                                {54, 0x20, 0, 35, "keyboard_key_6"},
                                {55, 0x20, 0, 36, "keyboard_key_7"},
                                {56, 0x20, 0, 37, "keyboard_key_8"},
                                {57, 0x20, 0, 38, "keyboard_key_9"},
                                {48, 0x20, 0, 39, "keyboard_key_0"},
                                {13, 0x20, 0, 40, "keyboard_key_Enter"},
                                {27, 0x20, 0, 41, "keyboard_key_Esc"},
                                {8, 0x20, 0, 42, "keyboard_key_BackSpace"},
                                {9, 0x20, 0, 43, "keyboard_key_Tab"},
                                {32, 0x20, 0, 44, "keyboard_key_Space"},
                                {189, 0x20, 0, 45, "keyboard_key_-"},
                                {187, 0x20, 0, 46, "keyboard_key_="},
                                {219, 0x20, 0, 47, "keyboard_key_["},
                                {221, 0x20, 0, 48, "keyboard_key_]"},
                                {220, 0x20, 0, 49, "keyboard_key_xiegang"},
                                {186, 0x20, 0, 51, "keyboard_key_;"},
                                {222, 0x20, 0, 52, "keyboard_key_'"},
                                {192, 0x20, 0, 53, "keyboard_key_`"},
                                {188, 0x20, 0, 54, "keyboard_key_<"},
                                {190, 0x20, 0, 55, "keyboard_key_."},
                                {191, 0x20, 0, 56, "keyboard_key_/"},
                                {20, 0x20, 0, 57, "keyboard_key_Caplk"},
                                {112, 0x20, 0, 58, "keyboard_key_F1"},
                                {113, 0x20, 0, 59, "keyboard_key_F2"},
                                {114, 0x20, 0, 60, "keyboard_key_F3"},
                                {115, 0x20, 0, 61, "keyboard_key_F4"},
                                {116, 0x20, 0, 62, "keyboard_key_F5"},
                                {117, 0x20, 0, 63, "keyboard_key_F6"},
                                {118, 0x20, 0, 64, "keyboard_key_F7"},
                                {119, 0x20, 0, 65, "keyboard_key_F8"},
                                {120, 0x20, 0, 66, "keyboard_key_F9"},
                                {121, 0x20, 0, 67, "keyboard_key_F10"},
                                {122, 0x20, 0, 68, "keyboard_key_F11"},
                                {123, 0x20, 0, 69, "keyboard_key_F12"},
                                {44, 0x20, 0, 70, "keyboard_key_Print Scr"},
                                {145, 0x20, 0, 71, "keyboard_key_Scroll Lock"},
                                {19, 0x20, 0, 72, "keyboard_key_Pause"},
                                {45, 0x20, 0, 73, "keyboard_key_Insert"},
                                {36, 0x20, 0, 74, "keyboard_key_Home"},
                                {33, 0x20, 0, 75, "keyboard_key_Page Up"},
                                {46, 0x20, 0, 76, "keyboard_key_Delete"},
                                {35, 0x20, 0, 77, "keyboard_key_End"},
                                {34, 0x20, 0, 78, "keyboard_key_Page Down"},
                                {39, 0x20, 0, 79, "keyboard_key_Right"},
                                {37, 0x20, 0, 80, "keyboard_key_Left"},
                                {40, 0x20, 0, 81, "keyboard_key_Down"},
                                {38, 0x20, 0, 82, "keyboard_key_Up"},
                                {144, 0x20, 0, 83, "keyboard_key_Num Lock"},
                                {111, 0x20, 0, 84, "keyboard_key_Num /"},
                                {106, 0x20, 0, 85, "keyboard_key_Num *"},
                                {109, 0x20, 0, 86, "keyboard_key_Num -"},
                                {107, 0x20, 0, 87, "keyboard_key_Num +"},
                                {257, 0x20, 0, 88, "keyboard_key_Num Enter"},
                                {97, 0x20, 0, 89, "keyboard_key_Num 1"},
                                {98, 0x20, 0, 90, "keyboard_key_Num 2"},
                                {99, 0x20, 0, 91, "keyboard_key_Num 3"},
                                {100, 0x20, 0, 92, "keyboard_key_Num 4"},
                                {101, 0x20, 0, 93, "keyboard_key_Num 5"},
                                {102, 0x20, 0, 94, "keyboard_key_Num 6"},
                                {103, 0x20, 0, 95, "keyboard_key_Num 7"},
                                {104, 0x20, 0, 96, "keyboard_key_Num 8"},
                                {105, 0x20, 0, 97, "keyboard_key_Num 9"},
                                {96, 0x20, 0, 98, "keyboard_key_Num 0"},
                                {110, 0x20, 0, 99, "keyboard_key_Decimal"},
                                {93, 0x20, 0, 101, "keyboard_key_App"},
                                {226, 0x20, 0, 100, "keyboard_key_K45"},
                                {193, 0x20, 0, 135, "keyboard_key_K56"},
                                {255, 0x20, 0, 137, "keyboard_key_K14"},
                                {194, 0x20, 0, 133, "keyboard_key_K107"},
                                {235, 0x20, 0, 139, "keyboard_key_K131"},
                                {255, 0x20, 0, 138, "keyboard_key_K132"},
                                {255, 0x20, 0, 136, "keyboard_key_K133"},
                                {233, 0x20, 0, 145, "keyboard_key_K150"},
                                {255, 0x20, 0, 144, "keyboard_key_K151"},
                                {191, 0x20, 0, 50, "keyboard_key_K42"},
                                {183, 0x30, 146, 1, "keyboard_key_Launch App2"},
                                {172, 0x30, 35, 2, "keyboard_key_Browaer Home"},
                                {179, 0x30, 205, 0, "keyboard_key_Media Play Pause"},
                                {170, 0x30, 33, 2, "keyboard_key_Browser Search"},
                                {180, 0x30, 138, 1, "keyboard_key_Launch Mail"},
                                {175, 0x30, 233, 0, "keyboard_key_Volume Up"},
                                {173, 0x30, 226, 0, "keyboard_key_Volume Mute"},
                                {178, 0x30, 183, 0, "keyboard_key_Media Stop"},
                                {174, 0x30, 234, 0, "keyboard_key_Volume Down"},
                                {171, 0x30, 42, 2, "keyboard_key_Browser Favorites"},
                                {167, 0x30, 37, 2, "keyboard_key_Browser ForWard"},
                                {166, 0x30, 36, 2, "keyboard_key_Browser Back"},
                                {177, 0x30, 182, 0, "keyboard_key_Media Prev Track"},
                                {176, 0x30, 181, 0, "keyboard_key_Media Next Track"},
                                {182, 0x30, 148, 1, "keyboard_key_Computer"},
                                {168, 0x30, 39, 2, "keyboard_key_Browser Refresh"},
                                {169, 0x30, 38, 2, "wed_stop"},
                                {181, 0x30, 131, 1, "keyboard_key_Launch Media Select"},
                                {259, 0x40, 1, 0, "keyboard_key_Power"},
                                {260, 0x40, 2, 0, "keyboard_key_Sleep"},
                                {261, 0x40, 4, 0, "keyboard_key_Wakeup"},
                                {0, 0xD0, 162, 1, "keyboard_key_M1"},
                                {0, 0xD0, 162, 2, "keyboard_key_M2"},
                                {0, 0xD0, 162, 3, "keyboard_key_M3"},
                                {0, 0xD0, 162, 4, "keyboard_key_M4"},
                                {0, 0xD0, 162, 5, "keyboard_key_M5"},
                                {0, 0xA0, 1, 0, "keyboard_key_FN"},
                                {0, 0xA0, 27, 0, "keyboard_key_GM"}};

// Parallel to kMediaUsages: the name at index i belongs to usage i, and the static_assert keeps
// the two arrays the same length.
constexpr const char* kMediaNames[] = {
    "media_text",    "media_play",   "media_stop", "media_prev",  "media_next", "media_vol_sub",
    "media_vol_add", "media_mute",   "web_text",   "web_refresh", "wed_stop",   "wed_back",
    "wed_forward",   "wed_favorite", "web_search", "media_mypc",  "media_calc", "media_mail"};
static_assert(std::size(kMediaNames) == kMediaUsages.size());

// Indexed directly by value 2 of a type 0x22 assignment; values past the end get no name.
constexpr const char* kEditNames[] = {"custem_open",  "custem_new",  "custem_undo",
                                      "custem_save",  "custem_copy", "custem_cut",
                                      "custem_paste", "custem_find", "custem_select_all"};

// Wraps one language key as a name of a single part.
std::vector<std::string> One(const char* name) {
    return {name};
}

// Type 0x00 or 0x20: a row with these values, else each modifier bit of
// value 1 and then the key of value 2.
std::vector<std::string> KeyboardName(uint8_t value1, uint8_t value2) {
    // This compares value 1 and value 2 only, not the row's type, so a row of any type with the
    // same pair names the whole assignment.
    for (const KeyRow& row : kKeyboard) {
        if (row.value1 == value1 && row.value2 == value2) {
            return One(row.name);
        }
    }
    // Checked after the table, so a row whose two values are both zero would win over
    // com_key_nothing.
    if (value1 == 0 && value2 == 0) {
        return One("com_key_nothing");
    }
    // Example: value 1 = 3 with value 2 = 4, when no row matches that pair exactly, gives the row
    // of bit 1, then the row of bit 2, then the row with value 1 zero and value 2 four.
    std::vector<std::string> parts;
    for (const KeyRow& row : kKeyboard) {
        // The modifiers are the rows of one bit of value 1 and no key.
        if (row.type == kTypeKeyboard && row.value2 == 0 && (value1 & row.value1) != 0) {
            parts.emplace_back(row.name);
        }
    }
    // With no key byte only the modifiers are named. An unknown key byte adds nothing, so value 1
    // bits with no rows plus an unknown key leave the list empty.
    if (value2 != 0) {
        for (const KeyRow& row : kKeyboard) {
            if (row.type == kTypeKeyboard && row.value1 == 0 && row.value2 == value2) {
                parts.emplace_back(row.name);
                // Only the first key row with that value 2 is taken.
                break;
            }
        }
    }
    return parts;
}

}  // namespace

// A view of the static table, valid for the whole program.
std::span<const KeyRow> KeyboardTable() {
    return kKeyboard;
}

// Linear scan that returns nullptr when no row has that virtual key.
const KeyRow* FindByVirtualKey(int virtualKey) {
    const auto* row =
        std::find_if(std::begin(kKeyboard), std::end(kKeyboard),
                     [virtualKey](const KeyRow& r) { return r.virtualKey == virtualKey; });
    return row == std::end(kKeyboard) ? nullptr : row;
}

// An empty result means a known type whose values cannot be named; only a type byte missing from
// the switch gives key_assignment_unknown. The macro types return the caller's macro name as the
// one part, not a language key.
std::vector<std::string> AssignmentName(uint8_t type, uint8_t value1, uint8_t value2,
                                        std::span<const std::string> macroNames) {
    switch (type) {
        case kTypeMouseButton: {
            static constexpr const char* kNames[] = {"mouse_key_left", "mouse_key_middle",
                                                     "mouse_key_right", "mouse_key_forward",
                                                     "mouse_key_back"};
            // kNames[i] is read at each index of kButtonValues, so the two arrays must have the
            // same length.
            for (std::size_t i = 0; i < kButtonValues.size(); ++i) {
                if (kButtonValues[i] == value1) {
                    return One(kNames[i]);
                }
            }
            // An unknown button value gives an empty name.
            return {};
        }
        case kTypeSwing:
            // Only bit 7 of value 2 picks the direction; the low bits do not change the name.
            return One((value2 & 0x80) != 0 ? "mouse_key_right_Swing" : "mouse_key_left_Swing");
        case kTypeWheel:
            return One((value2 & 0x80) != 0 ? "mouse_key_down_Swing" : "mouse_key_up_Swing");
        case kTypeDpi:
            // Value 1 of 1, 2 or 3 maps to index 0, 1 or 2; for example, 3 gives
            // mouse_key_DPI_loop.
            if (value1 >= 1 && value1 <= 3) {
                static constexpr const char* kNames[] = {"mouse_key_DPI_add", "mouse_key_DPI_sub",
                                                         "mouse_key_DPI_loop"};
                return One(kNames[value1 - 1]);
            }
            return {};
        case kTypeFire:
            return One("mouse_key_fire_key");
        case kTypeDpiShift:
            return One("mouse_key_DPI_shift");
        case 0x22:
            if (value1 == 0 && value2 < std::size(kEditNames)) {
                return One(kEditNames[value2]);
            }
            return {};
        case 0x23:
            // Named only when both values are zero.
            return value1 == 0 && value2 == 0 ? One("show_window") : std::vector<std::string>{};
        case kTypeMedia: {
            // Value 1 is the low byte and value 2 the high byte, the same split that Encode
            // writes.
            const auto usage = static_cast<uint16_t>(value1 | (value2 << 8));
            for (std::size_t i = 0; i < kMediaUsages.size(); ++i) {
                if (kMediaUsages[i] == usage) {
                    return One(kMediaNames[i]);
                }
            }
            return {};
        }
        case kTypeSystem:
            if (value2 == 0 && value1 == 1) {
                return One("system_power");
            }
            if (value2 == 0 && value1 == 2) {
                return One("system_sleep");
            }
            if (value2 == 0 && value1 == 4) {
                return One("system_wake_up");
            }
            return {};
        case kTypeMacro:
        case kTypeMacroCycle:
            // Value 1 indexes the caller's macro names; with an empty span no macro is named.
            if (value1 < macroNames.size()) {
                return {macroNames[value1]};
            }
            return {};
        case kTypeGunKey:
            // Value 1 of 0 to 3 picks the name directly.
            if (value1 <= 3) {
                static constexpr const char* kNames[] = {"gun_1_txt", "gun_2_txt", "gun_3_txt",
                                                         "gun_4_txt"};
                return One(kNames[value1]);
            }
            return {};
        case 0xA0:
            // Value 1 of 2 or 0 is handled before the table and never reaches the row search; any
            // other value needs a type 0xA0 row with both values equal.
            if (value1 == 2) {
                return One("mouse_key_smart_key");
            }
            if (value1 == 0) {
                return One("com_key_nothing");
            }
            for (const KeyRow& row : kKeyboard) {
                if (row.type == 0xA0 && row.value1 == value1 && row.value2 == value2) {
                    return One(row.name);
                }
            }
            return {};
        case 0x00:
        case kTypeKeyboard:
            return KeyboardName(value1, value2);
        case 0x15:
        case 0x21:
        case 0x50:
        case 0x60:
        case 0xB0:
        case 0xC0:
            return {};
        default:
            // A type the program does not know: a language key, so the user
            // reads it in the interface's language.
            return One("key_assignment_unknown");
    }
}

namespace {

int Clamp(int v, int lo, int hi) {
    return std::clamp(v, lo, hi);
}

// The combo items of the categories that have one: how many.
int ItemCount(Category c) {
    // Limited caps item at this count minus one. Categories without a list, and None, return 1, so
    // their item is forced to 0.
    switch (c) {
        case Category::MouseButton:
            return static_cast<int>(kButtonValues.size());
        case Category::Swing:
        case Category::Wheel:
            return 2;
        case Category::Dpi:
        case Category::System:
            return 3;
        case Category::Media:
            return static_cast<int>(kMediaUsages.size());
        case Category::GunKey:
            return 4;
        case Category::CombinedKey:
            return static_cast<int>(kComboKeys.size());
        default:
            return 1;
    }
}

// Indexed by a System item: items 0, 1 and 2 encode value 1 as 1, 2 and 4, the same values that
// AssignmentName names.
constexpr std::array<uint8_t, 3> kSystemValues = {1, 2, 4};

// First index of value in table, or nothing when it is absent; Decode uses this to turn bytes back
// into item positions.
template <typename T, std::size_t N>
std::optional<int> IndexOf(const std::array<T, N>& table, T value) {
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i] == value) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

}  // namespace

bool IsLeftButton(const KeyAssignment& codes) {
    return codes.kind == kTypeMouseButton && codes.a == 1 && codes.b == 0;
}

// False when key is out of range or is not the left button; true only when no other key in keys is
// also the left button.
bool OnlyLeftButton(std::span<const KeyListEntry> keys, std::size_t key) {
    if (key >= keys.size() || !IsLeftButton(keys[key].current)) {
        return false;
    }
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (k != key && IsLeftButton(keys[k].current)) {
            return false;
        }
    }
    return true;
}

// Every field is clamped, not only those of the assignment's category. For example, count 0
// becomes 1, interval 5 becomes 10 and delay 20 becomes 15.
Assignment Limited(Assignment a) {
    a.item = Clamp(a.item, 0, ItemCount(a.category) - 1);
    a.count = Clamp(a.count, 1, 127);
    a.delay = Clamp(a.delay, 0, 15);
    a.speed = Clamp(a.speed, 0, 15);
    a.interval = Clamp(a.interval, 10, 255);
    a.shots = Clamp(a.shots, 1, 255);
    // Modifier 0 means none; 1 to 4 each pick a single bit in Encode.
    a.modifier = Clamp(a.modifier, 0, 4);
    // Play mode 4 selects the cycling macro type, while modes 0 to 3 travel as value 2.
    a.playMode = Clamp(a.playMode, 0, 4);
    a.cycles = Clamp(a.cycles, 1, 255);
    return a;
}

std::optional<KeyCodes> Encode(const Assignment& raw) {
    // Clamping first keeps the item index in range for the tables indexed below, as long as
    // ItemCount matches their sizes.
    const Assignment a = Limited(raw);
    const auto u8 = [](int v) { return static_cast<uint8_t>(v); };
    // Delay goes in the high four bits and speed in the low four: delay 2 and speed 5 give 2 * 16
    // + 5 = 37.
    const uint8_t timing = u8(a.delay * 16 + a.speed);
    switch (a.category) {
        case Category::MouseButton:
            return KeyCodes{kTypeMouseButton, kButtonValues[static_cast<std::size_t>(a.item)], 0};
        case Category::Swing:
            // Bit 7 marks the second direction (item 1): count 3 with item 1 gives 3 | 0x80 = 131.
            return KeyCodes{kTypeSwing, timing, u8(a.count | (a.item == 1 ? 0x80 : 0))};
        // A downward count of 3 gives 256 - 3 = 253. Its bit 7 is set, which is how Decode and
        // AssignmentName tell down from up.
        case Category::Wheel:
            // Down: the negative count as a signed byte.
            return KeyCodes{kTypeWheel, timing, u8(a.item == 1 ? 256 - a.count : a.count)};
        case Category::Dpi:
            // Items 0 to 2 become value 1 of 1 to 3, the range that Decode and AssignmentName
            // accept.
            return KeyCodes{kTypeDpi, u8(a.item + 1), 0};
        case Category::Fire:
            return KeyCodes{kTypeFire, u8(a.interval), u8(a.shots)};
        case Category::KeyboardKey:
            // Modifier n becomes the single bit 1 << (n - 1), so modifier 3 gives 4; the key usage
            // goes unchanged into value 2.
            return KeyCodes{kTypeKeyboard, u8(a.modifier == 0 ? 0 : 1 << (a.modifier - 1)),
                            a.usage};
        case Category::Media: {
            const uint16_t usage = kMediaUsages[static_cast<std::size_t>(a.item)];
            // The usage is split low byte first: usage 0x1234 would give value 1 0x34 and value 2
            // 0x12.
            return KeyCodes{kTypeMedia, u8(usage & 0xFF), u8(usage >> 8)};
        }
        case Category::System:
            return KeyCodes{kTypeSystem, kSystemValues[static_cast<std::size_t>(a.item)], 0};
        case Category::Macro:
            // Limited does not clamp macro, so an index outside 0 to 255 yields no codes rather
            // than a wrapped byte.
            if (a.macro < 0 || a.macro > 255) {
                return std::nullopt;
            }
            // Play mode 4 carries the cycle count in value 2 under its own type; the other modes
            // carry the mode itself.
            if (a.playMode == 4) {
                return KeyCodes{kTypeMacroCycle, u8(a.macro), u8(a.cycles)};
            }
            return KeyCodes{kTypeMacro, u8(a.macro), u8(a.playMode)};
        case Category::GunKey:
            return KeyCodes{kTypeGunKey, u8(a.item), 0};
        case Category::CombinedKey:
            // Combined keys share the keyboard type with value 1 fixed at 0x10, which Decode
            // checks before it reads a plain key.
            return KeyCodes{kTypeKeyboard, 0x10, kComboKeys[static_cast<std::size_t>(a.item)]};
        case Category::None:
            break;
    }
    // Reached only for Category::None.
    return std::nullopt;
}

// Starts from a default Assignment and fills only the fields that the type byte carries; bytes
// that match no table leave the default category. macroCount bounds the macro index.
Assignment Decode(KeyCodes c, std::size_t macroCount) {
    Assignment a;
    switch (c.type) {
        case kTypeMouseButton:
            if (const auto i = IndexOf(kButtonValues, c.value1)) {
                a.category = Category::MouseButton;
                a.item = *i;
            }
            break;
        case kTypeSwing:
        case kTypeWheel: {
            a.category = c.type == kTypeSwing ? Category::Swing : Category::Wheel;
            // This is the inverse of Encode's timing byte: 37 gives delay 2 and speed 5.
            a.delay = c.value1 >> 4;
            a.speed = c.value1 & 0x0F;
            const bool second = (c.value2 & 0x80) != 0;
            a.item = second ? 1 : 0;
            // A downward wheel counts back from 256, so 253 gives 3. Otherwise the low seven bits
            // are kept, so a swing value of 131 gives 3.
            a.count = c.type == kTypeWheel && second ? 256 - c.value2 : c.value2 & 0x7F;
            break;
        }
        case kTypeDpi:
            if (c.value1 >= 1 && c.value1 <= 3) {
                a.category = Category::Dpi;
                a.item = c.value1 - 1;
            }
            break;
        case kTypeFire:
            a.category = Category::Fire;
            a.interval = c.value1;
            a.shots = c.value2;
            break;
        case kTypeKeyboard:
            // A value 1 of 0x10 that matches no combined key falls through and is read as a plain
            // key.
            if (c.value1 == 0x10) {
                if (const auto i = IndexOf(kComboKeys, c.value2)) {
                    a.category = Category::CombinedKey;
                    a.item = *i;
                    break;
                }
            }
            a.category = Category::KeyboardKey;
            a.usage = c.value2;
            // Only a single-bit value 1 of 1, 2, 4 or 8 sets a modifier, as 1 to 4. Any other
            // value, such as 0x10 or two bits at once, leaves modifier as the default Assignment
            // holds it.
            for (int n = 1; n <= 4; ++n) {
                if (c.value1 == (1 << (n - 1))) {
                    a.modifier = n;
                }
            }
            break;
        case kTypeMedia:
            if (const auto i =
                    IndexOf(kMediaUsages, static_cast<uint16_t>(c.value1 | (c.value2 << 8)))) {
                a.category = Category::Media;
                a.item = *i;
            }
            break;
        case kTypeSystem:
            // Value 1 must be in kSystemValues and value 2 must be zero.
            if (const auto i = IndexOf(kSystemValues, c.value1); i && c.value2 == 0) {
                a.category = Category::System;
                a.item = *i;
            }
            break;
        case kTypeMacro:
        case kTypeMacroCycle:
            a.category = Category::Macro;
            // An index at or past macroCount is marked -1, which Encode then refuses.
            a.macro = c.value1 < macroCount ? c.value1 : -1;
            if (c.type == kTypeMacroCycle) {
                a.playMode = 4;
                a.cycles = c.value2;
            } else {
                // Play modes above 3 fall back to 0; the cycling mode comes only from the type
                // byte.
                a.playMode = c.value2 <= 3 ? c.value2 : 0;
            }
            break;
        case kTypeGunKey:
            if (c.value1 <= 3) {
                a.category = Category::GunKey;
                a.item = c.value1;
            }
            break;
        // Types such as 0x00, 0x22, 0x23 and 0xA0, which AssignmentName can name, decode to the
        // default Assignment.
        default:
            break;
    }
    return a;
}

}  // namespace vextar::keys
