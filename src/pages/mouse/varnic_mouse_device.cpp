/*
 * Implements the mouse page. It shares a CMouseModel with its base class, redraws whichever page
 * parts the model's change notices name, and forwards profile, lighting, key and device-write
 * requests to the model. Work that talks to the mouse runs as jobs on the device thread, whose
 * completions reach the page afterwards. The model's reader threads only call the hooks set in
 * SetNotifyHooks, which post window messages or trigger bursts. BuildPage maps the select panel's
 * buttons into key, zone and preview slots by name, and the effect state is changed under
 * effectMutex_.
 */
#include "pages/mouse/varnic_mouse_device.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "editors/key_set_control.h"
#include "editors/light_control.h"
#include "platform/log.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"
#include "ui/widgets/widgets.h"

namespace vextar {

namespace {

template <typename T>
T* Find(ui::CControlUI& root, const std::string& name) {
    // Searches only when the root is a container; any other control yields null.
    auto* container = dynamic_cast<ui::CContainerUI*>(&root);
    return container == nullptr ? nullptr : dynamic_cast<T*>(container->FindByName(name));
}

std::string Indexed(const char* prefix, int i) {
    // Indexed("DPI_slider_", 2) gives "DPI_slider_2".
    return prefix + std::to_string(i);
}

}  // namespace

// The base class and mouse_ each hold the model. The listener registered here is removed in the
// destructor, and the reader hooks are installed last.
CVarnicMouseDevice::CVarnicMouseDevice(std::shared_ptr<CMouseModel> model)
    : CMouseClassDevice(model), mouse_(std::move(model)) {
    SetKeyCount(mouse::kKeyCount);
    SetPowerReporting(true);
    listener_ = mouse_->AddListener([this](uint32_t changes) { OnModelChanged(changes); });
    SetNotifyHooks();
}

CVarnicMouseDevice::CVarnicMouseDevice(std::shared_ptr<platform::IHidBackend> backend)
    : CVarnicMouseDevice(std::make_shared<CMouseModel>(std::move(backend))) {}

CVarnicMouseDevice::~CVarnicMouseDevice() {
    // Jobs of the device thread call into this page.
    SetBusyListener({});
    StopDeviceThread();
    // The readers call into this page: stop them before it goes.
    mouse_->CloseNotifyInterface(kKindMouse);
    mouse_->CloseNotifyInterface(kKindMouseReceiver);
    // With the hooks cleared and the listener removed, the model holds nothing that calls this
    // page; the effect thread stops last.
    mouse_->SetNotifyHooks({});
    mouse_->RemoveListener(listener_);
    StopEffectThread();
}

void CVarnicMouseDevice::SetNotifyHooks() {
    CMouseModel::NotifyHooks hooks;
    // The readers call these on their threads: they hold copies, never the
    // page's members that the UI thread may change.
    hooks.resync = [this, request = resyncRequest_] {
        if (request) {
            request();
        } else if (m_pManager != nullptr) {
            m_pManager->PostMessage(kMsgMouseResync);
        }
    };
    hooks.burst = [this] { TriggerBurstAll(); };
    // Redraws are posted to the window rather than done on the reader's thread.
    hooks.changed = [this] {
        if (m_pManager != nullptr) {
            m_pManager->PostMessage(kMsgMouseRedraw);
        }
    };
    mouse_->SetNotifyHooks(std::move(hooks));
}

// Replaces the request and rebuilds the hooks so the readers get the new copy.
void CVarnicMouseDevice::SetResyncRequest(std::function<void()> request) {
    resyncRequest_ = std::move(request);
    SetNotifyHooks();
}

void CVarnicMouseDevice::OnModelChanged(uint32_t changes) {
    // Setup changes reset the DPI slider ranges before any stage is redrawn.
    if (Has(changes, ModelChange::Setup)) {
        SetDpiRanges();
    }
    // A new profile or a read from the device counts as a change to every part.
    const bool all = Has(changes, ModelChange::Profile) || Has(changes, ModelChange::FromDevice);
    if (all || Has(changes, ModelChange::Lighting)) {
        const LightSetting light = mouse_->LightInfo();
        if (light.mode != EffectParameters().mode) {
            // A new mode starts from fresh effect state.
            ResetEffectBuffers();
            std::lock_guard lock(effectMutex_);
            effectState_.ring[0] = 1;
        }
        // The page's copy of the setting is replaced under effectMutex_, the lock the reset above
        // also takes for the effect state.
        std::lock_guard lock(effectMutex_);
        effect_ = light;
    }
    if (all) {
        RefreshPage();
        ShowKeyMarks();
        ShowSelectedKey();
        // RefreshPage invalidates the page itself, so this path returns before the Invalidate
        // below.
        return;
    }
    if (Has(changes, ModelChange::Stages)) {
        ShowStages();
    }
    if (Has(changes, ModelChange::Polling)) {
        ShowPolling();
    }
    if (Has(changes, ModelChange::Pointer)) {
        ShowPointer();
    }
    if (Has(changes, ModelChange::Keys)) {
        RefreshKeyNames();
        ShowKeyMarks();
        // storingKey_ is set while StoreKeyRecord applies the editor's own change, so the editor
        // is not reloaded under it.
        if (!storingKey_) {
            ShowSelectedKey();  // changed by a request or a macro's removal
        }
    }
    Invalidate();
}

// ---- page ----

void CVarnicMouseDevice::BindPage() {
    BuildPage();
}

// Each build starts from empty slots: key and zone slots sized to their counts, and previews grown
// to the highest "light_0_" number plus one. A button can fill a key slot by its name and a zone
// slot by its user data.
void CVarnicMouseDevice::BuildPage() {
    keyControls_.assign(static_cast<std::size_t>(keyCount_), nullptr);
    zoneControls_.assign(static_cast<std::size_t>(zoneCount_), nullptr);
    previews_.clear();
    logoPreview_ = nullptr;
    selectPanel_ = nullptr;
    // The select panel is the first control of class "SelectPanel" under the settings layout;
    // without either one, no slots are filled.
    auto* layout = Find<ui::CControlUI>(*this, "mouse_device_seting_layout");
    if (layout != nullptr) {
        selectPanel_ = ui::FindControlByClass(layout, "SelectPanel");
    }
    if (selectPanel_ != nullptr) {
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
            // The logo button is found by its tooltip, in any case, not by its name.
            if (EqualsNoCase(button->GetToolTip(), "logo")) {
                logoPreview_ = button;
            }
        });
    }
    // The editors (profile list, lighting) are bound by the page's base.
    SelectSettingsTab(0);
}

