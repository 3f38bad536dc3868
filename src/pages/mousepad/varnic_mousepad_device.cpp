/*
 * Binds the mouse pad's page to a CMousePadModel. Edits from the page go through the model, which
 * can refuse them, and the model's change notices come back through OnModelChanged into the effect
 * engine's state and the page's controls. Work that reads or writes the pad runs as model jobs on
 * the device thread, through the base's RunOnDevice and CommitOnDevice, and their completions
 * reapply lighting on the window's thread. effect_, effectState_, engineMode_ and streakSteps_ are
 * shared with the effect thread and are touched only under effectMutex_. The destructor tears down
 * in an order that keeps the device thread, the notification reader and the listener from calling
 * into a half-destroyed page.
 */
#include "pages/mousepad/varnic_mousepad_device.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "editors/light_control.h"
#include "platform/log.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"
#include "ui/widgets/widgets.h"

namespace vextar {

namespace {

// The pad's streak: its ring of eight turns against the direction and arms
// every zone.
light::StreakRing PadStreakRing(int zones) {
    return {.armedZones = zones, .length = 8, .againstDirection = true};
}

}  // namespace

// Built once on first call and shared by every page. Each entry ties a pad mode id to the engine
// step that draws it, all at the same step intervals.
const std::vector<CMouseClassDevice::ModeStep>& CVarnicMousePadDevice::PadModeSteps() {
    static const std::vector<ModeStep> steps = {
        {mousepad::kModeWave, Step::Wave, light::kStepIntervals},
        {mousepad::kModeSpectrum, Step::Spectrum, light::kStepIntervals},
        {mousepad::kModeBreathing, Step::Breathing, light::kStepIntervals},
        {mousepad::kModeStatic, Step::Static, light::kStepIntervals},
        {mousepad::kModeFlash, Step::Flash, light::kStepIntervals},
        {mousepad::kModeReactive, Step::Reactive, light::kStepIntervals},
        {mousepad::kModeStreak, Step::Streak, light::kStepIntervals},
        {mousepad::kModeOff, Step::Off, light::kStepIntervals},
    };
    return steps;
}

// The same model goes to the base and into pad_, so both see one state. The listener captures this
// and is removed in the destructor before the effect thread stops.
CVarnicMousePadDevice::CVarnicMousePadDevice(std::shared_ptr<CMousePadModel> model)
    : CMouseClassDevice(model), pad_(std::move(model)) {
    SetModeSteps(PadModeSteps());
    SetZoneGroups(mousepad::ZoneGroups());
    listener_ = pad_->AddListener([this](uint32_t changes) { OnModelChanged(changes); });
}

// A null backend, the default, is passed on to the model unchanged.
CVarnicMousePadDevice::CVarnicMousePadDevice(std::shared_ptr<platform::IHidBackend> backend)
    : CVarnicMousePadDevice(std::make_shared<CMousePadModel>(std::move(backend))) {}

CVarnicMousePadDevice::~CVarnicMousePadDevice() {
    // Jobs of the device thread and the reader call into this page.
    SetBusyListener({});
    StopDeviceThread();
    // Closing the notify interface and emptying the hooks stops the reader from scheduling resyncs
    // on this page. Only then is the listener removed, and the effect thread, which reads effect_,
    // goes last.
    pad_->CloseNotifyInterface();
    pad_->SetNotifyHooks({});
    pad_->RemoveListener(listener_);
    StopEffectThread();
}

void CVarnicMousePadDevice::SetResyncRequest(std::function<void()> request) {
    // The hooks are replaced as a whole, so every hook other than resync is left empty.
    CMousePadModel::NotifyHooks hooks;
    hooks.resync = std::move(request);
    pad_->SetNotifyHooks(std::move(hooks));
}

void CVarnicMousePadDevice::OnModelChanged(uint32_t changes) {
    // A profile load or a read from the pad may have changed everything, so either one counts as a
    // lighting change too.
    const bool all = Has(changes, ModelChange::Profile) || Has(changes, ModelChange::FromDevice);
    if (all || Has(changes, ModelChange::Lighting)) {
        const LightSetting light = pad_->LightInfo();
        std::lock_guard lock(effectMutex_);
        // With the same mode, e.g. when only a colour changed, the running effect keeps its
        // buffers and only its parameters are swapped.
        if (light.mode != engineMode_) {
            // A new mode starts from fresh effect state: the streak from
            // the ring's first byte.
            engineMode_ = light.mode;
            light::ResetEffectBuffers(effectState_);
            effectState_.ring[0] = 1;
            streakSteps_ = 0;
        }
        effect_ = light;
    }
    RefreshPage();
}

// ---- page ----

void CVarnicMousePadDevice::BindPage() {
    BuildPage();
}

void CVarnicMousePadDevice::BuildPage() {
    // Zones are rebound from scratch on each build. Any zone whose button is not found stays null,
    // and ZoneControl callers must allow for that.
    zoneControls_.assign(static_cast<std::size_t>(zoneCount_), nullptr);
    auto* panel = dynamic_cast<ui::CContainerUI*>(FindByName("mousepad_device_key_light"));
    if (panel != nullptr) {
        ui::ForEachKeyButton(panel, [&](ui::CDeviceKeyButtonUI* button) {
            // A zone's preview: "light_0_<zone>", with "light_<zone>" as its
            // user data.
            IndexedName zone = SplitIndexedName(button->GetUserData());
            // User data is tried first and the name is the fallback. For example, a button named
            // "light_0_7" with no usable user data binds zone 7.
            if (!zone.found || !EqualsNoCase(zone.prefix, "light_")) {
                zone = SplitIndexedName(button->GetName());
                if (!zone.found || !EqualsNoCase(zone.prefix, "light_0_")) {
                    return;
                }
            }
            // Numbers outside 0..zoneCount_-1 are dropped. Each bound preview starts white at full
            // alpha until the first frame is pushed.
            if (zone.number >= 0 && zone.number < zoneCount_) {
                zoneControls_[static_cast<std::size_t>(zone.number)] = button;
                button->SetLightColor(0xFF, 0xFF, 0xFF, 0xFF, true);
            }
        });
    }
    modeText_ = FindByName("mousepad_light_mode_text");
    // The editors (profile list, lighting) are bound by the page's base.
}

void CVarnicMousePadDevice::RefreshPage() {
    if (modeText_ != nullptr) {
        // The engine's copy of the mode, taken under effectMutex_, decides the label.
        const int mode = EffectParameters().mode;
        const std::vector<LightModeName>& modes = pad_->Modes();
        std::string name;
        // Modes past the built-in range, or past the end of the model's list, leave the label
        // empty.
        if (mode < mousepad::kBuiltInModes && static_cast<std::size_t>(mode) < modes.size()) {
            const std::string& id = modes[static_cast<std::size_t>(mode)].name;
            const ui::CResourceManager& texts = ui::CResourceManager::Instance();
            if (texts.HasText(id)) {
                name = texts.GetText(id);
            } else {
                // Without a text of its own, the mode's name in its id.
                name = id.rfind("light_mode_", 0) == 0 ? id.substr(11) : id;
                std::replace(name.begin(), name.end(), '_', ' ');
            }
        }
        modeText_->SetText(name);
    }
    ShowLighting();
    Invalidate();
}

void CVarnicMousePadDevice::ShowLighting() {
    editors::CLightControlUI* editor = LightEditor();
    if (editor == nullptr) {
        return;
    }
    // An empty mode list from the model keeps whatever modes the editor already had.
    if (!pad_->Modes().empty()) {
        editor->SetModes(pad_->Modes());
    }
    editor->SetLightInfo(pad_->LightInfo());
}

bool CVarnicMousePadDevice::StoreLighting(const LightSetting& light, std::string* why) {
    // On refusal the model fills why, and the editor is rewritten from the model so it drops the
    // rejected values. On success nothing more happens here; the engine takes the setting when
    // OnModelChanged sees a Lighting change.
    if (!pad_->SetLightInfo(light, why)) {
        ShowLighting();  // the panel shows what the pad keeps
        return false;
    }
    return true;
}

void CVarnicMousePadDevice::CommitChanges(std::function<void(int32_t)> done) {
    CMousePadModel* model = pad_.get();
    // The raw pointer is enough because the destructor stops the device thread before pad_ is
    // released.
    CommitOnDevice([model] { return model->Commit(); }, std::move(done));
}

// ---- profile ----

void CVarnicMousePadDevice::SetProfileFiles() {
    // The model finds the profile when it loads it.
}

std::string CVarnicMousePadDevice::GetProfilePath() const {
    return pad_->ProfilePath();
}

void CVarnicMousePadDevice::LoadNameLists() {
    pad_->LoadNameLists();
}

int32_t CVarnicMousePadDevice::LoadProfile() {
    // The model's bool becomes the base's 1 or 0.
    return pad_->LoadProfile() ? 1 : 0;
}

void CVarnicMousePadDevice::SaveProfile() {
    // A failed save is only logged; the caller is not told.
    if (pad_->SaveProfile() != kResultOk) {
        VEXTAR_LOG_ERROR("the mouse pad profile could not be saved");
    }
}

void CVarnicMousePadDevice::SetLightParameters(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
    // The base first unpacks the words into effect_, and the model then checks that same setting.
    // On refusal, effect_ is put back to what the model keeps, so the engine does not keep running
    // a setting the pad refused.
    CVarnicUSBDevice::SetLightParameters(w0, w1, w2, w3);
    std::string why;
    if (!pad_->SetLightInfo(EffectParameters(), &why)) {
        VEXTAR_LOG_ERROR("mouse pad lighting refused: %s", why.c_str());
        std::lock_guard lock(effectMutex_);
        effect_ = pad_->LightInfo();
    }
}

std::array<uint32_t, 4> CVarnicMousePadDevice::GetLightParameters() const {
    const LightSetting light = EffectParameters();
    // Bytes past sizeof light stay zero. Packing is little-endian, the inverse of the base's
    // SetLightParameters: bytes 01 02 03 04 make word 0x04030201.
    std::array<uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), &light, sizeof light);
    std::array<uint32_t, 4> words{};
    for (std::size_t i = 0; i < 16; ++i) {
        words[i / 4] |= static_cast<uint32_t>(bytes[i]) << (8 * (i % 4));
    }
    return words;
}

