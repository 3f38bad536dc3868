/*
 * Binds the mouse page to the device and moves settings between the page, the profile file and the
 * mouse. OnConnected runs ReadDeviceSetup first, which reads the information block and key table
 * and derives the slot map and DPI scale. It then loads the profile, reads the device's current
 * record, refreshes the page and restarts the effect thread. Setters change stages_ or system_ and
 * push them into profile_ at once; SaveProfile writes the file. Key tables, macros, patterns and
 * settings records go out over the command link. Two notification readers run on their own threads
 * and write the atomics activeStage_ and profileNumber_ that the page reads.
 */
#include "device/mouse/varnic_mouse_device.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "macro/macro_library.h"
#include "platform/log.h"
#include "profile/file_helpers.h"
#include "profile/paths.h"
#include "profile/profile_list.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/widgets/widgets.h"

namespace vextar {

namespace {

// Looks a control up by name only when `root` is a container. It gives nullptr when the control is
// missing or of another type, so every caller checks the result and a page without that control is
// simply skipped.
template <typename T>
T* Find(ui::CControlUI& root, const std::string& name) {
    auto* container = dynamic_cast<ui::CContainerUI*>(&root);
    return container == nullptr ? nullptr : dynamic_cast<T*>(container->FindByName(name));
}

// Builds an indexed control name: ("DPI_slider_", 2) gives "DPI_slider_2".
std::string Indexed(const char* prefix, int i) {
    return prefix + std::to_string(i);
}

// Accepts only 0 to kStageCount - 1, the indices stages_ holds, since LoadProfile and the member
// initialiser size it to kStageCount.
bool ValidStage(int stage) {
    return stage >= 0 && stage < mouse::kStageCount;
}

// Walks every DeviceKeyButton below `root`.
}  // namespace

// Each reader is paired with its own interface and the lock that guards it: the cable reader with
// transferLock, the receiver reader with receiverLock. The slot map is built here from whatever
// info_ holds before any device read; ReadDeviceSetup rebuilds it.
CVarnicMouseDevice::CVarnicMouseDevice(std::shared_ptr<platform::IHidBackend> backend)
    : CMouseClassDevice(std::move(backend)) {
    typeName_ = "mouse";
    SetKeyCount(mouse::kKeyCount);
    SetPowerReporting(true);
    cableReader_.hid = &notifyLink_.cableInterface;
    cableReader_.lock = &notifyLink_.transferLock;
    receiverReader_.hid = &notifyLink_.receiverInterface;
    receiverReader_.lock = &notifyLink_.receiverLock;
    ResetSlotMap();
}

// Both notification readers are stopped before the effect thread. This ends their blocking reads
// and the hooks they call before the rest of the object goes away.
CVarnicMouseDevice::~CVarnicMouseDevice() {
    CloseNotifyInterface(kKindMouse);
    CloseNotifyInterface(kKindMouseReceiver);
    StopEffectThread();
}

std::string CVarnicMouseDevice::ProfileFolder() const {
    return GetProfileFolder();
}

// Short-circuits, so the receiver is only queried over an open link. Every key, macro and pattern
// write checks this first.
bool CVarnicMouseDevice::Reachable() {
    return commandLink_.open.load() && commandLink_.QueryReceiverState();
}

void CVarnicMouseDevice::ResetSlotMap() {
    // Key n of the page is slot n of the device's key table, for the keys
    // the information block says the device has.
    slotMap_.assign(kMaxKeyListEntries, mouse::kNoSlot);
    // For example, info_[5] = 11 maps keys 0-10 to slots 0-10. Every later key keeps kNoSlot, so
    // key writes skip it.
    const std::size_t deviceKeys = std::min<std::size_t>(info_[5], kMaxKeyListEntries);
    for (std::size_t n = 0; n < deviceKeys; ++n) {
        slotMap_[n] = static_cast<uint8_t>(n);
    }
}

// ---- page ----

void CVarnicMouseDevice::BindPage() {
    // Binding is the same as a full rebuild of the control tables.
    BuildPage();
}

void CVarnicMouseDevice::BuildPage() {
    // The tables are cleared first so that no pointer from an earlier page survives a rebind;
    // entries with no matching button stay nullptr.
    keyControls_.assign(static_cast<std::size_t>(keyCount_), nullptr);
    zoneControls_.assign(static_cast<std::size_t>(zoneCount_), nullptr);
    previews_.clear();
    logoPreview_ = nullptr;
    selectPanel_ = nullptr;
    auto* layout = Find<ui::CControlUI>(*this, "mouse_device_seting_layout");
    if (layout != nullptr) {
        selectPanel_ = ui::FindControlByClass(layout, "SelectPanel");
    }
    if (selectPanel_ != nullptr) {
        // Buttons named "light_0_<n>" become lighting previews, and that table grows to the
        // largest n found. "key_<n>" and "light_<n>" fill the fixed key and zone tables only below
        // keyCount_ and zoneCount_. User data "light_<n>" also marks a zone, and a "logo" tooltip
        // marks the logo preview. Previews and zones start lit white.
        ui::ForEachKeyButton(selectPanel_, [&](ui::CDeviceKeyButtonUI* button) {
            const std::string name = button->GetName();
            const IndexedName split = SplitIndexedName(name);
            if (split.found && EqualsNoCase(split.prefix, "light_0_")) {
                const auto n = static_cast<std::size_t>(split.number);
                if (n >= previews_.size()) {
                    previews_.resize(n + 1, nullptr);
                }
                previews_[n] = button;
                button->SetLightColor(0xFF, 0xFF, 0xFF, 0xFF, true);
            } else if (split.found && EqualsNoCase(split.prefix, "key_") &&
                       split.number < keyCount_) {
                keyControls_[static_cast<std::size_t>(split.number)] = button;
            } else if (split.found && EqualsNoCase(split.prefix, "light_") &&
                       split.number < zoneCount_) {
                zoneControls_[static_cast<std::size_t>(split.number)] = button;
                button->SetLightColor(0xFF, 0xFF, 0xFF, 0xFF, true);
            }
            const IndexedName data = SplitIndexedName(button->GetUserData());
            if (data.found && EqualsNoCase(data.prefix, "light_") && data.number < zoneCount_) {
                zoneControls_[static_cast<std::size_t>(data.number)] = button;
                button->SetLightColor(0xFF, 0xFF, 0xFF, 0xFF, true);
            }
            if (EqualsNoCase(button->GetToolTip(), "logo")) {
                logoPreview_ = button;
            }
        });
    }
    // The editors (profile list, lighting, macros, key assignment, recoil)
    // bind here once they exist; the lighting editor is the one the base
    // knows of.
    if (auto* editor = Find<ui::CControlUI>(*this, "LightControlItem")) {
        SetLightingEditor(editor);
    }
    SelectSettingsTab(0);
}

void CVarnicMouseDevice::PushFrame() {
    // Previews that are hidden, or whose index lies beyond the zones the device has, are skipped.
    // The four bytes of each zone colour are passed from low byte to high byte before the base
    // class pushes its own frame.
    for (std::size_t z = 0; z < previews_.size(); ++z) {
        ui::CDeviceKeyButtonUI* preview = previews_[z];
        if (preview == nullptr || !preview->IsVisible() || static_cast<int>(z) >= zoneCount_) {
            continue;
        }
        const uint32_t e = GetZoneColour(static_cast<int>(z));
        preview->SetLightColor(static_cast<uint8_t>(e), static_cast<uint8_t>(e >> 8),
                               static_cast<uint8_t>(e >> 16), static_cast<uint8_t>(e >> 24), true);
    }
    CVarnicUSBDevice::PushFrame();
}

void CVarnicMouseDevice::SelectSettingsTab(int index) {
    auto* tabs = Find<ui::CTabLayoutUI>(*this, "mouse_device_seting_layout");
    // Without the tab layout the tab index falls back to 0; an index outside the tabs also becomes
    // 0, so the layout and the option buttons always agree.
    if (tabs == nullptr) {
        settingsTab_ = 0;
        return;
    }
    if (index < 0 || index >= tabs->GetCount()) {
        index = 0;
    }
    settingsTab_ = index;
    tabs->SelectItem(index);
    for (int i = 0; i < tabs->GetCount(); ++i) {
        // Each tab's option button is set to match the selected tab, so exactly the option of
        // `index` shows as selected.
        if (auto* option = Find<ui::COptionUI>(*this, Indexed("mouse_device_seting_option_", i))) {
            option->Selected(i == index, false);
        }
    }
}

void CVarnicMouseDevice::ShowFunctionTab(int type) {
    CVarnicUSBDevice::ShowFunctionTab(type);
    if (auto* hint = Find<ui::CControlUI>(*this, "device_tishi_info")) {
        hint->SetVisible(false);
    }
}

void CVarnicMouseDevice::ShowActiveStage() {
    // The active stage gets the other thumb image, and its enable check is greyed. SetStageEnabled
    // also refuses to turn the active stage off.
    const int active = activeStage_.load();
    for (int i = 0; i < mouse::kStageCount; ++i) {
        const bool isActive = i == active;
        if (auto* slider = Find<ui::CSliderUI>(*this, Indexed("DPI_slider_", i))) {
            slider->SetAttribute("thumbimage", isActive ? "Control/SliderBar1_Thumb.png"
                                                        : "Control/SliderBar2_Thumb.png");
        }
        if (auto* enable = Find<ui::COptionUI>(*this, Indexed("DPI_enable_check_", i))) {
            enable->SetEnabled(!isActive);
        }
        if (auto* select = Find<ui::COptionUI>(*this, Indexed("DPI_select_check_", i))) {
            select->Selected(isActive, false);
        }
    }
}

void CVarnicMouseDevice::ShowStages() {
    for (int i = 0; i < mouse::kStageCount; ++i) {
        const DpiStage& st = stages_[static_cast<std::size_t>(i)];
        if (auto* enable = Find<ui::COptionUI>(*this, Indexed("DPI_enable_check_", i))) {
            enable->Selected(st.active != 0, false);
        }
        if (auto* layout = Find<ui::CControlUI>(*this, Indexed("DPI_layout_", i))) {
            layout->SetEnabled(st.active != 0);
        }
        if (auto* slider = Find<ui::CSliderUI>(*this, Indexed("DPI_slider_", i))) {
            // The slider holds the stored position (dpiX), not a DPI; the edit next to it shows
            // the position converted to DPI.
            slider->SetValue(static_cast<int>(st.dpiX.Get()));
        }
        if (auto* edit = Find<ui::CControlUI>(*this, Indexed("DPI_edit_", i))) {
            edit->SetText(std::to_string(GetStageEditValue(i)));
        }
        if (auto* colour = Find<ui::CControlUI>(*this, Indexed("DPI_color_option_", i))) {
            colour->SetBkColor(GetStageColour(i));
        }
    }
    ShowActiveStage();
}

void CVarnicMouseDevice::RefreshPage() {
    LoadNameLists();
    RefreshKeyNames();
    ShowStages();
    // The stored polling index is clamped to 0-4, so a bad value in the profile still selects an
    // existing option.
    if (auto* option = Find<ui::COptionUI>(
            *this, Indexed("polling_rate_option_", std::clamp<int>(system_[5], 0, 4)))) {
        option->Selected(true, false);
    }
    Invalidate();
}

void CVarnicMouseDevice::RefreshKeyNames() {
    static constexpr const char* kKeyNames[mouse::kKeyCount] = {
        "mouse_key_left",  "mouse_key_right",   "mouse_key_middle",  "mouse_key_forward",
        "mouse_key_back",  "mouse_key_DPI_add", "mouse_key_DPI_sub", "mouse_key_DPI_loop",
        "keyboard_key_GM", "mouse_key_M8_key",  "mouse_key_fire_key"};
    // The list is emptied and rebuilt on each call, so its rows always match the current keys_.
    auto* list = Find<ui::CListUI>(*this, "device_setkeyinfo_list");
    if (list != nullptr) {
        list->RemoveAll();
    }
    for (std::size_t k = 0; k < keys_.size() && k < mouse::kKeyCount; ++k) {
        ui::CDeviceKeyButtonUI* control = KeyControl(static_cast<int>(k));
        if (control == nullptr) {
            continue;
        }
        // The assignment's own name comes from the key assignment editor;
        // until it is bound the row shows the key code.
        char code[16];
        // With no assignment name bound, the row shows kind, a and b as hex bytes, for example "01
        // F0 00".
        std::snprintf(code, sizeof code, "%02X %02X %02X", keys_[k].current.kind,
                      keys_[k].current.a, keys_[k].current.b);
        control->SetToolTip(kKeyNames[k]);
        if (list == nullptr) {
            continue;
        }
        // Rows are created up to index k even when earlier keys had no control. Those filler rows
        // stay hidden and disabled because only row k is filled below.
        while (list->GetCount() <= static_cast<int>(k)) {
            auto row = std::make_unique<ui::CListContainerElementUI>();
            row->SetFixedHeight(25);
            auto name = std::make_unique<ui::CLabelUI>();
            name->SetFixedWidth(200);
            name->SetTextColor(0xFFFFFFFF);
            auto value = std::make_unique<ui::CLabelUI>();
            value->SetFixedWidth(180);
            value->SetTextColor(0xFF0099FF);
            row->Add(std::move(name));
            row->Add(std::move(value));
            row->SetVisible(false);
            row->SetEnabled(false);
            list->Add(std::move(row));
        }
        auto* row = dynamic_cast<ui::CContainerUI*>(list->GetItemAt(static_cast<int>(k)));
        if (row != nullptr && row->GetCount() >= 2) {
            row->GetItemAt(0)->SetText(kKeyNames[k]);
            row->GetItemAt(1)->SetText(code);
            row->SetVisible(control->IsVisible());
        }
    }
    if (logoPreview_ != nullptr) {
        // The logo tooltip names the mode only for a built-in mode that also appears in the loaded
        // name list; otherwise the name part is empty.
        const int mode = EffectParameters().mode;
        std::string modeName;
        if (mode < mouse::kBuiltInModes && static_cast<std::size_t>(mode) < modes_.size()) {
            modeName = modes_[static_cast<std::size_t>(mode)].name;
        }
        logoPreview_->SetToolTip("Logo\nLight_Set\nOverall_Light_Set " + modeName);
    }
}

void CVarnicMouseDevice::SelectKey(int key) {
    // Each key button is marked as set when its current assignment differs from its default, and
    // only `key` is shown as selected.
    selectedKey_ = key;
    CVarnicUSBDevice::SetOptionA(key);
    for (std::size_t k = 0; k < keys_.size(); ++k) {
        ui::CDeviceKeyButtonUI* control = KeyControl(static_cast<int>(k));
        if (control == nullptr) {
            continue;
        }
        control->SetKeySet(keys_[k].current.Packed() != keys_[k].defaults.Packed());
        control->SetSelected(static_cast<int>(k) == key);
    }
    ShowFunctionTab(1);
}

// ---- profile ----

void CVarnicMouseDevice::SetProfileFiles() {
    // The path is chosen in order: no profile folder gives an empty path; an explicit profileId_
    // gives "<folder><id>.Json"; otherwise the profile list's selection is used, with a negative
    // selection read as 0. A list that neither opens nor can be created also gives an empty path,
    // which LoadProfile treats as "no profile".
    const std::string folder = GetProfileFolder();
    if (folder.empty()) {
        profilePath_.clear();
        return;
    }
    if (!profileId_.empty()) {
        profilePath_ = folder + profileId_ + ".Json";
        return;
    }
    ProfileListFile list(folder, GetDefaultProfilePath());
    const ProfileListFile::Status status = list.Init();
    if (status != ProfileListFile::Status::Ok && status != ProfileListFile::Status::Created) {
        profilePath_.clear();
        return;
    }
    profilePath_ = list.ProfilePathAt(static_cast<std::size_t>(std::max(list.Selected(), 0)));
}

std::string CVarnicMouseDevice::GetProfilePath() const {
    return profilePath_;
}

void CVarnicMouseDevice::LoadNameLists() {
    modes_ = ReadDefaultLightNames(ReadJsonFile(paths::DefaultLightPath()), kLightModelMouse);
}

std::vector<int> CVarnicMouseDevice::ModeCodes() const {
    std::vector<int> codes;
    codes.reserve(modes_.size());
    for (const LightModeName& m : modes_) {
        codes.push_back(m.value);
    }
    return codes;
}

// Returns 1 when a profile was loaded and 0 when there is no path.
int32_t CVarnicMouseDevice::LoadProfile() {
    SetProfileFiles();
    if (profilePath_.empty()) {
        return 0;
    }
    LoadNameLists();
    profile_.SetDefaultPath(GetDefaultProfilePath());
    profile_.SetProfilePath(profilePath_);
    profile_.LoadActiveSection(profilePath_);
    keys_ = profile_.GetKeyList();
    std::vector<DpiStage> stages = profile_.GetDpiStages();
    // A profile with fewer or more stages is resized to exactly kStageCount, so the page's indexed
    // loops stay inside stages_.
    stages.resize(mouse::kStageCount);
    stages_ = std::move(stages);
    activeStage_.store(profile_.GetActiveDpiStage());
    system_ = profile_.GetMouseSystemSettings();
    const LightSetting light = profile_.GetLightInfo();
    {
        // The effect thread reads effect_, so it is replaced only under effectMutex_.
        std::lock_guard lock(effectMutex_);
        effect_ = light;
    }
    return 1;
}

void CVarnicMouseDevice::SaveProfile() {
    // Every model field is copied into profile_ before the single Save, including keys_, so the
    // file matches the page.
    profile_.SetDpiStages(stages_);
    profile_.SetActiveDpiStage(activeStage_.load());
    profile_.SetMouseSystemSettings(system_);
    profile_.SetLightInfo(EffectParameters());
    profile_.SetKeyList(keys_);
    profile_.Save();
}

void CVarnicMouseDevice::SetDefaultLightIndex(int index) {
    CVarnicUSBDevice::SetDefaultLightIndex(index);
}

void CVarnicMouseDevice::SetLightParameters(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
    // The base class updates the running effect first; the profile then takes the resulting
    // parameters, not the raw words.
    CVarnicUSBDevice::SetLightParameters(w0, w1, w2, w3);
    profile_.SetLightInfo(EffectParameters());
}

std::array<uint32_t, 4> CVarnicMouseDevice::GetLightParameters() const {
    // Packs the first 16 bytes of the lighting into four little-endian words: byte 0 is the low
    // byte of word 0, and byte 5 lands in bits 8-15 of word 1.
    const LightSetting light = EffectParameters();
    std::array<uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), &light, sizeof light);
    std::array<uint32_t, 4> words{};
    for (std::size_t i = 0; i < 16; ++i) {
        words[i / 4] |= static_cast<uint32_t>(bytes[i]) << (8 * (i % 4));
    }
    return words;
}