void CVarnicMouseDevice::PushFrame() {
    for (std::size_t z = 0; z < previews_.size(); ++z) {
        ui::CDeviceKeyButtonUI* preview = previews_[z];
        // Previews that are missing, hidden or past the zone count are skipped.
        if (preview == nullptr || !preview->IsVisible() || static_cast<int>(z) >= zoneCount_) {
            continue;
        }
        const uint32_t e = GetZoneColour(static_cast<int>(z));
        // The zone colour's bytes go low byte first: 0x11223344 is passed as 0x44, 0x33, 0x22,
        // 0x11.
        preview->SetLightColor(static_cast<uint8_t>(e), static_cast<uint8_t>(e >> 8),
                               static_cast<uint8_t>(e >> 16), static_cast<uint8_t>(e >> 24), true);
    }
    CVarnicUSBDevice::PushFrame();
}

void CVarnicMouseDevice::SelectSettingsTab(int index) {
    auto* tabs = Find<ui::CTabLayoutUI>(*this, "mouse_device_seting_layout");
    if (tabs == nullptr) {
        settingsTab_ = 0;
        return;
    }
    // An index outside the tabs selects the first one: index 5 with three tabs shows tab 0.
    if (index < 0 || index >= tabs->GetCount()) {
        index = 0;
    }
    settingsTab_ = index;
    tabs->SelectItem(index);
    // Each tab's option is checked only when its tab is the one shown.
    for (int i = 0; i < tabs->GetCount(); ++i) {
        if (auto* option = Find<ui::COptionUI>(*this, Indexed("mouse_device_seting_option_", i))) {
            option->Selected(i == index, false);
        }
    }
}

void CVarnicMouseDevice::ShowFunctionTab(int type) {
    CVarnicUSBDevice::ShowFunctionTab(type);
    // The base shows the tab, and the hint is then hidden on this page.
    if (auto* hint = Find<ui::CControlUI>(*this, "device_tishi_info")) {
        hint->SetVisible(false);
    }
}