int32_t CVarnicMousePadDevice::ApplyLighting() {
    // The lighting itself reached the engine with the model's notice; the
    // record is built from the model when it is written, direction and all.
    SetZoneEffects(pad_->ZoneEffects());
    RunZoneEffects(true);
    player_.SetEntries(pad_->EffectSteps());
    return 1;
}

void CVarnicMousePadDevice::FollowDeviceProfile(std::string id) {
    RunOnDevice(
        DeviceJob::Model,
        [this, id = std::move(id)] {
            // A failure is only logged; the completion still applies lighting whenever the job
            // ran.
            if (!pad_->FollowDeviceProfile(id)) {
                VEXTAR_LOG_ERROR("the mouse pad's profile %s cannot be loaded", id.c_str());
            }
        },
        [this](bool ran) {
            // ran is false when the device thread stopped before the job got its turn, and then
            // the page is left as it is.
            if (ran) {
                ApplyLighting();
            }
        });
}

// ---- connect ----

// On the device thread: what the pad is, and the profile the list selects.
// The page follows the model's notices.
void CVarnicMousePadDevice::OnConnected() {
    // A failed read leaves infoRead_ false, so AfterConnected neither applies lighting nor starts
    // the effect thread. The result of LoadProfile is not checked.
    infoRead_ = pad_->ReadDeviceInfo() == kResultOk;
    if (!infoRead_) {
        return;
    }
    pad_->LoadProfile();
}