int32_t CVarnicMouseDevice::ApplyLighting() {
    const LightSetting light = profile_.GetLightInfo();
    // The old mode is read before effect_ is replaced, so a mode change can be detected.
    const uint8_t previous = EffectParameters().mode;
    {
        std::lock_guard lock(effectMutex_);
        effect_ = light;
    }
    // Only a change of mode clears the effect buffers and restarts the first ring step, so
    // reapplying the same mode does not restart its animation.
    if (light.mode != previous) {
        ResetEffectBuffers();
        std::lock_guard lock(effectMutex_);
        effectState_.ring[0] = 1;
    }
    SetZoneEffects(profile_.GetLightList());
    RunZoneEffects(true);
    std::vector<EffectStep> steps = profile_.GetEffectSteps();
    // The custom effect counts as one group only when the profile has steps; otherwise it is 0.
    customGroups_ = steps.empty() ? 0 : 1;
    player_.SetEntries(std::move(steps));
    return 1;
}

void CVarnicMouseDevice::ResetToDefaults() {
    // Only the first "Device" section of the factory file is used. A missing section, or no
    // current profile path, logs an error and changes nothing. A failed write also stops here, so
    // the old profile stays loaded.
    const Json::Value factory = ReadJsonFile(GetDefaultProfilePath());
    const Json::Value& section = factory["Device"][0];
    if (!section.isObject() || profilePath_.empty()) {
        VEXTAR_LOG_ERROR("no factory mouse profile to reset to");
        return;
    }
    if (!profile_.SaveSectionTo(section, profilePath_)) {
        return;
    }
    LoadProfile();
    ApplyLighting();
    RefreshPage();
}