void CVarnicMouseDevice::SetDpiRanges() {
    const mouse::DpiScale scale = mouse_->Scale();
    for (int i = 0; i < mouse::kStageCount; ++i) {
        if (auto* slider = Find<ui::CSliderUI>(*this, Indexed("DPI_slider_", i))) {
            // Sliders move in steps from 0 to highestStep. Each edit's user data holds the largest
            // DPI, highestStep times step: 100 steps of 50 gives "5000".
            slider->SetMinValue(0);
            slider->SetMaxValue(scale.highestStep);
        }
        if (auto* edit = Find<ui::CControlUI>(*this, Indexed("DPI_edit_", i))) {
            edit->SetUserData(std::to_string(scale.highestStep * scale.step));
        }
    }
}

void CVarnicMouseDevice::ShowActiveStage() {
    const int active = mouse_->ActiveStage();
    for (int i = 0; i < mouse::kStageCount; ++i) {
        const bool isActive = i == active;
        if (auto* slider = Find<ui::CSliderUI>(*this, Indexed("DPI_slider_", i))) {
            slider->SetAttribute("thumbimage", isActive ? "Control/SliderBar1_Thumb.png"
                                                        : "Control/SliderBar2_Thumb.png");
        }
        if (auto* select = Find<ui::COptionUI>(*this, Indexed("DPI_select_check_", i))) {
            select->Selected(isActive, false);
        }
    }
}

void CVarnicMouseDevice::ShowStages() {
    // Stages must hold at least kStageCount entries, since each one is read by index.
    const std::vector<DpiStage>& stages = mouse_->Stages();
    const auto enabled = std::count_if(stages.begin(), stages.end(),
                                       [](const DpiStage& s) { return s.active != 0; });
    for (int i = 0; i < mouse::kStageCount; ++i) {
        const DpiStage& st = stages[static_cast<std::size_t>(i)];
        if (auto* enable = Find<ui::COptionUI>(*this, Indexed("DPI_enable_check_", i))) {
            enable->Selected(st.active != 0, false);
            // The active stage and the last enabled one cannot be switched off.
            const bool lastOne = enabled == 1 && st.active != 0;
            enable->SetEnabled(!lastOne && i != mouse_->ActiveStage());
        }
        // A stage switched off takes no edits: its whole row is disabled.
        const bool on = st.active != 0;
        if (auto* layout = Find<ui::CControlUI>(*this, Indexed("DPI_layout_", i))) {
            layout->SetEnabled(on);
        }
        if (auto* slider = Find<ui::CSliderUI>(*this, Indexed("DPI_slider_", i))) {
            // The slider shows the stage's raw step value, while the edit shows the DPI the model
            // computes for that stage.
            slider->SetValue(static_cast<int>(st.dpiX.Get()));
            slider->SetEnabled(on);
        }
        if (auto* edit = Find<ui::CControlUI>(*this, Indexed("DPI_edit_", i))) {
            edit->SetText(std::to_string(mouse_->StageDpi(i)));
            edit->SetEnabled(on);
        }
        if (auto* colour = Find<ui::CControlUI>(*this, Indexed("DPI_color_option_", i))) {
            colour->SetBkColor(mouse_->StageColour(i));
            colour->SetEnabled(on);
        }
        if (auto* select = Find<ui::CControlUI>(*this, Indexed("DPI_select_check_", i))) {
            select->SetEnabled(on);
        }
    }
    // The active-stage marks are drawn last, over the select checks just enabled or disabled.
    ShowActiveStage();
}

void CVarnicMouseDevice::ShowPolling() {
    // Indexes outside 0 to 4 select the nearest option: 7 checks option 4 and -1 checks option 0.
    if (auto* option = Find<ui::COptionUI>(
            *this,
            Indexed("polling_rate_option_", std::clamp<int>(mouse_->PollingIndex(), 0, 4)))) {
        option->Selected(true, false);
    }
}

