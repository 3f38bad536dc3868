#pragma once

// CDeviceProfileUI: the profile strip of a device page ("DeviceProfileItem",
// built from DeviceProfile.xml): the drop-down of profile names
// ("device_profile_combo"), the name field ("device_profile_name_edit"), the
// command menu ("profile_menu_layout") and the eight page tabs. Its
// operations go through the device type's profile list
// (profile/profile_list.h) and change the files only; a refused or failed
// operation comes back with its language key, and the strip then shows the
// list as it is stored. The main window loads the selected profile into the
// device.

#include <optional>
#include <string>
#include <string_view>

#include "profile/profile_list.h"
#include "ui/container.h"

namespace vextar::ui {
class CComboUI;
}  // namespace vextar::ui

namespace vextar::editors {

// The page tabs, numbered from 1 in this order.
inline constexpr const char* kPageTabs[] = {
    "deng_Op_tab",   "key_Op_tab",        "macro_Op_tab", "system_Op_tab",
    "cursor_Op_tab", "6533_voice_Op_tab", "magic_Op_tab", "Virtual7.1_Op_tab"};
inline constexpr int kPageTabCount = 8;

class CDeviceProfileUI : public ui::CVerticalLayoutUI {
  public:
    [[nodiscard]] std::string_view GetClass() const override { return "DeviceProfile"; }

    // The device kind (1 keyboard, 2 mouse, 3 mouse pad, 7 headset...):
    // which tabs show, and what a reset keeps.
    void SetDeviceType(int code) { deviceType_ = code; }
    [[nodiscard]] int DeviceType() const { return deviceType_; }
    // The device type's folder (ends with "/"), its factory profile and its
    // type name; the list is read by InitProfileList.
    void SetProfilePaths(std::string folder, std::string factoryFile, std::string typeName);
    // Reads the list (made on first use), fills the drop-down, selects the
    // stored selection without telling anyone and shows the device's tabs.
    ProfileListFile::Status InitProfileList();
    [[nodiscard]] bool IsInitialised() const { return list_.has_value() && initialised_; }
    // Reads the stored list again and shows it (another program changed it,
    // or an operation was refused because it had).
    void ReloadList();

    // Selects entry `index` in the drop-down (telling listeners when
    // `notify`), shows its name and stores the selection.
    ProfileChange SelectProfile(int index, bool notify);
    // -1 when nothing is selected.
    [[nodiscard]] int CurrentProfileIndex() const;
    [[nodiscard]] std::string CurrentProfileId() const;
    [[nodiscard]] int ProfileCount();
    [[nodiscard]] std::string ProfilePathAt(int index) const;
    [[nodiscard]] const ProfileListFile* List() const { return list_ ? &*list_ : nullptr; }

    // The operations of the command menu, on the selected profile. Add,
    // import and delete change the selection: the caller loads it.
    ProfileChange AddProfile();
    ProfileChange DeleteProfile();
    ProfileChange CopyProfile();
    // kMessageProfileNameTaken (0 in the old result form), kMessageProfileNameBlank (2).
    ProfileChange RenameProfile(std::string_view name);
    ProfileChange ImportProfile(const std::string& path);
    // The caller asked before replacing a file.
    ProfileChange ExportProfile(const std::string& path);
    ProfileChange ResetProfile();

    // Exactly one of the eight tabs selected (1..8), without notifying.
    void SelectPageTab(int n);
    [[nodiscard]] int SelectedPageTab() const;

    [[nodiscard]] std::string NameText() const;
    void SetNameText(std::string_view text);
    void ShowMenu(bool show);
    [[nodiscard]] bool IsMenuVisible() const;

  private:
    [[nodiscard]] ui::CComboUI* Combo() const;
    [[nodiscard]] ui::CControlUI* Named(std::string_view name) const;
    // The drop-down and name field as the list holds them.
    void Show();
    // After an operation: what the list now holds, whatever happened.
    ProfileChange Shown(ProfileChange change);
    void ShowTabsForType();

    std::optional<ProfileListFile> list_;
    int deviceType_ = 0;
    bool initialised_ = false;
};

}  // namespace vextar::editors
