#include "device/key_codes.h"

#include <gtest/gtest.h>

#include <string>

namespace vextar::keys {
namespace {

std::string Joined(uint8_t type, uint8_t v1, uint8_t v2) {
    const std::vector<std::string> macros = {"Fire", "Reload"};
    std::string out;
    for (const std::string& part : AssignmentName(type, v1, v2, macros)) {
        out += (out.empty() ? "" : "+") + part;
    }
    return out;
}

TEST(KeyCodes, TheKeyboardTableHasItsRowsInOrder) {
    const std::span<const KeyRow> rows = KeyboardTable();
    ASSERT_EQ(rows.size(), 142U);
    EXPECT_STREQ(rows[0].name, "keyboard_key_LCtrl");
    EXPECT_STREQ(rows[130].name, "wed_stop");
    EXPECT_STREQ(rows[141].name, "keyboard_key_GM");
    const KeyRow* slash = FindByVirtualKey(191);  // the first of its two rows
    ASSERT_NE(slash, nullptr);
    EXPECT_EQ(slash->value2, 56);
    EXPECT_STREQ(slash->name, "keyboard_key_/");
    const KeyRow* a = FindByVirtualKey('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, kTypeKeyboard);
    EXPECT_EQ(a->value2, 4);
    EXPECT_EQ(FindByVirtualKey(999), nullptr);
}

TEST(KeyCodes, NamesOfEveryKindOfCode) {
    const struct {
        uint8_t type, v1, v2;
        const char* name;
    } cases[] = {
        {0x20, 0x02, 0x04, "keyboard_key_LShift+keyboard_key_A"},
        {0x20, 0x00, 0x04, "keyboard_key_A"},
        {0x20, 0x00, 0x00, "com_key_nothing"},
        // Several modifiers: each set bit, then the key.
        {0x20, 0x03, 0x00, "keyboard_key_LCtrl+keyboard_key_LShift"},
        {0x20, 0x03, 0x04, "keyboard_key_LCtrl+keyboard_key_LShift+keyboard_key_A"},
        {0x20, 0x01, 0x06, "keyboard_key_LCtrl+keyboard_key_C"},
        {0x12, 0x21, 0xFD, "mouse_key_down_Swing"},
        {0x12, 0x21, 0x03, "mouse_key_up_Swing"},
        {0x11, 0x52, 0x94, "mouse_key_right_Swing"},
        {0x10, 0x02, 0x00, "mouse_key_right"},
        {0x10, 0x03, 0x00, ""},
        {0x13, 0x03, 0x00, "mouse_key_DPI_loop"},
        {0x14, 0x32, 0x02, "mouse_key_fire_key"},
        {0x30, 0xCD, 0x00, "media_play"},
        {0x30, 0x8A, 0x01, "media_mail"},
        {0x40, 0x04, 0x00, "system_wake_up"},
        {0x70, 0x01, 0x00, "Reload"},
        {0x71, 0x02, 0x05, ""},  // a macro number equal to the count
        {0x72, 0x03, 0x00, "gun_4_txt"},
        {0xA0, 0x1B, 0x00, "keyboard_key_GM"},
        {0xA0, 0x02, 0x00, "mouse_key_smart_key"},
        {0x22, 0x00, 0x08, "custem_select_all"},
        {0x50, 0x00, 0x00, ""},
        {0x99, 0x00, 0x00, "key_assignment_unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Joined(c.type, c.v1, c.v2), c.name)
            << std::hex << int{c.type} << "/" << int{c.v1} << "/" << int{c.v2};
    }
}

}  // namespace
}  // namespace vextar::keys