void CVarnicMouseDevice::ShowPointer() {
    using Pointer = CMouseModel::Pointer;
    const MouseSystemSettings& s = mouse_->SystemStages();
    // The system settings record is indexed by the Pointer value.
    auto value = [&](Pointer p) { return static_cast<int>(s[static_cast<std::size_t>(p)]); };
    const std::pair<const char*, Pointer> sliders[] = {
        {"double_click_slider", Pointer::DoubleClick},
        {"pointer_speed_slider", Pointer::Speed},
        {"scroll_speed_slider", Pointer::ScrollSpeed}};
    for (const auto& [name, which] : sliders) {
        if (auto* slider = Find<ui::CSliderUI>(*this, name)) {
            slider->SetValue(value(which));
        }
    }
    const std::pair<const char*, Pointer> checks[] = {
        {"pointer_precision_check", Pointer::Precision},
        {"scrolls_page_check", Pointer::PageScroll}};
    for (const auto& [name, which] : checks) {
        if (auto* check = Find<ui::COptionUI>(*this, name)) {
            check->Selected(value(which) != 0, false);
        }
    }
}

void CVarnicMouseDevice::RefreshPage() {
    RefreshKeyNames();
    ShowStages();
    ShowPolling();
    ShowPointer();
    ShowLighting();
    Invalidate();
}

void CVarnicMouseDevice::ShowLighting() {
    editors::CLightControlUI* editor = LightEditor();
    if (editor == nullptr) {
        return;
    }
    // An empty mode list leaves the editor's modes as they were.
    if (!mouse_->Modes().empty()) {
        editor->SetModes(mouse_->Modes());
    }
    editor->SetLightInfo(mouse_->LightInfo());
    editor->SetAudioLightInfo(mouse_->AudioLightInfo());
}

bool CVarnicMouseDevice::StoreLighting(const LightSetting& light, std::string* why) {
    if (!mouse_->SetLightInfo(light, why)) {
        ShowLighting();  // the panel shows what the mouse keeps
        return false;
    }
    return true;
}

bool CVarnicMouseDevice::StoreMusicLighting(const AudioLightSetting& audio, std::string* why) {
    if (!mouse_->SetAudioLightInfo(audio, why)) {
        ShowLighting();
        return false;
    }
    return true;
}

void CVarnicMouseDevice::CommitChanges(std::function<void(int32_t)> done) {
    CMouseModel* model = mouse_.get();
    CommitOnDevice([model] { return model->Commit(); }, std::move(done));
}

// Each key's tooltip becomes its localised name, a newline, and its assignment text with macro
// names. The list is emptied first, and rows are then created hidden and disabled up to key k. A
// key without a control therefore leaves a hidden row at its position, and each filled row shows
// only while its key's control is visible.
void CVarnicMouseDevice::RefreshKeyNames() {
    static constexpr const char* kKeyNames[mouse::kKeyCount] = {
        "mouse_key_left",  "mouse_key_right",   "mouse_key_middle",  "mouse_key_forward",
        "mouse_key_back",  "mouse_key_DPI_add", "mouse_key_DPI_sub", "mouse_key_DPI_loop",
        "keyboard_key_GM", "mouse_key_M8_key",  "mouse_key_fire_key"};
    const std::vector<KeyListEntry>& keys = mouse_->KeyList();
    const std::vector<std::string> macros = mouse_->MacroNames();
    auto* list = Find<ui::CListUI>(*this, "device_setkeyinfo_list");
    if (list != nullptr) {
        list->RemoveAll();
    }
    for (std::size_t k = 0; k < keys.size() && k < mouse::kKeyCount; ++k) {
        ui::CDeviceKeyButtonUI* control = KeyControl(static_cast<int>(k));
        if (control == nullptr) {
            continue;
        }
        const std::string keyName = ui::CResourceManager::Instance().GetText(kKeyNames[k]);
        const std::string assignment = editors::AssignmentText(keys[k].current, macros);
        control->SetToolTip(keyName + "\n" + assignment);
        if (list == nullptr) {
            continue;
        }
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
            row->GetItemAt(0)->SetText(keyName);
            row->GetItemAt(1)->SetText(assignment);
            row->SetVisible(control->IsVisible());
        }
    }
    if (logoPreview_ != nullptr) {
        const int mode = EffectParameters().mode;
        const std::vector<LightModeName>& modes = mouse_->Modes();
        std::string modeName;
        // A mode name appears only for a built-in mode that the model's list covers.
        if (mode < mouse::kBuiltInModes && static_cast<std::size_t>(mode) < modes.size()) {
            modeName = modes[static_cast<std::size_t>(mode)].name;
        }
        const ui::CResourceManager& texts = ui::CResourceManager::Instance();
        logoPreview_->SetToolTip("Logo\n" + texts.GetText("Light_Set") + "\n" +
                                 texts.GetText("Overall_Light_Set") + " " + modeName);
    }
}

