/*
 * Drives the profile strip of a device page through one ProfileListFile, held in an optional that
 * SetProfilePaths fills and InitProfileList reads; without it every operation comes back Refused
 * with kMessageProfileListChanged. Each menu operation takes the list's stored selection, lets the
 * list change the files, and passes the returned ProfileChange through Shown, which refills the
 * drop-down and name field from the list whatever the result. Controls are looked up by name on
 * each use, so a control the skin lacks is skipped. The selection is read from the drop-down when
 * it exists and from the list otherwise.
 */
#include "editors/device_profile.h"

#include <algorithm>

#include "ui/controls.h"

namespace vextar::editors {

namespace {

// Device kinds and the tabs they do without, or bring.
constexpr int kKeyboard = 1;
// Kinds 3 and 5 lose the same four tabs, while kind 4 keeps the system tab; a kind not named here,
// such as 2, changes no tab.
constexpr int kMousePad = 3;
constexpr int kPadKind4 = 4;
constexpr int kPadKind5 = 5;
constexpr int kHeadset = 7;

}  // namespace

// Replaces any earlier list and marks the strip uninitialised, so IsInitialised stays false until
// InitProfileList succeeds on the new paths.
void CDeviceProfileUI::SetProfilePaths(std::string folder, std::string factoryFile,
                                       std::string typeName) {
    list_.emplace(std::move(folder), std::move(factoryFile), std::move(typeName));
    initialised_ = false;
}

ui::CControlUI* CDeviceProfileUI::Named(std::string_view name) const {
    // FindByName only reads the tree.
    return const_cast<CDeviceProfileUI*>(this)->FindByName(name);
}

ui::CComboUI* CDeviceProfileUI::Combo() const {
    return dynamic_cast<ui::CComboUI*>(Named("device_profile_combo"));
}

// Only Ok and Created count as initialised, but the drop-down and tabs are filled for any status,
// from whatever entries the list then holds.
ProfileListFile::Status CDeviceProfileUI::InitProfileList() {
    if (!list_) {
        return ProfileListFile::Status::Unusable;
    }
    const ProfileListFile::Status status = list_->Init();
    initialised_ =
        status == ProfileListFile::Status::Ok || status == ProfileListFile::Status::Created;
    Show();
    ShowTabsForType();
    return status;
}

// Ignores Init's status and leaves the initialised flag and the tabs as they were.
void CDeviceProfileUI::ReloadList() {
    if (list_) {
        list_->Init();
        Show();
    }
}

// Refills the drop-down from the list's entries (an empty vector when there is no list) and
// selects the stored entry without notifying; the name then follows CurrentProfileIndex, which
// reads the drop-down when it exists.
void CDeviceProfileUI::Show() {
    ui::CComboUI* combo = Combo();
    const std::vector<ProfileListEntry> empty;
    const std::vector<ProfileListEntry>& entries = list_ ? list_->Entries() : empty;
    if (combo != nullptr) {
        combo->RemoveAll();
        for (const ProfileListEntry& entry : entries) {
            auto item = std::make_unique<ui::CListLabelElementUI>();
            item->SetAttribute("height", "30");
            item->SetText(entry.name);
            item->SetUserData(entry.name);
            combo->Add(std::move(item));
        }
        const int selected = list_ ? list_->Selected() : -1;
        if (selected >= 0) {
            combo->SelectItem(selected, false, false);
        }
    }
    const int selected = CurrentProfileIndex();
    SetNameText(selected >= 0 ? entries[static_cast<std::size_t>(selected)].name : std::string());
    Invalidate();
}

// Returns the change untouched, so a failed operation still reports its message while the strip
// shows what the list now stores.
ProfileChange CDeviceProfileUI::Shown(ProfileChange change) {
    Show();
    return change;
}

// Only hides or shows the tabs it names: a tab hidden for one kind stays hidden if the type later
// becomes a kind that names no tabs.
void CDeviceProfileUI::ShowTabsForType() {
    const auto show = [this](std::initializer_list<const char*> names, bool visible) {
        for (const char* name : names) {
            if (ui::CControlUI* tab = Named(name)) {
                tab->SetVisible(visible);
            }
        }
    };
    switch (deviceType_) {
        case kKeyboard:
            show({"cursor_Op_tab"}, false);
            break;
        case kMousePad:
        case kPadKind5:
            show({"cursor_Op_tab", "macro_Op_tab", "system_Op_tab", "key_Op_tab"}, false);
            break;
        case kPadKind4:
            show({"cursor_Op_tab", "macro_Op_tab", "key_Op_tab"}, false);
            break;
        case kHeadset:
            show({"cursor_Op_tab", "macro_Op_tab", "system_Op_tab", "key_Op_tab"}, false);
            show({"6533_voice_Op_tab", "magic_Op_tab", "Virtual7.1_Op_tab"}, true);
            break;
        default:
            break;
    }
}

// An index outside the entries, for example 3 with three entries, is refused and the stored list
// redrawn. Reselecting the stored entry without notifying returns with only the index set and
// writes nothing; otherwise the list stores the selection and the strip is redrawn.
ProfileChange CDeviceProfileUI::SelectProfile(int index, bool notify) {
    ProfileChange change;
    if (!list_ || index < 0 || index >= static_cast<int>(list_->Entries().size())) {
        change.result = ProfileResult::Refused;
        change.messageId = kMessageProfileListChanged;
        return Shown(change);
    }
    if (ui::CComboUI* combo = Combo()) {
        combo->SelectItem(index, false, notify);
    }
    SetNameText(list_->Entries()[static_cast<std::size_t>(index)].name);
    if (index == list_->Selected() && !notify) {
        // Stored already: nothing to write.
        change.index = static_cast<std::size_t>(index);
        return change;
    }
    return Shown(list_->Select(static_cast<std::size_t>(index)));
}

// The drop-down's selection wins whenever the control exists, even if it differs from the one the
// list has stored.
int CDeviceProfileUI::CurrentProfileIndex() const {
    const ui::CComboUI* combo = Combo();
    if (combo != nullptr) {
        return combo->GetCurSel();
    }
    return list_ ? list_->Selected() : -1;
}

// Uses the stored selection, not the drop-down's, so it can differ from CurrentProfileIndex.
std::string CDeviceProfileUI::CurrentProfileId() const {
    const int index = list_ ? list_->Selected() : -1;
    return index < 0 ? std::string() : list_->Entries()[static_cast<std::size_t>(index)].id;
}

// Rereads the file and redraws only when the entries or the stored selection changed, comparing
// against a copy taken before the read.
int CDeviceProfileUI::ProfileCount() {
    if (!list_) {
        return 0;
    }
    const std::vector<ProfileListEntry> before = list_->Entries();
    const int selected = list_->Selected();
    list_->Read();
    if (list_->Entries() != before || list_->Selected() != selected) {
        Show();
    }
    return static_cast<int>(list_->Entries().size());
}

// A negative index gives an empty path; the upper bound is left to the list.
std::string CDeviceProfileUI::ProfilePathAt(int index) const {
    return list_ && index >= 0 ? list_->ProfilePathAt(static_cast<std::size_t>(index))
                               : std::string();
}

namespace {

// The same Refused result and message as an out-of-range SelectProfile, but without redrawing.
ProfileChange NothingSelected() {
    ProfileChange change;
    change.result = ProfileResult::Refused;
    change.messageId = kMessageProfileListChanged;
    return change;
}

}  // namespace

ProfileChange CDeviceProfileUI::AddProfile() {
    return list_ ? Shown(list_->Add()) : NothingSelected();
}

// Delete, copy, rename, export and reset act on the stored selection, not on the drop-down's.
ProfileChange CDeviceProfileUI::DeleteProfile() {
    const int index = list_ ? list_->Selected() : -1;
    return index < 0 ? NothingSelected() : Shown(list_->Delete(static_cast<std::size_t>(index)));
}

ProfileChange CDeviceProfileUI::CopyProfile() {
    const int index = list_ ? list_->Selected() : -1;
    return index < 0 ? NothingSelected() : Shown(list_->Copy(static_cast<std::size_t>(index)));
}

ProfileChange CDeviceProfileUI::RenameProfile(std::string_view name) {
    const int index = list_ ? list_->Selected() : -1;
    return index < 0 ? NothingSelected()
                     : Shown(list_->Rename(static_cast<std::size_t>(index), name));
}

// Import requires a selection to exist, though the list is not given its index.
ProfileChange CDeviceProfileUI::ImportProfile(const std::string& path) {
    return list_ && list_->Selected() >= 0 ? Shown(list_->Import(path)) : NothingSelected();
}

// An empty path is refused before the list is touched; Replace overwrites an existing file.
ProfileChange CDeviceProfileUI::ExportProfile(const std::string& path) {
    const int index = list_ ? list_->Selected() : -1;
    return index < 0 || path.empty()
               ? NothingSelected()
               : Shown(list_->Export(static_cast<std::size_t>(index), path, ExportMode::Replace));
}

// Headsets keep their equalisers through a reset; every other kind keeps nothing.
ProfileChange CDeviceProfileUI::ResetProfile() {
    const int index = list_ ? list_->Selected() : -1;
    if (index < 0) {
        return NothingSelected();
    }
    return Shown(list_->Reset(static_cast<std::size_t>(index), deviceType_ == kHeadset
                                                                   ? ResetKeeps::Equalisers
                                                                   : ResetKeeps::Nothing));
}

// A number outside 1..8, such as 0, deselects every tab; tabs already in the wanted state are left
// alone.
void CDeviceProfileUI::SelectPageTab(int n) {
    for (int t = 1; t <= kPageTabCount; ++t) {
        if (auto* tab = dynamic_cast<ui::COptionUI*>(Named(kPageTabs[t - 1]))) {
            if (tab->IsSelected() != (t == n)) {
                tab->Selected(t == n, false);
            }
        }
    }
}

// The first selected tab's number, or 0 when none is selected or the skin has none of them.
int CDeviceProfileUI::SelectedPageTab() const {
    for (int t = 1; t <= kPageTabCount; ++t) {
        if (auto* tab = dynamic_cast<ui::COptionUI*>(Named(kPageTabs[t - 1]));
            tab != nullptr && tab->IsSelected()) {
            return t;
        }
    }
    return 0;
}

std::string CDeviceProfileUI::NameText() const {
    const ui::CControlUI* edit = Named("device_profile_name_edit");
    return edit != nullptr ? std::string(edit->GetText()) : std::string();
}

void CDeviceProfileUI::SetNameText(std::string_view text) {
    if (ui::CControlUI* edit = Named("device_profile_name_edit")) {
        edit->SetText(text);
    }
}

void CDeviceProfileUI::ShowMenu(bool show) {
    if (ui::CControlUI* menu = Named("profile_menu_layout")) {
        menu->SetVisible(show);
    }
}

bool CDeviceProfileUI::IsMenuVisible() const {
    const ui::CControlUI* menu = Named("profile_menu_layout");
    return menu != nullptr && menu->IsVisible();
}

}  // namespace vextar::editors
