/*
 * Edits one key's assignment, moving it between a KeyListEntry record and the category panels of
 * the key-setting page. ShowRecord decodes the record's codes into a keys::Assignment, switches to
 * its category and writes the controls; BuildRecord reads the chosen category's controls, limits
 * and encodes them, writes the limited values back and updates record_. The category is held by
 * the function combo, whose items carry their category number as user data, and by a tab layout
 * indexed by that number. SetMacroNames should come before ShowRecord, since decoding and the
 * label both use the macro list.
 */
#include "editors/key_set_control.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

namespace vextar::editors {

namespace {

using keys::Assignment;
using keys::Category;

constexpr std::string_view kFunctionCombo = "keyset_function_combo";
constexpr std::string_view kPanels = "function_switch_tablayout";
constexpr std::string_view kKeyText = "keyset_keyboard_text_edit";
constexpr std::string_view kCycleLayout = "keyset_macro_cycle_layout";
constexpr std::string_view kAssignmentLabel = "keyset_assignment_label";
constexpr int kModifierChecks = 5;  // "key_ComBox_check_" 0 (none) to 4

// The combo of each category's item, and the rows of the number edits.
constexpr std::string_view ItemCombo(Category c) {
    // Any other category, such as keyboard key, fire or macro, gives an empty name, so no item is
    // read or written for it.
    switch (c) {
        case Category::MouseButton:
            return "keyset_mousekey_combo";
        case Category::Swing:
            return "keyset_mouseswing_combo";
        case Category::Wheel:
            return "keyset_mousewheel_combo";
        case Category::Dpi:
            return "keyset_mousedpi_combo";
        case Category::Media:
            return "keyset_media_combo";
        case Category::System:
            return "keyset_system_combo";
        case Category::GunKey:
            return "keyset_gunkey_combo";
        case Category::CombinedKey:
            return "keyset_combokey_combo";
        default:
            return {};
    }
}

// The language text of an id; the id itself when the language lacks it.
std::string Translated(const std::string& id) {
    return ui::CResourceManager::Instance().GetText(id);
}

std::string ModifierCheck(int n) {
    return "key_ComBox_check_" + std::to_string(n);
}

}  // namespace

// Joins the parts with "+", so parts X and Y read "X+Y". Parts of macro kinds are macro names and
// are used as they stand; every other part is a language id and is translated. No parts give an
// empty string.
std::string AssignmentText(const KeyAssignment& codes, std::span<const std::string> macroNames) {
    const std::vector<std::string> parts =
        keys::AssignmentName(codes.kind, codes.a, codes.b, macroNames);
    const bool macro = codes.kind == keys::kTypeMacro || codes.kind == keys::kTypeMacroCycle;
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : "+") + (macro ? part : Translated(part));
    }
    return text;
}

ui::CControlUI* CKeySetControlUI::Named(std::string_view name) const {
    return const_cast<CKeySetControlUI*>(this)->FindByName(name);
}

// -1 when the combo is missing; otherwise its current selection.
int CKeySetControlUI::ComboItem(std::string_view name) const {
    const auto* combo = dynamic_cast<const ui::CComboUI*>(Named(name));
    return combo != nullptr ? combo->GetCurSel() : -1;
}

// An item outside the list, such as -1 or the item count, clears the selection instead of
// clamping; neither case notifies.
void CKeySetControlUI::SelectComboItem(std::string_view name, int item) {
    auto* combo = dynamic_cast<ui::CComboUI*>(Named(name));
    if (combo == nullptr) {
        return;
    }
    if (item < 0 || item >= combo->GetCount()) {
        combo->SelectItem(-1, false, false);
        return;
    }
    combo->SelectItem(item, false, false);
}

// A missing edit also reads as 0.
int CKeySetControlUI::EditNumber(std::string_view name) const {
    const ui::CControlUI* edit = Named(name);
    // Text that does not start with a number counts as 0.
    return edit != nullptr ? static_cast<int>(LeadingDecimal(edit->GetText(), 100000)) : 0;
}

// An edit whose text already matches is left untouched.
void CKeySetControlUI::SetEditNumber(std::string_view name, int value) {
    if (ui::CControlUI* edit = Named(name)) {
        const std::string text = std::to_string(value);
        if (edit->GetText() != text) {
            edit->SetText(text);
        }
    }
}

// The first checked of the five checks, or -1 when none is.
int CKeySetControlUI::CheckedModifier() const {
    for (int n = 0; n < kModifierChecks; ++n) {
        const auto* check = dynamic_cast<const ui::COptionUI*>(Named(ModifierCheck(n)));
        if (check != nullptr && check->IsSelected()) {
            return n;
        }
    }
    return -1;
}