// ---- connect ----

int32_t CVarnicMouseDevice::ReadDeviceSetup() {
    // Without an open link nothing is read and the result is kResultNoReply.
    if (!commandLink_.open.load()) {
        return kResultNoReply;
    }
    std::array<uint8_t, kInfoBlockSize> info{};
    std::vector<uint8_t> keys;
    const int32_t r = commandLink_.RunSequence([&] {
        if (const int32_t got = commandLink_.ReadInfo(info); got != kResultOk) {
            return got;
        }
        // The key table takes 3 bytes per key: 11 keys give 33 bytes. At most 255 * 3 = 765, so
        // uint16_t holds it.
        const auto size = static_cast<uint16_t>(info[5] * 3U);
        if (!commandLink_.SetBlockSize(size)) {
            return kResultBadRequest;
        }
        keys.assign(size, 0);
        return commandLink_.ReadKeys(keys);
    });
    if (r != kResultOk) {
        // Without a known key table no key may be written.
        slotMap_.assign(kMaxKeyListEntries, mouse::kNoSlot);
        return r;
    }
    info_ = info;
    std::fill(deviceKeys_.begin(), deviceKeys_.end(), 0);
    // The fixed buffer is zeroed first, so a table shorter than the previous one leaves no stale
    // bytes past its end.
    std::copy_n(keys.begin(), std::min(keys.size(), deviceKeys_.size()), deviceKeys_.begin());
    ResetSlotMap();
    scale_ = mouse::ScaleFromInfo(info_);
    for (int i = 0; i < mouse::kStageCount; ++i) {
        if (auto* slider = Find<ui::CSliderUI>(*this, Indexed("DPI_slider_", i))) {
            slider->SetMinValue(0);
            // Slider positions run from 0 to highestStep. The edit's user data gets highestStep *
            // step: 259 positions at step 100 give "25900".
            slider->SetMaxValue(scale_.highestStep);
        }
        if (auto* edit = Find<ui::CControlUI>(*this, Indexed("DPI_edit_", i))) {
            edit->SetUserData(std::to_string(scale_.highestStep * scale_.step));
        }
    }
    return kResultOk;
}

