#pragma once

// CKeySetControlUI: the panel of the mouse and keyboard pages in which the
// user chooses what one key does ("KeySetControlItem", built from
// KeySetControl.xml). It shows the record of the key selected on the page,
// lets the user pick a function and its numbers, and builds the record the
// page stores. It talks to no device: the window's key routes call it.
//
// Numbers typed into its edits are kept within what their bytes hold and
// written back into the edit (a fire interval of 7 shows 10).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/key_codes.h"
#include "profile/profile_records.h"
#include "ui/container.h"

namespace vextar::editors {

// The name of a key's codes as the user reads it: each language key
// translated, joined with "+"; a macro's own name; "" when the codes name
// nothing.
std::string AssignmentText(const KeyAssignment& codes, std::span<const std::string> macroNames);

class CKeySetControlUI : public ui::CVerticalLayoutUI {
  public:
    [[nodiscard]] std::string_view GetClass() const override { return "KeySetControl"; }

    // The macros a key can play, by number, into the macro combo.
    void SetMacroNames(std::vector<std::string> names);
    [[nodiscard]] const std::vector<std::string>& MacroNames() const { return macroNames_; }

    // The controls into a record: the key's default for no category (or a
    // category it does not know), the previous record for a macro category
    // with no macro chosen. Numbers out of range are kept and shown kept.
    // The result also becomes the editor's record.
    KeyListEntry BuildRecord();
    // A key's record (current and default) into the controls.
    void ShowRecord(const KeyListEntry& record);
    [[nodiscard]] const KeyListEntry& Record() const { return record_; }
    // The value combos to their first item, fire 50 ms and 2 shots, one
    // cycle. Swing, wheel and the keyboard key stay as they are.
    void Reset();
    // "keyset_macro_cycle_layout" shown (play mode 4) or hidden.
    void ShowCycleEdit(bool show);

    // The category the function combo has chosen (0 none, 1-11), and the
    // panel of a category.
    [[nodiscard]] int SelectedCategory() const;
    void ShowCategory(int category);
    // The key text and the modifier checks cleared.
    void ClearKeyboardKey();
    // Modifier check `check` (0 none, 1-4) selected.
    void SelectModifier(int check) { CheckModifier(check); }
    // A key pressed while the key text has the focus, by virtual-key code.
    // A modifier (left or right) selects its check and clears the key text;
    // any other key of the keyboard becomes the key text with the selected
    // check (none when none is). Keys without a row in the keyboard table,
    // and rows that are not keyboard keys, change nothing: false.
    bool TakeCapturedKey(int virtualKey);

    // The confirmation buttons: apply, cancel, save.
    void EnableConfirmation(bool enabled);
    // Until a key is chosen the panel says so and takes no function.
    void SetKeyChosen(bool chosen);

  private:
    [[nodiscard]] ui::CControlUI* Named(std::string_view name) const;
    [[nodiscard]] int ComboItem(std::string_view name) const;
    void SelectComboItem(std::string_view name, int item);
    [[nodiscard]] int EditNumber(std::string_view name) const;
    void SetEditNumber(std::string_view name, int value);
    [[nodiscard]] int CheckedModifier() const;
    void CheckModifier(int check);
    void ShowKeyName(uint8_t usage);
    [[nodiscard]] keys::Assignment ReadControls() const;
    // `shown`: a key's record is shown (a macro it names that the list
    // lacks leaves both macro combos empty); else the controls were read.
    void WriteControls(const keys::Assignment& a, bool shown);
    void ShowAssignmentLabel();

    KeyListEntry record_;
    std::vector<std::string> macroNames_;
    uint8_t keyUsage_ = 0;  // the key the key text names
};

}  // namespace vextar::editors
