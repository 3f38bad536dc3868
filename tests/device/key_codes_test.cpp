/*
 * Checks the key tables and the conversions between a key's three code bytes (type, value1,
 * value2), its display name, and the editable Assignment form. Joined joins the name parts from
 * AssignmentName with '+', using a fixed list of two macro names so macro codes can be checked by
 * name. Encode turns an Assignment into codes and clamps numbers that do not fit their bytes.
 * Decode reads codes back given a macro count, and the round-trip cases compare the result with
 * the expected shown form.
 */
#include "device/key_codes.h"

#include <gtest/gtest.h>

#include <string>

namespace vextar::keys {
namespace {

std::string Joined(uint8_t type, uint8_t v1, uint8_t v2) {
    // Macro numbers index this list from zero, so 0x70 with value1 1 is "Reload", and 2 or more
    // names no macro.
    const std::vector<std::string> macros = {"Fire", "Reload"};
    std::string out;
    for (const std::string& part : AssignmentName(type, v1, v2, macros)) {
        // A code that has no name yields no parts, so Joined returns an empty string.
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
    // Virtual key 191 appears in two rows, and the lookup must return the first.
    const KeyRow* slash = FindByVirtualKey(191);  // the first of its two rows
    ASSERT_NE(slash, nullptr);
    EXPECT_EQ(slash->value2, 56);
    EXPECT_STREQ(slash->name, "keyboard_key_/");
    const KeyRow* a = FindByVirtualKey('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, kTypeKeyboard);
    EXPECT_EQ(a->value2, 4);
    // A virtual key found in no row gives nullptr.
    EXPECT_EQ(FindByVirtualKey(999), nullptr);
}

// For type 0x20, value1 holds modifier bits and value2 the key: 0x03 sets bits 0 and 1, which name
// LCtrl then LShift. Codes with no name give an empty string, and an unknown type gives
// key_assignment_unknown.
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
        // On failure, prints the three bytes in hex.
        EXPECT_EQ(Joined(c.type, c.v1, c.v2), c.name)
            << std::hex << int{c.type} << "/" << int{c.v1} << "/" << int{c.v2};
    }
}

// Every category, controls to codes and back; numbers beyond their bytes
// are kept within them.
TEST(KeyCodes, EveryCategoryEncodesAndDecodes) {
    // Builds an Assignment of the given category, then lets the lambda fill in only the fields
    // that case needs.
    const auto make = [](Category c, auto&& set) {
        Assignment a;
        a.category = c;
        set(a);
        return a;
    };
    // In these cases, Swing's value1 holds delay in its high nibble and speed in its low nibble (5
    // and 2 give 0x52), and value2 is 0x80 for item 1 plus the count (0x80 + 20 = 0x94). Wheel
    // with item 1 stores the count negated: 3 becomes 0xFD. The limit cases clamp: wheel count 0
    // is shown as 1 (0xFF), swing count 200 becomes 127, delay and speed 17 become 15, fire
    // interval 7 becomes 10, and 300 shots become 255.
    const struct {
        Assignment in;
        KeyCodes codes;
        Assignment shown;  // what the codes show again
    } cases[] = {
        {make(Category::MouseButton, [](Assignment& a) { a.item = 2; }),
         {0x10, 0x02, 0x00},
         make(Category::MouseButton, [](Assignment& a) { a.item = 2; })},
        {make(Category::Swing,
              [](Assignment& a) { a.count = 20, a.delay = 5, a.speed = 2, a.item = 1; }),
         {0x11, 0x52, 0x94},
         make(Category::Swing,
              [](Assignment& a) { a.count = 20, a.delay = 5, a.speed = 2, a.item = 1; })},
        {make(Category::Wheel,
              [](Assignment& a) { a.count = 3, a.delay = 2, a.speed = 1, a.item = 1; }),
         {0x12, 0x21, 0xFD},
         make(Category::Wheel,
              [](Assignment& a) { a.count = 3, a.delay = 2, a.speed = 1, a.item = 1; })},
        {make(Category::Wheel, [](Assignment& a) { a.count = 3, a.delay = 2, a.speed = 1; }),
         {0x12, 0x21, 0x03},
         make(Category::Wheel, [](Assignment& a) { a.count = 3, a.delay = 2, a.speed = 1; })},
        // Limits: count 0 and 200, delay and speed 17, interval 7, shots 300.
        {make(Category::Wheel, [](Assignment& a) { a.count = 0, a.item = 1; }),
         {0x12, 0x00, 0xFF},
         make(Category::Wheel, [](Assignment& a) { a.count = 1, a.item = 1; })},
        {make(Category::Swing, [](Assignment& a) { a.count = 200, a.delay = 17, a.speed = 17; }),
         {0x11, 0xFF, 0x7F},
         make(Category::Swing, [](Assignment& a) { a.count = 127, a.delay = 15, a.speed = 15; })},
        {make(Category::Fire, [](Assignment& a) { a.interval = 7, a.shots = 300; }),
         {0x14, 10, 255},
         make(Category::Fire, [](Assignment& a) { a.interval = 10, a.shots = 255; })},
        {make(Category::Dpi, [](Assignment& a) { a.item = 2; }),
         {0x13, 3, 0},
         make(Category::Dpi, [](Assignment& a) { a.item = 2; })},
        {make(Category::KeyboardKey, [](Assignment& a) { a.usage = 4, a.modifier = 2; }),
         {0x20, 0x02, 0x04},
         make(Category::KeyboardKey, [](Assignment& a) { a.usage = 4, a.modifier = 2; })},
        {make(Category::Media, [](Assignment& a) { a.item = 17; }),
         {0x30, 0x8A, 0x01},
         make(Category::Media, [](Assignment& a) { a.item = 17; })},
        {make(Category::System, [](Assignment& a) { a.item = 2; }),
         {0x40, 4, 0},
         make(Category::System, [](Assignment& a) { a.item = 2; })},
        {make(Category::Macro, [](Assignment& a) { a.macro = 3, a.playMode = 4, a.cycles = 5; }),
         {0x71, 3, 5},
         make(Category::Macro, [](Assignment& a) { a.macro = 3, a.playMode = 4, a.cycles = 5; })},
        {make(Category::Macro, [](Assignment& a) { a.macro = 3, a.playMode = 1; }),
         {0x70, 3, 1},
         make(Category::Macro, [](Assignment& a) { a.macro = 3, a.playMode = 1; })},
        {make(Category::GunKey, [](Assignment& a) { a.item = 3; }),
         {0x72, 3, 0},
         make(Category::GunKey, [](Assignment& a) { a.item = 3; })},
        {make(Category::CombinedKey, [](Assignment& a) { a.item = 4; }),
         {0x20, 0x10, 6},
         make(Category::CombinedKey, [](Assignment& a) { a.item = 4; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.in.category));
        // Encode returns no codes when the assignment cannot be expressed as codes.
        const std::optional<KeyCodes> codes = Encode(c.in);
        ASSERT_TRUE(codes);
        EXPECT_EQ(*codes, c.codes) << std::hex << int{codes->type} << "/" << int{codes->value1}
                                   << "/" << int{codes->value2};
        // Decoding with a macro count of 4 gives the form the user would see again, which after
        // clamping may differ from the input.
        EXPECT_EQ(Decode(*codes, 4), c.shown);
    }
    // A default Assignment, with no category set, has nothing to encode.
    Assignment none;
    EXPECT_FALSE(Encode(none));
    Assignment noMacro;
    // A Macro assignment with no macro number chosen cannot be encoded.
    noMacro.category = Category::Macro;
    EXPECT_FALSE(Encode(noMacro));
    // A macro number equal to the macro count shows no macro.
    EXPECT_EQ(Decode({0x70, 4, 0}, 4).macro, -1);
    EXPECT_EQ(Decode({0x70, 3, 0}, 4).macro, 3);
}

}  // namespace
}  // namespace vextar::keys