int32_t CVarnicMouseDevice::ReadCurrentProfile() {
    // Effects are resumed even when the link is closed and nothing is read.
    commandLink_.effectsPaused.store(false);
    if (!commandLink_.open.load()) {
        return kResultNoReply;
    }
    uint8_t number = 0;
    mouse::Record record{};
    const int32_t r = commandLink_.RunSequence([&] {
        // The byte at address 0 holds the current profile number. The record is then read from
        // number * kRecordStride, inside the same sequence, so the two reads stay consecutive.
        if (const int32_t got = commandLink_.ReadMemory(std::span(&number, 1), 0);
            got != kResultOk) {
            return got;
        }
        return commandLink_.ReadMemory(record, number * mouse::kRecordStride);
    });
    if (r != kResultOk) {
        return r;
    }
    record[9] = 0;
    record_ = record;
    profileNumber_.store(number);
    LightSetting light = EffectParameters();
    // A device code that matches no known mode keeps the current mode; the direction is not read
    // from the record and keeps its value too.
    if (const std::optional<int> mode = mouse::ModeFromDeviceCode(record[1], ModeCodes())) {
        light.mode = static_cast<uint8_t>(*mode);
    }
    light.brightness = record[2];
    light.speed = mouse::SpeedFromRecord(record[3]);
    light.multiColor = record[5];
    light.red = record[6];
    light.green = record[7];
    light.blue = record[8];
    {
        std::lock_guard lock(effectMutex_);
        effect_ = light;
    }
    // An out-of-range stage byte is ignored, and the stage kept in the model and the profile is
    // left as it was.
    if (record[12] < mouse::kStageCount) {
        activeStage_.store(record[12]);
        profile_.SetActiveDpiStage(record[12]);
    }
    profile_.SetLightInfo(light);
    profile_.Save();
    return kResultOk;
}

