// The key assignment panel built from its skin: records shown and built
// back, numbers kept within their bytes, keys pressed into the key text.

#include "editors/key_set_control.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/page_widgets.h"
#include "ui/controls.h"
#include "ui/dialog_builder.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"
#include "ui/widgets/widgets.h"

namespace vextar::editors {
namespace {

// Sets only kind, a and b, so every other member of the KeyAssignment keeps its default value.
// These three bytes are what Codes prints and what the tests compare.
KeyAssignment Codes3(uint8_t kind, uint8_t a, uint8_t b) {
    KeyAssignment k;
    k.kind = kind;
    k.a = a;
    k.b = b;
    return k;
}

// A key's record; its default is the left button unless given.
KeyListEntry Record(uint8_t kind, uint8_t a, uint8_t b,
                    KeyAssignment defaults = Codes3(0x10, 1, 0)) {
    KeyListEntry e;
    e.current = Codes3(kind, a, b);
    e.defaults = defaults;
    return e;
}

// Prints the three bytes as two-digit lowercase hex separated by spaces: kind 0x12, a 0x21, b 0xFD
// reads "12 21 fd". Comparing these strings makes a failing expectation show readable codes. The
// eight characters plus the terminator fit the 16-byte buffer.
std::string Codes(const KeyAssignment& k) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x %02x %02x", k.kind, k.a, k.b);
    return text;
}

// Builds the real panel from the skin's KeySetControl.xml and keeps a raw pointer to it, while
// manager_ owns the dialog tree for the fixture's life. Only four macro names are set, so a record
// that names a macro past them has nothing to select.
class KeyPanel : public ::testing::Test {
  protected:
    void SetUp() override {
        // Widget classes are registered before the builder runs, so it can create the skin's
        // control types by name.
        ui::RegisterWidgetClasses();
        manager_.SetResourcePath(VEXTAR_SOURCE_SKIN);
        widgets_.manager = &manager_;
        ui::CDialogBuilder builder;
        std::string error;
        auto root = builder.Create("XML\\CustomControlXML\\KeySetControl.xml", &widgets_, &manager_,
                                   &error);
        ASSERT_NE(root, nullptr) << error;
        panel_ = dynamic_cast<CKeySetControlUI*>(root.get());
        ASSERT_NE(panel_, nullptr);
        manager_.AttachDialog(std::move(root));
        panel_->SetMacroNames({"burst", "reload", "dash", "heal"});
    }

