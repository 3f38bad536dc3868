/*
 * Checks the mapping of X keysyms and X keycodes to virtual key codes, row by row from tables of
 * named keys. Shifted symbols take the code of their unshifted key, and keys outside the mapping
 * give 0.
 */
#include "ui/virtual_keys.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vextar::ui {
namespace {

// "?" gives 191 like "/", and "!" gives 49 like "1", so the code names the key and not the symbol.
TEST(VirtualKeys, KeysymsGiveTheirKeysCode) {
    struct Row {
        const char* key;
        uint32_t keysym;
        uint32_t code;
    };
    const Row rows[] = {
        {"a", 0x61, 65},
        {"Z", 0x5a, 90},
        {"0", 0x30, 48},
        {"9", 0x39, 57},
        {"Return", 0xff0d, 13},
        {"ISO_Left_Tab", 0xfe20, 9},
        {"slash", 0x2f, 191},
        {"question (shifted slash)", 0x3f, 191},
        {"exclam (shifted 1)", 0x21, 49},
        {"parenright (shifted 0)", 0x29, 48},
        {"less (ISO key left of Z)", 0x3c, 226},
        {"F1", 0xffbe, 112},
        {"F12", 0xffc9, 123},
        {"Next", 0xff56, 34},
        {"Delete", 0xffff, 46},
        {"KP_0", 0xffb0, 96},
        {"KP_9", 0xffb9, 105},
        {"KP_End (Num Lock off)", 0xff9c, 97},
        {"KP_Delete (Num Lock off)", 0xff9f, 110},
        {"KP_Enter", 0xff8d, kVkKeypadEnter},
        {"Shift_R", 0xffe2, 161},
        {"ISO_Level3_Shift", 0xfe03, 165},
        {"Super_L", 0xffeb, 91},
        {"XF86AudioPlay", 0x1008ff14, 179},
        {"XF86AudioLowerVolume", 0x1008ff11, 174},
        {"XF86WakeUp", 0x1008ff2b, kVkWakeUp},
        {"unknown: udiaeresis", 0xfc, 0},
        {"unknown: F13", 0xffca, 0},
        {"unknown: XF86 keysym next to ours", 0x1008ff10, 0},
        {"unknown: zero", 0, 0},
    };
    for (const Row& row : rows) {
        // The key name is streamed so that a failure shows which row broke.
        EXPECT_EQ(VirtualKeyFromKeysym(row.keysym), row.code) << row.key;
    }
}

// Keycode 38 is input code 30 plus 8. Keycodes below 8, keycodes of no key, and ones past the
// table all give 0.
TEST(VirtualKeys, KeycodesGiveTheKeyAtTheirPlace) {
    const struct {
        const char* key;
        uint32_t keycode;
        uint32_t code;
    } rows[] = {
        {"A (input code 30)", 38, 65},
        {"Q", 24, 81},
        {"comma", 59, 188},
        {"the key left of Z", 94, 226},
        {"1", 10, 49},
        {"Shift_R", 62, 161},
        {"Control_R", 105, 163},
        {"KP Enter", 104, kVkKeypadEnter},
        {"KP 1 / End", 87, 97},
        {"Menu", 135, 93},
        {"none below 8", 7, 0},
        {"a keycode of no key here", 250, 0},
        {"a keycode past the table", 100000, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(VirtualKeyFromXKeycode(row.keycode), row.code) << row.key;
    }
}

}  // namespace
}  // namespace vextar::ui