void CVarnicMouseDevice::OnConnected() {
    // The setup must succeed first: the slot map and DPI scale it builds are what the profile and
    // the page are read against. A failure skips everything else.
    if (ReadDeviceSetup() != kResultOk) {
        return;
    }
    LoadProfile();
    ReadCurrentProfile();
    RefreshPage();
    // The effect thread is stopped and started again so that it picks up the lighting just loaded.
    StopEffectThread();
    StartEffectThread();
}

void CVarnicMouseDevice::OnResyncRequest() {
    ReadCurrentProfile();
    RefreshPage();
}

void CVarnicMouseDevice::ReadPowerStatus() {
    ReadPowerRecord(true);
}

int32_t CVarnicMouseDevice::IsDeviceReachable() {
    // Gives the same answer as Reachable, as 1 or 0.
    if (!commandLink_.open.load()) {
        return 0;
    }
    return commandLink_.QueryReceiverState() ? 1 : 0;
}

// ---- settings ----

int32_t CVarnicMouseDevice::WriteSettings(int profileNumber, int recordNumber, int flag,
                                          int screenWidth, int screenHeight) {
    (void)recordNumber;  // the record goes where the profile number says
    // The profile number goes into a single byte and sets the write address, so anything outside
    // 0-255 is refused before anything is sent.
    if (profileNumber < 0 || profileNumber > 0xFF) {
        return kResultBadRequest;
    }
    const std::vector<int> codes = ModeCodes();
    // The record is built from profile_ rather than stages_ and system_; the setters keep the two
    // in step through StoreStages and SetMouseSystemSettings.
    const std::vector<DpiStage> stages = profile_.GetDpiStages();
    const std::vector<CorrectionEntry> corrections = profile_.GetCorrectionList();
    mouse::RecordInputs in;
    in.profileNumber = profileNumber;
    in.light = profile_.GetLightInfo();
    in.modeCodes = codes;
    in.pollingIndex = static_cast<uint8_t>(profile_.GetMouseSystemSettings()[5]);
    in.activeStage = static_cast<uint8_t>(profile_.GetActiveDpiStage());
    in.stages = stages;
    in.flag = flag;
    in.screenWidth = screenWidth;
    in.screenHeight = screenHeight;
    in.corrections = corrections;
    const mouse::Record record = mouse::BuildRecord(in);
    return commandLink_.RunSequence([&] {
        return commandLink_.WriteMemory(
            record, static_cast<uint32_t>(profileNumber) * mouse::kRecordStride);
    });
}

void CVarnicMouseDevice::StoreStages() {
    // Changes profile_ in memory only; nothing is written to disk until SaveProfile or another
    // Save.
    profile_.SetDpiStages(stages_);
    profile_.SetActiveDpiStage(activeStage_.load());
}

void CVarnicMouseDevice::SelectDpiStage(int stage) {
    if (!ValidStage(stage)) {
        return;
    }
    // The stage is set, mirrored into the profile, and the sliders and checks are redrawn; an
    // invalid index does nothing at all.
    activeStage_.store(stage);
    StoreStages();
    ShowActiveStage();
}

void CVarnicMouseDevice::SetDpiStages(std::span<const DpiStage> stages) {
    // Only the overlap is copied: extra input stages are ignored and missing ones keep their
    // values.
    for (std::size_t i = 0; i < stages_.size() && i < stages.size(); ++i) {
        stages_[i] = stages[i];
    }
    StoreStages();
}

uint32_t CVarnicMouseDevice::GetStageColour(int stage) const {
    if (!ValidStage(stage)) {
        return 0;
    }
    const DpiStage& st = stages_[static_cast<std::size_t>(stage)];
    // Red 0x12, green 0x34 and blue 0x56 give 0xFF123456; an invalid stage gives 0.
    return 0xFF000000U | (static_cast<uint32_t>(st.red) << 16) |
           (static_cast<uint32_t>(st.green) << 8) | st.blue;
}

void CVarnicMouseDevice::SetStageColour(int stage, uint32_t colour) {
    if (!ValidStage(stage)) {
        return;
    }
    DpiStage& st = stages_[static_cast<std::size_t>(stage)];
    // Only the low 24 bits are used as RRGGBB; any alpha byte in `colour` is dropped.
    st.red = static_cast<uint8_t>(colour >> 16);
    st.green = static_cast<uint8_t>(colour >> 8);
    st.blue = static_cast<uint8_t>(colour);
    StoreStages();
    if (auto* swatch = Find<ui::CControlUI>(*this, Indexed("DPI_color_option_", stage))) {
        swatch->SetBkColor(GetStageColour(stage));
    }
}