// Checks at most the one numbered `check`; -1 or any number past 4 clears them all.
void CKeySetControlUI::CheckModifier(int check) {
    for (int n = 0; n < kModifierChecks; ++n) {
        if (auto* option = dynamic_cast<ui::COptionUI*>(Named(ModifierCheck(n)))) {
            option->Selected(n == check, false);
        }
    }
}

// The combo is rebuilt with each item's index as user data, keeping the old position: with item 3
// chosen and only two names now, SelectComboItem clears the choice.
void CKeySetControlUI::SetMacroNames(std::vector<std::string> names) {
    macroNames_ = std::move(names);
    auto* combo = dynamic_cast<ui::CComboUI*>(Named("keyset_macro_combo"));
    if (combo == nullptr) {
        return;
    }
    const int chosen = combo->GetCurSel();
    combo->RemoveAll();
    for (std::size_t i = 0; i < macroNames_.size(); ++i) {
        auto item = std::make_unique<ui::CListLabelElementUI>();
        item->SetAttribute("height", "24");
        item->SetText(macroNames_[i]);
        item->SetUserData(std::to_string(i));
        combo->Add(std::move(item));
    }
    SelectComboItem("keyset_macro_combo", chosen);
}

// The category comes from the selected item's user data, not its position; 0 when nothing is
// selected or the combo is missing.
int CKeySetControlUI::SelectedCategory() const {
    const auto* combo = dynamic_cast<const ui::CComboUI*>(Named(kFunctionCombo));
    if (combo == nullptr || combo->GetCurSel() < 0) {
        return 0;
    }
    const ui::CControlUI* item = combo->GetItemAt(combo->GetCurSel());
    return item != nullptr ? static_cast<int>(LeadingDecimal(item->GetUserData(), 255)) : 0;
}

// A number outside the categories falls back to 0. The tab layout is selected by the category
// number itself, so its panels must follow the category order.
void CKeySetControlUI::ShowCategory(int category) {
    if (category < 0 || category > static_cast<int>(Category::CombinedKey)) {
        category = 0;
    }
    if (auto* combo = dynamic_cast<ui::CComboUI*>(Named(kFunctionCombo))) {
        // The combo's items carry their category; their order is the skin's.
        for (int i = 0; i < combo->GetCount(); ++i) {
            const ui::CControlUI* item = combo->GetItemAt(i);
            if (item != nullptr &&
                static_cast<int>(LeadingDecimal(item->GetUserData(), 255)) == category &&
                combo->GetCurSel() != i) {
                combo->SelectItem(i, false, false);
            }
        }
    }
    if (auto* panels = dynamic_cast<ui::CTabLayoutUI*>(Named(kPanels))) {
        panels->SelectItem(category);
    }
    // The key text leaves with its panel: it takes no keys while hidden.
    if (category != static_cast<int>(Category::KeyboardKey) && m_pManager != nullptr &&
        m_pManager->GetFocus() == Named(kKeyText) && Named(kKeyText) != nullptr) {
        m_pManager->SetFocus(nullptr);
    }
}

// Clears both the shown key and the stored usage, and unchecks every modifier.
void CKeySetControlUI::ClearKeyboardKey() {
    keyUsage_ = 0;
    if (ui::CControlUI* text = Named(kKeyText)) {
        text->SetText("");
    }
    CheckModifier(-1);
}

// Looks for the keyboard row with no first value and this usage as second; a usage no row names
// shows as hex, 200 as "0xC8". Usage 0 leaves the text empty, which ReadControls reads back as no
// key.
void CKeySetControlUI::ShowKeyName(uint8_t usage) {
    keyUsage_ = usage;
    std::string name;
    if (usage != 0) {
        for (const keys::KeyRow& row : keys::KeyboardTable()) {
            if (row.type == keys::kTypeKeyboard && row.value1 == 0 && row.value2 == usage) {
                name = Translated(row.name);
                break;
            }
        }
        if (name.empty()) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", usage);  // a usage no row names
            name = code;
        }
    }
    if (ui::CControlUI* text = Named(kKeyText)) {
        text->SetText(name);
    }
}

void CKeySetControlUI::ShowCycleEdit(bool show) {
    if (ui::CControlUI* layout = Named(kCycleLayout)) {
        layout->SetVisible(show);
    }
}