void CVarnicMouseDevice::SelectKey(int key) {
    // An index outside the model's key list changes nothing.
    const std::vector<KeyListEntry>& keys = mouse_->KeyList();
    if (key < 0 || static_cast<std::size_t>(key) >= keys.size()) {
        return;
    }
    selectedKey_ = key;
    CVarnicUSBDevice::SetOptionA(key);
    ShowKeyMarks();
    // The panel shows beside the drawn keys; the page stays on its key tab.
    ShowFunctionTab(2);
    ShowSelectedKey();
}

void CVarnicMouseDevice::ShowKeyMarks() {
    const std::vector<KeyListEntry>& keys = mouse_->KeyList();
    for (std::size_t k = 0; k < keys.size(); ++k) {
        ui::CDeviceKeyButtonUI* control = KeyControl(static_cast<int>(k));
        if (control == nullptr) {
            continue;
        }
        // A key is marked when its packed current assignment differs from its default.
        control->SetKeySet(keys[k].current.Packed() != keys[k].defaults.Packed());
        control->SetSelected(static_cast<int>(k) == selectedKey_);
    }
}

void CVarnicMouseDevice::ShowSelectedKey() {
    editors::CKeySetControlUI* editor = KeyEditor();
    const std::vector<KeyListEntry>& keys = mouse_->KeyList();
    if (editor == nullptr || selectedKey_ < 0 ||
        static_cast<std::size_t>(selectedKey_) >= keys.size()) {
        return;
    }
    // The editor is told a key is chosen and given the current macro names before it shows the
    // record.
    editor->SetKeyChosen(true);
    editor->SetMacroNames(mouse_->MacroNames());
    editor->ShowRecord(keys[static_cast<std::size_t>(selectedKey_)]);
}

bool CVarnicMouseDevice::StoreKeyRecord(int key, const KeyListEntry& record) {
    // The whole key list is copied, and only kind, a and b of this key's current assignment
    // change; its defaults stay.
    std::vector<KeyListEntry> keys = mouse_->KeyList();
    if (key < 0 || static_cast<std::size_t>(key) >= keys.size()) {
        return false;
    }
    KeyListEntry& entry = keys[static_cast<std::size_t>(key)];
    entry.current.kind = record.current.kind;
    entry.current.a = record.current.a;
    entry.current.b = record.current.b;
    // The flag is up only during ApplyKeys, so a Keys notice raised inside that call skips
    // reloading the editor that sent the record.
    storingKey_ = true;
    mouse_->ApplyKeys(std::move(keys));
    storingKey_ = false;
    return true;
}

void CVarnicMouseDevice::RevertKeyRecords() {
    mouse_->RevertKeys();
}

// On the device thread, the job keeps the applied keys and saves the profile before sending keys
// and macros. done runs only when the job ran. After a failed save it gets the save's code, with
// the other fields as freshly made.
void CVarnicMouseDevice::UploadKeys(std::function<void(const KeyUpload&)> done) {
    auto result = std::make_shared<KeyUpload>();
    CMouseModel* model = mouse_.get();
    RunOnDevice(
        DeviceJob::Model,
        [model, result] {
            model->KeepAppliedKeys();
            result->saved = model->SaveProfile();
            if (result->saved != kResultOk) {
                return;  // nothing goes to the mouse that the profile lacks
            }
            const KeyUpload sent = model->UploadKeys();
            result->macros = sent.macros;
            result->keys = sent.keys;
            result->keysSent = sent.keysSent;
        },
        [done = std::move(done), result](bool ran) {
            if (ran && done) {
                done(*result);
            }
        });
}

// ---- profile ----

void CVarnicMouseDevice::SetProfileFiles() {
    // The model finds the profile when it loads it.
}

std::string CVarnicMouseDevice::GetProfilePath() const {
    return mouse_->ProfilePath();
}

void CVarnicMouseDevice::LoadNameLists() {
    mouse_->LoadNameLists();
}

int32_t CVarnicMouseDevice::LoadProfile() {
    // Reports the model's result as 1 or 0.
    return mouse_->LoadProfile() ? 1 : 0;
}