void CVarnicMouseDevice::SetSystemStages(uint16_t w0, uint16_t w1, uint16_t w2) {
    // Double-click time, pointer speed, pointer precision.
    system_[0] = w0;
    system_[1] = w1;
    system_[2] = w2;
    profile_.SetMouseSystemSettings(system_);
}

void CVarnicMouseDevice::SetPageScroll(uint16_t value) {
    // Changes the page scroll alone; the scroll speed in system_[4] keeps its value.
    system_[3] = value;
    profile_.SetMouseSystemSettings(system_);
}

void CVarnicMouseDevice::SetPageScroll(uint16_t pageScroll, uint16_t scrollSpeed) {
    system_[3] = pageScroll;
    system_[4] = scrollSpeed;
    profile_.SetMouseSystemSettings(system_);
}

bool CVarnicMouseDevice::SetStageEnabled(int stage, bool on) {
    if (!ValidStage(stage)) {
        return false;
    }
    // The count is taken before the change. Turning a stage off is refused when that would leave
    // no stage on, or when the stage is the active one. Turning a stage on, or re-setting its
    // state, is always allowed.
    const auto enabled = std::count_if(stages_.begin(), stages_.end(),
                                       [](const DpiStage& s) { return s.active != 0; });
    DpiStage& st = stages_[static_cast<std::size_t>(stage)];
    if (!on && st.active != 0 && (enabled <= 1 || stage == activeStage_.load())) {
        return false;  // the last enabled stage and the active one stay on
    }
    st.active = on ? 1 : 0;
    StoreStages();
    if (auto* layout = Find<ui::CControlUI>(*this, Indexed("DPI_layout_", stage))) {
        layout->SetEnabled(on);
    }
    // Every enable check is re-evaluated after the change. With stages 0 and 2 on and 0 active,
    // turning 2 off leaves one stage on, so stage 0's check is greyed as both the last stage on
    // and the active one.
    const auto nowEnabled = std::count_if(stages_.begin(), stages_.end(),
                                          [](const DpiStage& s) { return s.active != 0; });
    for (int i = 0; i < mouse::kStageCount; ++i) {
        if (auto* check = Find<ui::COptionUI>(*this, Indexed("DPI_enable_check_", i))) {
            const bool lastOne = nowEnabled == 1 && stages_[static_cast<std::size_t>(i)].active;
            check->SetEnabled(!lastOne && i != activeStage_.load());
        }
    }
    return true;
}

bool CVarnicMouseDevice::IsStageEnabled(int stage) const {
    return ValidStage(stage) && stages_[static_cast<std::size_t>(stage)].active != 0;
}

void CVarnicMouseDevice::SetStageSlider(int stage, uint32_t position) {
    if (!ValidStage(stage)) {
        return;
    }
    // Positions above the scale's highest step are clamped. dpiX and dpiY hold positions, not DPI
    // values.
    position = std::min<uint32_t>(position, scale_.highestStep);
    DpiStage& st = stages_[static_cast<std::size_t>(stage)];
    st.dpiX.Set(static_cast<uint16_t>(position));
    // When the stage does not keep X and Y apart (xy == 0), Y follows X.
    if (st.xy == 0) {
        st.dpiY.Set(static_cast<uint16_t>(position));
    }
    StoreStages();
    if (auto* slider = Find<ui::CSliderUI>(*this, Indexed("DPI_slider_", stage))) {
        slider->SetValue(static_cast<int>(position));
    }
    if (auto* edit = Find<ui::CControlUI>(*this, Indexed("DPI_edit_", stage))) {
        edit->SetText(std::to_string(GetStageEditValue(stage)));
    }
}

uint32_t CVarnicMouseDevice::GetStageSlider(int stage) const {
    return ValidStage(stage) ? stages_[static_cast<std::size_t>(stage)].dpiX.Get() : 0;
}

uint32_t CVarnicMouseDevice::GetStageEditValue(int stage) const {
    // The edit value is the stored position converted through the current scale, so it changes
    // when ReadDeviceSetup reads a new scale.
    return mouse::PositionToDpi(scale_, GetStageSlider(stage));
}

void CVarnicMouseDevice::SetStageEditText(int stage, std::string_view text) {
    // Text with no leading digit becomes position 0, the lowest DPI, and a value above the top is
    // clamped to the highest step.
    SetStageSlider(stage, mouse::EditTextToPosition(scale_, text));
}

void CVarnicMouseDevice::SetPollingRate(int index) {
    // An index outside the known rates falls back to 0 rather than being refused.
    if (index < 0 || index >= mouse::kPollingRates) {
        index = 0;
    }
    system_[5] = static_cast<uint16_t>(index);
    profile_.SetMouseSystemSettings(system_);
}

// ---- keys and macros ----

namespace {

// Renumbers the macro keys of `keys` (a copy) to their first-use positions;
// keys of macros that no longer exist fall back to their default. Returns
// the macro numbers in first-use order.
std::vector<int> RenumberMacros(std::vector<KeyListEntry>& keys, std::span<const uint8_t> slots,
                                std::size_t macroCount) {
    // Only keys that have a device slot and hold a macro code are touched. A macro number at or
    // past the library's count puts the whole assignment back to its default. Other macros are
    // numbered by first use: keys using macros 5, 2, 5 get 0, 1, 0, and the result is {5, 2}.
    std::vector<int> used;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (k >= slots.size() || slots[k] == mouse::kNoSlot) {
            continue;
        }
        KeyAssignment& current = keys[k].current;
        if (!IsMacroKeyCode(current.kind)) {
            continue;
        }
        if (current.a >= macroCount) {
            const KeyAssignment& d = keys[k].defaults;
            current.entry = d.entry;
            current.kind = d.kind;
            current.a = d.a;
            current.b = d.b;
            continue;
        }
        auto at = std::find(used.begin(), used.end(), current.a);
        if (at == used.end()) {
            used.push_back(current.a);
            at = used.end() - 1;
        }
        current.a = static_cast<uint8_t>(at - used.begin());
    }
    return used;
}