    // Reports a missing control with its name through EXPECT, so the test goes on and the failure
    // says which name was wrong.
    ui::CControlUI* Find(const std::string& name) {
        ui::CControlUI* c = panel_->FindByName(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void Choose(const std::string& combo, int item) {
        auto* c = dynamic_cast<ui::CComboUI*>(Find(combo));
        ASSERT_NE(c, nullptr);
        c->SelectItem(item, false, false);
    }
    void Type(const std::string& edit, const std::string& text) { Find(edit)->SetText(text); }
    // Picks the combo item whose user data holds the category number as text, so the order of
    // items in the skin does not matter; if no item matches, nothing is selected. ShowCategory
    // then runs with whatever category the panel reports, so the visible tab follows the combo.
    void Category(int category) {
        auto* c = dynamic_cast<ui::CComboUI*>(Find("keyset_function_combo"));
        ASSERT_NE(c, nullptr);
        for (int i = 0; i < c->GetCount(); ++i) {
            if (c->GetItemAt(i)->GetUserData() == std::to_string(category)) {
                c->SelectItem(i, false, false);
            }
        }
        panel_->ShowCategory(panel_->SelectedCategory());
    }

    ui::CPaintManagerUI manager_;
    test::PageWidgets widgets_;
    CKeySetControlUI* panel_ = nullptr;
};

// Each row is shown and then built back. The selected category and the tab layout's current page
// must both equal the row's category, and the built record must repeat the shown codes and
// defaults.
TEST_F(KeyPanel, EveryCategoryShowsItsRecordAndBuildsItBack) {
    const struct {
        KeyAssignment codes;
        int category;
    } rows[] = {
        {Codes3(0x10, 4, 0), 1},        // middle button
        {Codes3(0x11, 0x52, 0x94), 2},  // swing right: count 20, delay 5, speed 2
        {Codes3(0x12, 0x21, 0xFD), 3},  // wheel down 3
        {Codes3(0x12, 0x21, 0x03), 3},  // wheel up 3
        {Codes3(0x13, 3, 0), 4},        // DPI loop
        {Codes3(0x14, 10, 255), 5},     // fire
        {Codes3(0x20, 0x02, 0x04), 6},  // LShift + A
        {Codes3(0x20, 0x00, 0x38), 6},  // "/"
        {Codes3(0x30, 0xE2, 0x00), 7},  // mute
        {Codes3(0x40, 4, 0), 8},        // wake up
        {Codes3(0x70, 3, 1), 9},        // macro 3, play mode 1
        {Codes3(0x71, 3, 5), 9},        // macro 3, five times
        {Codes3(0x72, 2, 0), 10},       // gun key 3
        {Codes3(0x20, 0x10, 6), 11},    // the C shortcut
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(Codes(r.codes));
        const KeyListEntry shown = Record(r.codes.kind, r.codes.a, r.codes.b);
        panel_->ShowRecord(shown);
        EXPECT_EQ(panel_->SelectedCategory(), r.category);
        auto* panels = dynamic_cast<ui::CTabLayoutUI*>(Find("function_switch_tablayout"));
        ASSERT_NE(panels, nullptr);
        EXPECT_EQ(panels->GetCurSel(), r.category);
        const KeyListEntry built = panel_->BuildRecord();
        EXPECT_EQ(Codes(built.current), Codes(shown.current));
        EXPECT_EQ(built.defaults, shown.defaults);
    }
    // The swing's numbers as the user reads them.
    panel_->ShowRecord(Record(0x11, 0x52, 0x94));
    EXPECT_EQ(Find("keyset_mouseswing_num_edit")->GetText(), "20");
    EXPECT_EQ(Find("keyset_mouseswing_delay_edit")->GetText(), "5");
    EXPECT_EQ(Find("keyset_mouseswing_speed_edit")->GetText(), "2");
    // Item 1 of the swing combo is the rightward swing named in the table above.
    EXPECT_EQ(dynamic_cast<ui::CComboUI*>(Find("keyset_mouseswing_combo"))->GetCurSel(), 1);
    // Play mode 4 shows its cycle edit; the others hide it.
    panel_->ShowRecord(Record(0x71, 3, 5));
    EXPECT_TRUE(Find("keyset_macro_cycle_layout")->IsVisible());
    EXPECT_EQ(Find("keyset_macro_cycle_edit")->GetText(), "5");
    panel_->ShowRecord(Record(0x70, 3, 1));
    EXPECT_FALSE(Find("keyset_macro_cycle_layout")->IsVisible());
}

TEST_F(KeyPanel, TheDefaultAndUnknownCategoriesAndMissingMacros) {
    // At its default the key shows no function; built back, it stays so.
    const KeyListEntry atDefault = Record(0x10, 1, 0, Codes3(0x10, 1, 0));
    panel_->ShowRecord(atDefault);
    EXPECT_EQ(panel_->SelectedCategory(), 0);
    EXPECT_EQ(Codes(panel_->BuildRecord().current), "10 01 00");
    // Macro 4 of four macros: no macro shown, and building keeps the record.
    panel_->ShowRecord(Record(0x70, 4, 0));
    EXPECT_EQ(panel_->SelectedCategory(), 9);
    // -1 means that no item is selected in either combo.
    EXPECT_EQ(dynamic_cast<ui::CComboUI*>(Find("keyset_macro_combo"))->GetCurSel(), -1);
    EXPECT_EQ(dynamic_cast<ui::CComboUI*>(Find("keyset_macro_over_combo"))->GetCurSel(), -1);
    // Because nothing could be chosen, building returns the shown record unchanged rather than one
    // built from empty combos.
    EXPECT_EQ(Codes(panel_->BuildRecord().current), "70 04 00");
    // Choosing "Default" gives the key's own codes back.
    panel_->ShowRecord(Record(0x13, 1, 0, Codes3(0x10, 2, 0)));
    Category(0);
    // 10 02 00 is the default given to this record, not its current 13 01 00.
    EXPECT_EQ(Codes(panel_->BuildRecord().current), "10 02 00");
}

// Each row types into up to three edits and builds a record. The codes must hold the kept values,
// and each edit must be rewritten to show them. For example, a swing count of 300 is kept as 127,
// "abc" as 0 and "3x" as its leading 3. A fire interval of 7 is raised to 10 and a fire count of 0
// to 1.
TEST_F(KeyPanel, TypedNumbersAreKeptWithinTheirBytesAndShownKept) {
    const struct {
        int category;
        const char* edits[3];
        const char* typed[3];
        const char* shown[3];
        const char* codes;
    } rows[] = {
        // Wheel down with count 0 is one step, not -128.
        {3,
         {"keyset_mousewheel_num_edit", "keyset_mousewheel_delay_edit",
          "keyset_mousewheel_speed_edit"},
         {"0", "17", "99"},
         {"1", "15", "15"},
         "12 ff ff"},
        {2,
         {"keyset_mouseswing_num_edit", "keyset_mouseswing_delay_edit",
          "keyset_mouseswing_speed_edit"},
         {"300", "abc", "3x"},
         {"127", "0", "3"},
         "11 03 ff"},
        {5,
         {"keyset_mousefire_interval_edit", "keyset_mousefire_num_edit", nullptr},
         {"7", "0", nullptr},
         {"10", "1", nullptr},
         "14 0a 01"},
        {5,
         {"keyset_mousefire_interval_edit", "keyset_mousefire_num_edit", nullptr},
         {"999", "256", nullptr},
         {"255", "255", nullptr},
         "14 ff ff"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.codes);
        // The current codes differ from the defaults, so the panel starts on a real category, not
        // Default.
        panel_->ShowRecord(Record(0x10, 1, 0, Codes3(0x10, 2, 0)));
        Category(r.category);
        // Item 1 of the swing and wheel combos picks a direction; for the wheel it is the downward
        // one of the first row.
        if (r.category == 2 || r.category == 3) {
            Choose(r.category == 2 ? "keyset_mouseswing_combo" : "keyset_mousewheel_combo", 1);
        }
        // The loops stop at the first null edit name, so the fire rows fill only two edits.
        for (int i = 0; i < 3 && r.edits[i] != nullptr; ++i) {
            Type(r.edits[i], r.typed[i]);
        }
        EXPECT_EQ(Codes(panel_->BuildRecord().current), r.codes);
        for (int i = 0; i < 3 && r.edits[i] != nullptr; ++i) {
            EXPECT_EQ(Find(r.edits[i])->GetText(), r.shown[i]) << r.edits[i];
        }
    }
    // Macro cycles: 0 is once, 300 is 255.
    panel_->ShowRecord(Record(0x71, 2, 5));
    Type("keyset_macro_cycle_edit", "300");
    EXPECT_EQ(Codes(panel_->BuildRecord().current), "71 02 ff");
    EXPECT_EQ(Find("keyset_macro_cycle_edit")->GetText(), "255");
}

// Virtual key codes go in and USB HID usage codes come out. In the HID keyboard table A is 0x04,
// "/" is 0x38 and F1 is 0x3A, and 0x02 in the middle byte is the left Shift modifier bit.
TEST_F(KeyPanel, APressedKeyBecomesTheKeyTextOrTheModifier) {
    panel_->ShowRecord(Record(0x10, 2, 0));
    Category(6);
    // Clears the key and the modifier left from the shown record, so only the captured keys build
    // the codes.
    panel_->ClearKeyboardKey();
    // Right Shift selects the same check as left Shift, then A.
    EXPECT_TRUE(panel_->TakeCapturedKey(161));
    EXPECT_EQ(Codes(panel_->BuildRecord().current), "20 02 00");
    EXPECT_TRUE(panel_->TakeCapturedKey('A'));
    // The edit shows the skin's text for keyboard_key_A, or the resource name itself when no text
    // is loaded, so the check holds either way.
    EXPECT_EQ(Find("keyset_keyboard_text_edit")->GetText(),
              ui::CResourceManager::Instance().GetText("keyboard_key_A").empty()
                  ? "keyboard_key_A"
                  : ui::CResourceManager::Instance().GetText("keyboard_key_A"));
    EXPECT_EQ(Codes(panel_->BuildRecord().current), "20 02 04");
    // Virtual key 191 is "/", the first of its two rows.
    EXPECT_TRUE(panel_->TakeCapturedKey(191));
    EXPECT_EQ(Codes(panel_->BuildRecord().current), "20 02 38");
    // No row, or a row that is not a keyboard key: nothing changes.
    for (const int vk : {7, 259, 183}) {
        SCOPED_TRACE(vk);
        EXPECT_FALSE(panel_->TakeCapturedKey(vk));
        EXPECT_EQ(Codes(panel_->BuildRecord().current), "20 02 38");
    }
    // Without a modifier chosen the key goes alone.
    panel_->ClearKeyboardKey();
    EXPECT_TRUE(panel_->TakeCapturedKey(112));  // F1
    // The modifier byte is 00 because ClearKeyboardKey also removed the Shift.
    EXPECT_EQ(Codes(panel_->BuildRecord().current), "20 00 3a");
}

// With no key chosen, the function combo and the default button are disabled and the category is
// 0. Choosing a key enables the combo and replaces the hint text.
TEST_F(KeyPanel, NothingToChooseUntilAKeyIs) {
    panel_->SetKeyChosen(false);
    EXPECT_FALSE(Find("keyset_function_combo")->IsEnabled());
    EXPECT_FALSE(Find("key_butt_keydefalut")->IsEnabled());
    EXPECT_EQ(panel_->SelectedCategory(), 0);
    const std::string hint = Find("keyset_default_text")->GetText();
    panel_->SetKeyChosen(true);
    EXPECT_TRUE(Find("keyset_function_combo")->IsEnabled());
    EXPECT_NE(Find("keyset_default_text")->GetText(), hint);
}

// Reset puts the mouse key combo on item 0 and the fire and macro edits on 50, 2 and 1, but leaves
// the swing count alone. EnableConfirmation switches the save, cancel and profile save buttons
// together, checked both on and off, while the default button stays enabled.
TEST_F(KeyPanel, ResetAndTheConfirmationButtons) {
    Choose("keyset_mousekey_combo", 3);
    Type("keyset_mousefire_interval_edit", "90");
    Type("keyset_mouseswing_num_edit", "9");
    panel_->Reset();
    EXPECT_EQ(dynamic_cast<ui::CComboUI*>(Find("keyset_mousekey_combo"))->GetCurSel(), 0);
    EXPECT_EQ(Find("keyset_mousefire_interval_edit")->GetText(), "50");
    EXPECT_EQ(Find("keyset_mousefire_num_edit")->GetText(), "2");
    EXPECT_EQ(Find("keyset_macro_cycle_edit")->GetText(), "1");
    EXPECT_EQ(Find("keyset_mouseswing_num_edit")->GetText(), "9");  // left as it was
    for (const bool on : {true, false}) {
        panel_->EnableConfirmation(on);
        for (const char* b : {"key_butt_keysave", "key_butt_keycancel", "key_butt_prosave"}) {
            EXPECT_EQ(Find(b)->IsEnabled(), on) << b;
        }
        EXPECT_TRUE(Find("key_butt_keydefalut")->IsEnabled());
    }
}

}  // namespace
}  // namespace vextar::editors