// Returns the inputs to their starting values: first entry of each item combo except swing and
// wheel, first macro or none for an empty list, interval 50, 2 shots, one cycle, cycle edit
// hidden. The category and keyboard key stay as they are.
void CKeySetControlUI::Reset() {
    for (const Category c : {Category::MouseButton, Category::Dpi, Category::Media,
                             Category::System, Category::GunKey, Category::CombinedKey}) {
        SelectComboItem(ItemCombo(c), 0);
    }
    SelectComboItem("keyset_macro_combo", macroNames_.empty() ? -1 : 0);
    SelectComboItem("keyset_macro_over_combo", 0);
    SetEditNumber("keyset_mousefire_interval_edit", 50);
    SetEditNumber("keyset_mousefire_num_edit", 2);
    SetEditNumber("keyset_macro_cycle_edit", 1);
    ShowCycleEdit(false);
}

// Reads only the selected category's controls; every other field keeps the Assignment default.
// Unset modifier, play mode and item become 0, a key with empty text gives usage 0 whatever
// keyUsage_ holds, and a macro index past the list gives -1.
Assignment CKeySetControlUI::ReadControls() const {
    Assignment a;
    a.category = static_cast<Category>(SelectedCategory());
    switch (a.category) {
        case Category::Swing:
            a.count = EditNumber("keyset_mouseswing_num_edit");
            a.delay = EditNumber("keyset_mouseswing_delay_edit");
            a.speed = EditNumber("keyset_mouseswing_speed_edit");
            break;
        case Category::Wheel:
            a.count = EditNumber("keyset_mousewheel_num_edit");
            a.delay = EditNumber("keyset_mousewheel_delay_edit");
            a.speed = EditNumber("keyset_mousewheel_speed_edit");
            break;
        case Category::Fire:
            a.interval = EditNumber("keyset_mousefire_interval_edit");
            a.shots = EditNumber("keyset_mousefire_num_edit");
            break;
        case Category::KeyboardKey: {
            a.modifier = std::max(CheckedModifier(), 0);
            const ui::CControlUI* text = Named(kKeyText);
            a.usage = text != nullptr && !text->GetText().empty() ? keyUsage_ : 0;
            break;
        }
        case Category::Macro:
            a.macro = ComboItem("keyset_macro_combo");
            if (a.macro >= static_cast<int>(macroNames_.size())) {
                a.macro = -1;
            }
            a.playMode = std::max(ComboItem("keyset_macro_over_combo"), 0);
            a.cycles = EditNumber("keyset_macro_cycle_edit");
            break;
        default:
            break;
    }
    if (const std::string_view combo = ItemCombo(a.category); !combo.empty()) {
        a.item = std::max(ComboItem(combo), 0);
    }
    return a;
}

// `shown` is true when displaying a stored record and false when echoing limited input; it only
// decides whether a missing macro also clears the play-mode combo.
void CKeySetControlUI::WriteControls(const Assignment& a, bool shown) {
    switch (a.category) {
        case Category::Swing:
            SetEditNumber("keyset_mouseswing_num_edit", a.count);
            SetEditNumber("keyset_mouseswing_delay_edit", a.delay);
            SetEditNumber("keyset_mouseswing_speed_edit", a.speed);
            break;
        case Category::Wheel:
            SetEditNumber("keyset_mousewheel_num_edit", a.count);
            SetEditNumber("keyset_mousewheel_delay_edit", a.delay);
            SetEditNumber("keyset_mousewheel_speed_edit", a.speed);
            break;
        case Category::Fire:
            SetEditNumber("keyset_mousefire_interval_edit", a.interval);
            SetEditNumber("keyset_mousefire_num_edit", a.shots);
            break;
        case Category::KeyboardKey:
            CheckModifier(a.modifier);
            ShowKeyName(a.usage);
            break;
        case Category::Macro:
            // A macro the list does not have: neither combo shows a choice.
            SelectComboItem("keyset_macro_combo", a.macro);
            SelectComboItem("keyset_macro_over_combo", a.macro < 0 && shown ? -1 : a.playMode);
            // The cycle count is written only for play mode 4, and its edit shows only then and
            // with a known macro.
            if (a.playMode == 4) {
                SetEditNumber("keyset_macro_cycle_edit", a.cycles);
            }
            ShowCycleEdit(a.macro >= 0 && a.playMode == 4);
            break;
        default:
            break;
    }
    if (const std::string_view combo = ItemCombo(a.category); !combo.empty()) {
        SelectComboItem(combo, a.item);
    }
}