std::size_t MacroCount(const std::string& folder) {
    // The macro list is read from disk on every call, so the count follows macros deleted since
    // the last write.
    MacroLibrary library(folder);
    library.LoadMacroList();
    return library.Entries().size();
}

}  // namespace

std::vector<int> CVarnicMouseDevice::CollectMacros() {
    // The copy keeps keys_ on library numbers; only the returned order is used for the upload.
    std::vector<KeyListEntry> copy = keys_;
    return RenumberMacros(copy, slotMap_, MacroCount(GetProfileFolder()));
}

int32_t CVarnicMouseDevice::WriteKeyAssignments(int bank) {
    return WriteKeysFrom(bank, keys_);
}

int32_t CVarnicMouseDevice::WriteKeysFrom(int bank, std::span<const KeyListEntry> keys) {
    // A closed link gives kResultNoReply, and an open link without the mouse gives
    // kResultUnreachable.
    if (!Reachable()) {
        return commandLink_.open.load() ? kResultUnreachable : kResultNoReply;
    }
    std::array<uint8_t, kInfoBlockSize> info{};
    // The information block is read again before each write, so the table size follows the device
    // rather than a size read earlier.
    if (const int32_t r = commandLink_.RunSequence([&] { return commandLink_.ReadInfo(info); });
        r != kResultOk) {
        return r;  // never write a table we could not size
    }
    const std::size_t tableBytes = std::min<std::size_t>(info[5] * 3U, kMaxBlockSize);
    // The work copy starts from the last known device table, so slots with no page key keep their
    // bytes.
    std::vector<uint8_t> work(deviceKeys_.begin(),
                              deviceKeys_.begin() + static_cast<std::ptrdiff_t>(tableBytes));
    std::vector<KeyListEntry> copy(keys.begin(), keys.end());
    RenumberMacros(copy, slotMap_, MacroCount(GetProfileFolder()));
    for (std::size_t k = 0; k < copy.size() && k < slotMap_.size(); ++k) {
        const uint8_t slot = slotMap_[k];
        // Slots whose 3 bytes would not fit in the table are skipped.
        if (slot == mouse::kNoSlot || slot * 3U + 2 >= tableBytes) {
            continue;
        }
        work[slot * 3U] = copy[k].current.kind;
        work[slot * 3U + 1] = copy[k].current.a;
        work[slot * 3U + 2] = copy[k].current.b;
    }
    const int32_t r = commandLink_.RunSequence([&] {
        if (!commandLink_.SetBlockSize(static_cast<uint16_t>(tableBytes))) {
            return kResultBadRequest;
        }
        return commandLink_.WriteKeys(work, bank);
    });
    if (r == kResultOk) {
        // The cached table is updated only after a successful write, so a failed write leaves it
        // matching the device.
        std::copy(work.begin(), work.end(), deviceKeys_.begin());
    }
    return r;
}

void CVarnicMouseDevice::RepairMacroReferences() {
    // Unlike RenumberMacros, this checks every key, with or without a slot. It changes keys_ and
    // profile_ and redraws the page, but does not save the file.
    const std::size_t count = MacroCount(GetProfileFolder());
    bool changed = false;
    for (KeyListEntry& key : keys_) {
        if (IsMacroKeyCode(key.current.kind) && key.current.a >= count) {
            key.current.entry = key.defaults.entry;
            key.current.kind = key.defaults.kind;
            key.current.a = key.defaults.a;
            key.current.b = key.defaults.b;
            changed = true;
        }
    }
    if (changed) {
        profile_.SetKeyList(keys_);
        RefreshKeyNames();
        Invalidate();
    }
}

int32_t CVarnicMouseDevice::WriteBlob(uint8_t command,
                                      std::span<const std::vector<DeviceMacroStep>> entries,
                                      std::size_t capacity) {
    std::size_t length = 0;
    const std::vector<uint8_t> blob = mouse::BuildBlob(entries, length);
    // The overrun is checked before the empty-blob test, so a blob too large for the area reports
    // its positive count. An empty blob that still fits the area gives kResultBadRequest.
    if (const int32_t over = mouse::BlobOverflow(length, capacity); over > 0) {
        return over;
    }
    if (blob.empty()) {
        return kResultBadRequest;
    }
    const int32_t r = commandLink_.RunSequence([&] {
        return command == CMD_WRITE_MACROS ? commandLink_.WriteMacros(blob)
                                           : commandLink_.WritePatterns(blob);
    });
    // Success is mapped to 0 and a positive link code to kResultWriteFailed. A positive result
    // therefore always means "too many events".
    if (r == kResultOk) {
        return 0;
    }
    return r < 0 ? r : kResultWriteFailed;
}

int32_t CVarnicMouseDevice::WriteMacros(std::span<const int> macros) {
    if (!Reachable()) {
        // This returns kResultWriteFailed when the link is closed, and kResultUnreachable when it
        // is open but the mouse is absent.
        return commandLink_.open.load() ? kResultUnreachable : kResultWriteFailed;
    }
    MacroLibrary library(GetProfileFolder());
    library.LoadMacroList();
    std::vector<std::vector<DeviceMacroStep>> entries;
    for (int number : macros) {
        // Every requested number gets an entry, in order. A negative number leaves its entry
        // empty, so later macros keep the positions RenumberMacros gave them.
        std::vector<DeviceMacroStep>& steps = entries.emplace_back();
        if (number < 0) {
            continue;
        }
        for (const Json::Value& step : library.LoadMacroSteps(static_cast<std::size_t>(number))) {
            steps.push_back(ToDeviceMacroStep(step));
        }
    }
    // The macro area is info_[6] blocks of 128 bytes: info_[6] = 32 allows 4096 bytes.
    return WriteBlob(CMD_WRITE_MACROS, entries, static_cast<std::size_t>(info_[6]) * 128);
}