void CVarnicMouseDevice::SaveProfile() {
    // A failed save is only logged; callers get no result.
    if (mouse_->SaveProfile() != kResultOk) {
        VEXTAR_LOG_ERROR("the mouse profile could not be saved");
    }
}

void CVarnicMouseDevice::SetLightParameters(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
    // The words go to the model first: its notice compares the new mode
    // with the page's and starts a new mode's effect from fresh state.
    const LightSetting before = EffectParameters();
    CVarnicUSBDevice::SetLightParameters(w0, w1, w2, w3);
    const LightSetting light = EffectParameters();
    {
        std::lock_guard lock(effectMutex_);
        // The base decoded the words into the page's copy, which is set back to `before` until the
        // model's notice stores the new one.
        effect_ = before;
    }
    std::string why;
    // A refused setting is only logged.
    if (!mouse_->SetLightInfo(light, &why)) {
        VEXTAR_LOG_ERROR("mouse lighting refused: %s", why.c_str());
    }
}

// Packs the setting's first 16 bytes into four words, low byte first: bytes 01 02 03 04 make word
// 0 equal 0x04030201. The setting must fit in 16 bytes for the copy.
std::array<uint32_t, 4> CVarnicMouseDevice::GetLightParameters() const {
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
    // The lighting itself reached the engine with the model's notice.
    SetZoneEffects(mouse_->ZoneEffects());
    RunZoneEffects(true);
    std::vector<EffectStep> steps = mouse_->EffectSteps();
    // customGroups_ is 1 when the model has any effect steps and 0 otherwise.
    customGroups_ = steps.empty() ? 0 : 1;
    player_.SetEntries(std::move(steps));
    return 1;
}

void CVarnicMouseDevice::ResetToDefaults() {
    // Lighting is applied again only when the model's reset returns true.
    if (mouse_->ResetToDefaults()) {
        ApplyLighting();
    }
}

// ---- connect ----

// On the device thread: what the mouse holds, and the profile the list
// selects. The page follows the model's notices of both.
void CVarnicMouseDevice::OnConnected() {
    // The result is kept for AfterConnected. The profile the list selects is loaded before the
    // mouse's current profile is read.
    setupRead_ = mouse_->ReadDeviceSetup() == kResultOk;
    if (!setupRead_) {
        return;
    }
    mouse_->LoadProfile();
    mouse_->ReadCurrentProfile();
}

void CVarnicMouseDevice::AfterConnected() {
    if (setupRead_) {
        // Any running effect thread is stopped before a new one starts.
        StopEffectThread();
        StartEffectThread();
    }
}

void CVarnicMouseDevice::OnResyncRequest() {
    // The read runs as a model job on the device thread, not on the caller's.
    RunOnDevice(DeviceJob::Model, [this] { mouse_->ReadCurrentProfile(); });
}

void CVarnicMouseDevice::ReadPowerStatus() {
    ReadPowerRecord(true);
}

int32_t CVarnicMouseDevice::IsDeviceReachable() {
    return mouse_->Reachable() ? 1 : 0;
}

// ---- device writes: the model's ----

int32_t CVarnicMouseDevice::WriteSettings(int profileNumber, int recordNumber, int flag,
                                          int screenWidth, int screenHeight) {
    (void)recordNumber;  // the record goes where the profile number says
    // The screen size reaches the model before the write that carries it.
    mouse_->SetScreenSize(screenWidth, screenHeight);
    return mouse_->WriteSettings(profileNumber, flag);
}

std::vector<int> CVarnicMouseDevice::CollectMacros() {
    return mouse_->CollectMacros();
}

int32_t CVarnicMouseDevice::WriteKeyAssignments(int bank) {
    return mouse_->WriteKeyAssignments(bank);
}

int32_t CVarnicMouseDevice::WriteKeysFrom(int bank, std::span<const KeyListEntry> keys) {
    return mouse_->WriteKeysFrom(bank, keys);
}

int32_t CVarnicMouseDevice::WriteMacros(std::span<const int> macros) {
    return mouse_->WriteMacros(macros);
}

void CVarnicMouseDevice::RepairMacroReferences() {
    // The profile is saved only when the model's repair returns true.
    if (mouse_->RepairMacroReferences()) {
        SaveProfile();
    }
}

}  // namespace vextar