// Reading, limiting and writing back in this order makes the edits show the values that are
// stored. Category None restores the defaults; a successful encode keeps the default entry and
// replaces kind, a and b; a failed encode leaves record_ as it was.
KeyListEntry CKeySetControlUI::BuildRecord() {
    const Assignment typed = ReadControls();
    const Assignment kept = keys::Limited(typed);
    WriteControls(kept, false);  // what was kept is what the edits show
    if (kept.category == Category::None) {
        record_.current = record_.defaults;
    } else if (const std::optional<keys::KeyCodes> codes = keys::Encode(kept)) {
        record_.current.entry = record_.defaults.entry;
        record_.current.kind = codes->type;
        record_.current.a = codes->value1;
        record_.current.b = codes->value2;
    }
    // A macro category with no macro chosen keeps the previous record.
    ShowAssignmentLabel();
    return record_;
}

// A record whose packed codes equal its defaults is shown as a default-constructed Assignment.
// Otherwise the codes are decoded against the current macro count, and a macro kind that fails to
// decode is shown as the macro category with no macro chosen. The category is shown first so the
// right panel receives the values.
void CKeySetControlUI::ShowRecord(const KeyListEntry& record) {
    record_ = record;
    const KeyAssignment& c = record.current;
    Assignment a;
    if (c.Packed() != record.defaults.Packed()) {
        a = keys::Decode({c.kind, c.a, c.b}, macroNames_.size());
        if (a.category == Category::None &&
            (c.kind == keys::kTypeMacro || c.kind == keys::kTypeMacroCycle)) {
            a.category = Category::Macro;  // a macro the list lacks: no choice shown
            a.macro = -1;
        }
    }
    ShowCategory(static_cast<int>(a.category));
    WriteControls(a, true);
    ShowAssignmentLabel();
}

// An assignment with no text shows the translated "com_key_nothing".
void CKeySetControlUI::ShowAssignmentLabel() {
    if (ui::CControlUI* label = Named(kAssignmentLabel)) {
        std::string text = AssignmentText(record_.current, macroNames_);
        label->SetText(text.empty() ? Translated("com_key_nothing") : text);
    }
}

// Returns false, changing nothing, for a key not in the table or not of keyboard type; otherwise
// it switches to the keyboard panel first.
bool CKeySetControlUI::TakeCapturedKey(int virtualKey) {
    const keys::KeyRow* row = keys::FindByVirtualKey(virtualKey);
    if (row == nullptr || row->type != keys::kTypeKeyboard) {
        return false;
    }
    const auto index = static_cast<int>(row - keys::KeyboardTable().data());
    ShowCategory(static_cast<int>(Category::KeyboardKey));
    // Modifier rows only set a check and clear the key: rows 4-7 map onto the checks of rows 0-3,
    // so index 5 gives 6 % 5 + 6 / 5 = 2, as index 1 does.
    if (index < 8) {
        // The eight modifiers: left and right select the same check 1-4.
        CheckModifier((index + 1) % 5 + (index + 1) / 5);
        keyUsage_ = 0;
        if (ui::CControlUI* text = Named(kKeyText)) {
            text->SetText("");
        }
        return true;
    }
    // A plain key with no check chosen gets check 0, so it is read back with no modifier.
    if (CheckedModifier() < 0) {
        CheckModifier(0);
    }
    ShowKeyName(row->value2);
    return true;
}

// The function combo and the default-key button are usable only while a key is chosen.
void CKeySetControlUI::SetKeyChosen(bool chosen) {
    for (const std::string_view name : {kFunctionCombo, std::string_view("key_butt_keydefalut")}) {
        if (ui::CControlUI* c = Named(name)) {
            c->SetEnabled(chosen);
        }
    }
    // The first panel says what the key does by default, or that a key is
    // to be chosen first.
    if (ui::CControlUI* text = Named("keyset_default_text")) {
        text->SetAttribute("text", chosen ? "%{keyset_default_hint}" : "%{keyset_choose_key}");
    }
    // With no key chosen the first panel is shown and the label cleared, so nothing of the
    // previous key stays visible.
    if (chosen) {
        return;
    }
    ShowCategory(0);
    if (ui::CControlUI* label = Named(kAssignmentLabel)) {
        label->SetText("");
    }
}

void CKeySetControlUI::EnableConfirmation(bool enabled) {
    for (const char* name : {"key_butt_keysave", "key_butt_keycancel", "key_butt_prosave"}) {
        if (ui::CControlUI* button = Named(name)) {
            button->SetEnabled(enabled);
        }
    }
}

}  // namespace vextar::editors