int32_t CVarnicMouseDevice::WritePatterns() {
    if (!Reachable()) {
        return commandLink_.open.load() ? kResultUnreachable : kResultWriteFailed;
    }
    const std::string folder = GetProfileFolder();
    std::vector<std::vector<DeviceMacroStep>> entries(mouse::kPatternCount);
    // Each pattern n comes from "ShootData_<n>.Shoot" in the profile folder. A file that yields no
    // steps leaves its entry empty, so the other patterns keep their positions.
    for (int n = 0; n < mouse::kPatternCount; ++n) {
        const std::string path = folder + "ShootData_" + std::to_string(n) + ".Shoot";
        for (const Json::Value& step : LoadMacroFile(path)) {
            entries[static_cast<std::size_t>(n)].push_back(ToDeviceMacroStep(step));
        }
    }
    return WriteBlob(CMD_WRITE_PATTERNS, entries, mouse::kPatternAreaBytes);
}

// ---- notifications ----

CVarnicMouseDevice::Reader& CVarnicMouseDevice::ReaderOf(int kind) {
    // Any kind other than the receiver is read from the cable interface.
    return kind == kKindMouseReceiver ? receiverReader_ : cableReader_;
}

bool CVarnicMouseDevice::OpenNotifyInterface(const std::string& path, int kind) {
    Reader& reader = ReaderOf(kind);
    // A reader that is already running is kept as it is, even for a different path;
    // ReopenNotifyInterface replaces it.
    if (reader.thread.Running()) {
        return true;
    }
    {
        std::lock_guard lock(*reader.lock);
        if (!reader.hid->Open(path, true, true, true, false)) {
            VEXTAR_LOG_ERROR("cannot open the mouse's notifications: %s",
                             reader.hid->LastError().c_str());
            return false;
        }
    }
    const bool receiver = kind == kKindMouseReceiver;
    reader.thread.Start(receiver ? "mouse receiver notifications" : "mouse notifications",
                        [this, receiver](CDeviceThread& self) { ReaderLoop(self, receiver); });
    CHidInterface* hid = reader.hid;
    // The wake hook closes the interface, which ends the reader's infinite read, so Stop does not
    // wait forever.
    reader.thread.AddWake([hid] { hid->Close(); });
    return true;
}

bool CVarnicMouseDevice::ReopenNotifyInterface(const std::string& path, int kind) {
    // Closing first means the open below always starts a fresh reader on `path`.
    CloseNotifyInterface(kind);
    return OpenNotifyInterface(path, kind);
}

void CVarnicMouseDevice::CloseNotifyInterface(int kind) {
    Reader& reader = ReaderOf(kind);
    // Stop closes the interface first, which ends the reader's blocking read.
    reader.thread.Stop(CDeviceThread::kReaderStopBound);
    // The interface is closed again under its lock. This also covers an interface left open
    // without a running thread.
    std::lock_guard lock(*reader.lock);
    reader.hid->Close();
}

void CVarnicMouseDevice::ReaderLoop(CDeviceThread& self, bool receiver) {
    CHidInterface& hid = receiver ? notifyLink_.receiverInterface : notifyLink_.cableInterface;
    // The buffer is never smaller than 64 bytes, even when the interface reports a shorter input
    // report.
    std::vector<uint8_t> buffer(std::max<std::size_t>(hid.capabilities.InputReportByteLength, 64));
    while (!self.StopRequested()) {
        uint32_t got = 0;
        if (!hid.IsOpen() || !hid.ReadReport(buffer, got, CHidInterface::kInfinite)) {
            // A closed interface or a failed read waits 1 ms and retries. Sleep returns false once
            // a stop is requested, and that ends the loop.
            if (!self.Sleep(std::chrono::milliseconds(1))) {
                break;
            }
            continue;
        }
        // Decoded under the interface's lock: a Close from the UI thread
        // cannot free the entries while they are read.
        const std::optional<uint16_t> usage = hid.FirstSetUsage(std::span(buffer).first(got));
        // A report with no usage set, or usage 0, is ignored.
        if (usage && *usage != 0) {
            HandleNotification(*usage, receiver);
        }
    }
    VEXTAR_LOG_DEBUG("MS 设备同步线程设定退出");
}

void CVarnicMouseDevice::HandleNotification(uint16_t usage, bool receiver) {
    // Runs on a reader thread. Whether the link is open decides if profile and stage numbers are
    // taken.
    const mouse::NotifyAction action =
        mouse::DecodeNotification(usage, receiver, commandLink_.open.load());
    if (action.resync) {
        VEXTAR_LOG_DEBUG("接收到自动添加设备的同步信息要求");
        // A resync hook, when one is set, is called directly; otherwise the resync is posted to
        // the page's manager.
        if (resyncRequest_) {
            resyncRequest_();
        } else if (m_pManager != nullptr) {
            m_pManager->PostMessage(kMsgMouseResync);
        }
    }
    // A burst is only played when the current lighting mode is the reactive one.
    if (action.burst && EffectParameters().mode == light::kModeReactive) {
        TriggerBurstAll();
    }
    // Profile and stage are stored in atomics; the page reads them when it handles the redraw
    // message posted below.
    if (action.profileNumber) {
        profileNumber_.store(*action.profileNumber);
    }
    if (action.dpiStage) {
        activeStage_.store(*action.dpiStage);
    }
    if (action.redraw && m_pManager != nullptr) {
        m_pManager->PostMessage(kMsgMouseRedraw);
    }
}

}  // namespace vextar