void CVarnicMousePadDevice::AfterConnected() {
    if (infoRead_) {
        ApplyLighting();
        // Stopping first keeps a reconnect from leaving two effect threads running.
        StopEffectThread();
        StartEffectThread();
    }
}

void CVarnicMousePadDevice::OnResyncRequest() {
    // Shared so the device-thread work and the window-thread completion see one value. It stays
    // kResultNoReply if the work never runs.
    auto result = std::make_shared<int32_t>(kResultNoReply);
    RunOnDevice(
        DeviceJob::Model, [this, result] { *result = pad_->ReadCurrentProfile(); },
        [this, result](bool ran) {
            if (!ran || *result != kResultOk) {
                return;
            }
            if (m_pManager != nullptr) {
                m_pManager->PostMessage(kMsgDeviceProfile,
                                        static_cast<uintptr_t>(pad_->CurrentProfileNumber()),
                                        static_cast<intptr_t>(GetKind()));
            }
        });
}

// ---- device writes: the model's ----

int32_t CVarnicMousePadDevice::WriteSettings(int profileNumber, int recordNumber, int flag,
                                             int screenWidth, int screenHeight) {
    (void)recordNumber;
    (void)flag;
    (void)screenWidth;
    (void)screenHeight;
    // Only the profile number reaches the model; the pad ignores the other arguments.
    return pad_->WriteSettings(profileNumber);
}

// ---- effects ----

void CVarnicMousePadDevice::ArmFirstZones() {
    std::lock_guard lock(effectMutex_);
    // Arms zoneCount_ zones rather than the base's fixed first set.
    light::ArmZones(effectState_, zoneCount_);
}

void CVarnicMousePadDevice::StepStreak() {
    std::lock_guard lock(effectMutex_);
    // Because of the post-increment, steps 0, 2 and 4 advance the ring, while steps 1 and 3 only
    // redraw.
    const bool advance = streakSteps_++ % 2 == 0;
    light::StepStreak(effect_, effectState_, Frame(), groups_, PadStreakRing(zoneCount_), advance);
}

bool CVarnicMousePadDevice::AfterEffectStep(int64_t nowMs) {
    // The pad's per-zone effects run on every pass, over whatever the mode
    // drew.
    std::lock_guard lock(zoneMutex_);
    if (zoneList_.empty()) {
        return false;
    }
    zoneEffects_.RunAll(zoneList_, false, Frame(), nowMs);
    return true;
}

}  // namespace vextar
