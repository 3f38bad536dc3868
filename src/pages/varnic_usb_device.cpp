/*
 * Base page for a device. It owns the device model, binds the page's key and zone controls from
 * the skin, and keeps the lighting effect engine's parameters and per-zone frame. Effect steps
 * write colours into zoneFrame_ under effectMutex_, and PushFrame reads them back to paint
 * previews and build the reduced RGB frame. Device work goes through RunOnDevice: link jobs are
 * posted directly, while model jobs queue and run one at a time, with the model's change notices
 * held until each completion has run on the window's thread. Most virtual operations here are
 * empty defaults that device pages override.
 */
#include "pages/varnic_usb_device.h"

#include "editors/device_profile.h"
#include "editors/key_set_control.h"
#include "editors/light_control.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/text.h"
#include "platform/log.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/widgets/widgets.h"

namespace vextar {

namespace {

// "key_12" → ("key_", 12); only a name that ends in decimal digits counts.
bool SplitStrict(std::string_view name, std::string& prefix, int& number) {
    // For example, with "key_12", at is 3, the digits "12" pass, and SplitIndexedName gives prefix
    // "key_" and 12.
    const std::size_t at = name.rfind('_');
    // Rejects a name with no underscore, a trailing underscore, or more than five digits. For
    // example, "key_123456" gives 10 - 3 = 7, which is over 6, so any number that passes fits in
    // an int.
    if (at == std::string_view::npos || at + 1 >= name.size() || name.size() - at > 6) {
        return false;
    }
    const std::string_view digits = name.substr(at + 1);
    if (!std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
        return false;
    }
    const IndexedName split = SplitIndexedName(name);
    prefix = split.prefix;
    number = split.number;
    return split.found;
}

}  // namespace

CVarnicUSBDevice::CVarnicUSBDevice(std::shared_ptr<CDeviceModel> model)
    : model_(model ? std::move(model) : std::make_shared<CDeviceModel>(nullptr, std::string())) {}

CVarnicUSBDevice::~CVarnicUSBDevice() {
    // Threads first: they use the links and the frame.
    busyListener_ = nullptr;
    StopDeviceThread();
    // Each thread has its own stop bound. The notifier is removed last, after all threads are
    // down.
    effectThread_.Stop(CDeviceThread::kEffectStopBound);
    notifyThread_.Stop(CDeviceThread::kReaderStopBound);
    if (m_pManager != nullptr) {
        m_pManager->RemoveNotifier(this);
    }
}

bool CVarnicUSBDevice::BuildControls(ui::IDialogBuilderCallback* callback, std::string* error) {
    // A page with no skin builds no controls but still registers and binds; only a failed skin
    // build returns false.
    if (!pageSkin_.empty()) {
        ui::CDialogBuilder builder;
        std::unique_ptr<ui::CControlUI> page =
            builder.Create(pageSkin_, callback, m_pManager, error);
        if (!page) {
            return false;
        }
        Add(std::move(page));
    }
    if (m_pManager != nullptr) {
        m_pManager->AddNotifier(this);
    }
    // BindPage runs after the skin is added, so the buttons it looks for exist. Construction is
    // over by now, so a derived page's override runs.
    BindPage();
    // The editors are found by fixed control names. A skin without one leaves that pointer null,
    // and each editor found is told the device kind.
    if (auto* editor = dynamic_cast<editors::CLightControlUI*>(FindByName("LightControlItem"))) {
        editor->SetDeviceKind(kind_);
        lightingEditor_ = editor;
    }
    keyEditor_ = dynamic_cast<editors::CKeySetControlUI*>(FindByName("KeySetControlItem"));
    if (keyEditor_ != nullptr) {
        keyEditor_->SetKeyChosen(false);
    }
    profileStrip_ = dynamic_cast<editors::CDeviceProfileUI*>(FindByName("DeviceProfileItem"));
    if (profileStrip_ != nullptr) {
        profileStrip_->SetDeviceType(kind_);
        profileStrip_->SelectPageTab(1);
    }
    return true;
}

editors::CLightControlUI* CVarnicUSBDevice::LightEditor() const {
    return dynamic_cast<editors::CLightControlUI*>(lightingEditor_);
}

bool CVarnicUSBDevice::StoreLighting(const LightSetting& light, std::string* why) {
    (void)why;
    // The base accepts any setting as is, and why is never filled.
    std::lock_guard lock(effectMutex_);
    effect_ = light;
    return true;
}

bool CVarnicUSBDevice::StoreMusicLighting(const AudioLightSetting& audio, std::string* why) {
    (void)why;
    music_ = audio;
    return true;
}

void CVarnicUSBDevice::CommitChanges(std::function<void(int32_t)> done) {
    // A page without settings of its own keeps them in memory only.
    if (done) {
        done(kResultOk);
    }
}

bool CVarnicUSBDevice::StoreKeyRecord(int key, const KeyListEntry& record) {
    (void)key;
    (void)record;
    // Always refuses.
    return false;
}

void CVarnicUSBDevice::UploadKeys(std::function<void(const KeyUpload&)> done) {
    // A page without keys of its own has nothing to send.
    if (done) {
        done(KeyUpload{});
    }
}

void CVarnicUSBDevice::CommitOnDevice(std::function<int32_t()> commit,
                                      std::function<void(int32_t)> done) {
    // Shared between the work and its completion. If the job does not run, neither ApplyLighting
    // nor done is called. Otherwise lighting is reapplied whatever the commit returned, and then
    // done gets that result.
    auto result = std::make_shared<int32_t>(kResultOk);
    RunOnDevice(
        DeviceJob::Model, [commit = std::move(commit), result] { *result = commit(); },
        [this, result, done = std::move(done)](bool ran) {
            if (!ran) {
                return;
            }
            ApplyLighting();
            if (done) {
                done(*result);
            }
        });
}

void CVarnicUSBDevice::ShowProfiles(bool again) {
    // Once the strip is initialised, a call does nothing unless again is set, and then it only
    // reloads the list.
    if (profileStrip_ == nullptr || (profileStrip_->IsInitialised() && !again)) {
        return;
    }
    if (!profileStrip_->IsInitialised()) {
        // The folder is made here, once the device is there.
        profileStrip_->SetDeviceType(kind_);
        profileStrip_->SetProfilePaths(GetProfileFolder(), GetDefaultProfilePath(), GetTypeName());
        profileStrip_->InitProfileList();
        return;
    }
    profileStrip_->ReloadList();
}

void CVarnicUSBDevice::SetKeyCount(int count) {
    // The count is clamped to 0..255, and the control list is resized to match, which drops
    // earlier bindings.
    keyCount_ = std::clamp(count, 0, 255);
    keyControls_.assign(static_cast<std::size_t>(keyCount_), nullptr);
}

void CVarnicUSBDevice::SetZoneCount(int count) {
    // Counts above kMaxZones are cut down. The frame, controls and records are all rebuilt at the
    // new size, with every frame entry zero.
    zoneCount_ = std::clamp(count, 0, static_cast<int>(kMaxZones));
    zoneControls_.assign(static_cast<std::size_t>(zoneCount_), nullptr);
    zoneFrame_ = std::make_unique<std::atomic<uint32_t>[]>(static_cast<std::size_t>(zoneCount_));
    for (int z = 0; z < zoneCount_; ++z) {
        zoneFrame_[static_cast<std::size_t>(z)].store(0);
    }
    zoneRecords_.assign(static_cast<std::size_t>(zoneCount_), LightSetting{});
}

// The model gets the full row; kind_ and channel_ are kept here for the page's own decisions.
void CVarnicUSBDevice::SetIdentity(const HidInterfaceRow& row) {
    model_->SetIdentity(row);
    kind_ = row.kind;
    channel_ = row.channel;
}

void CVarnicUSBDevice::SetPowerIndicator(IPowerIndicator* indicator) {
    // A new indicator is told the current reporting state at once.
    powerIndicator_ = indicator;
    if (powerIndicator_ != nullptr) {
        powerIndicator_->SetPowerReporting(powerReporting_);
    }
}

void CVarnicUSBDevice::SetPowerReporting(bool reporting) {
    powerReporting_ = reporting;
    if (powerIndicator_ != nullptr) {
        powerIndicator_->SetPowerReporting(reporting);
    }
}

void CVarnicUSBDevice::SuppressPowerInfo(int value) {
    // Ignored while power reporting is off. A non-zero value makes ReadPowerRecord with checks
    // skip its read.
    if (powerReporting_) {
        powerSuppressed_.store(value);
    }
}

std::string CVarnicUSBDevice::GetProfileFolder() const {
    return model_->ProfileFolder();
}

std::string CVarnicUSBDevice::GetDefaultProfilePath() const {
    return model_->DefaultProfilePath();
}

ui::CDeviceKeyButtonUI* CVarnicUSBDevice::KeyControl(int key) const {
    // Out-of-range indices and unbound buttons both give nullptr.
    return key >= 0 && key < static_cast<int>(keyControls_.size())
               ? keyControls_[static_cast<std::size_t>(key)]
               : nullptr;
}

ui::CDeviceKeyButtonUI* CVarnicUSBDevice::ZoneControl(int zone) const {
    return zone >= 0 && zone < static_cast<int>(zoneControls_.size())
               ? zoneControls_[static_cast<std::size_t>(zone)]
               : nullptr;
}

void CVarnicUSBDevice::Notify(ui::TNotifyUI& msg) {
    // Messages from unnamed senders, or from controls not found under this page, are not pumped.
    if (msg.pSender == nullptr || msg.pSender->GetName().empty()) {
        return;
    }
    if (FindByName(msg.pSender->GetName()) != nullptr) {
        NotifyPump(msg);
    }
}

// ---- virtual operations: the base behaviour ----

void CVarnicUSBDevice::BindPage() {
    // Without a skin the page has no keys or zones at all, whatever counts were set.
    if (pageSkin_.empty()) {
        keyCount_ = 0;
        zoneCount_ = 0;
        keyControls_.clear();
        zoneControls_.clear();
        zoneFrame_.reset();
        zoneRecords_.clear();
        return;
    }
    // Buttons are searched only under the control found by class "SelectPanel". Without one
    // nothing is bound, but the counts stay.
    ui::CControlUI* panel = ui::FindControlByClass(this, "SelectPanel");
    if (panel == nullptr) {
        return;
    }
    ui::ForEachKeyButton(panel, [&](ui::CDeviceKeyButtonUI* button) {
        std::string prefix;
        int n = 0;
        // The name binds a key and the user data binds a zone, so one button can be both. Numbers
        // must be below the counts set by SetKeyCount and SetZoneCount, which also sized the
        // lists.
        if (SplitStrict(button->GetName(), prefix, n) && EqualsNoCase(prefix, "key_") &&
            n < keyCount_) {
            keyControls_[static_cast<std::size_t>(n)] = button;
        }
        if (SplitStrict(button->GetUserData(), prefix, n) && EqualsNoCase(prefix, "light_") &&
            n < zoneCount_) {
            zoneControls_[static_cast<std::size_t>(n)] = button;
            button->SetLightColor(0xFF, 0xFF, 0xFF, 0xFF, true);
        }
    });
}

int32_t CVarnicUSBDevice::ApplyLighting() {
    return 0;
}

light::FrameView CVarnicUSBDevice::Frame() const {
    // With no frame the view is empty, so steps draw nothing.
    return {zoneFrame_.get(), zoneFrame_ ? zoneCount_ : 0};
}

LightSetting CVarnicUSBDevice::EffectParameters() const {
    // Returns a copy, so callers do not hold the lock while they use it.
    std::lock_guard lock(effectMutex_);
    return effect_;
}

void CVarnicUSBDevice::StepBreathing() {
    // Each step reads effect_ and updates effectState_ under effectMutex_, so a setting swapped in
    // from another thread never lands in the middle of a step.
    std::lock_guard lock(effectMutex_);
    light::StepBreathing(effect_, effectState_, Frame());
}
void CVarnicUSBDevice::StepBreathingFourColour() {
    std::lock_guard lock(effectMutex_);
    light::StepBreathingFourColour(effect_, effectState_, Frame());
}
void CVarnicUSBDevice::StepStatic() {
    std::lock_guard lock(effectMutex_);
    light::StepStatic(effect_, Frame());
}
void CVarnicUSBDevice::StepSpectrum() {
    std::lock_guard lock(effectMutex_);
    light::StepSpectrum(effect_, effectState_, Frame());
}
void CVarnicUSBDevice::StepFlash() {
    std::lock_guard lock(effectMutex_);
    light::StepFlash(effect_, effectState_, Frame(), clock_->NowMs());
}
void CVarnicUSBDevice::StepFlashFourColour() {
    std::lock_guard lock(effectMutex_);
    light::StepFlashFourColour(effect_, effectState_, Frame(), clock_->NowMs());
}
void CVarnicUSBDevice::StepOff() {
    // Off touches only the frame, so no lock is taken.
    light::StepOff(Frame());
}

void CVarnicUSBDevice::PushFrame() {
    // Nothing is drawn or built while software lighting is off or no zone count has been set.
    if (!softwareLighting_.load() || !zoneFrame_) {
        return;
    }
    reducedFrame_.clear();
    reducedFrame_.reserve(static_cast<std::size_t>(zoneCount_) * 3);
    for (int z = 0; z < zoneCount_; ++z) {
        const uint32_t entry =
            zoneFrame_[static_cast<std::size_t>(z)].load(std::memory_order_relaxed);
        // Entries hold red in the low byte, then green and blue, with alpha in the top byte.
        const auto r = static_cast<uint8_t>(entry & 0xFFU);
        const auto g = static_cast<uint8_t>((entry >> 8) & 0xFFU);
        const auto b = static_cast<uint8_t>((entry >> 16) & 0xFFU);
        const auto a = static_cast<uint8_t>(entry >> 24);
        if (ui::CDeviceKeyButtonUI* control = zoneControls_[static_cast<std::size_t>(z)];
            control != nullptr && control->IsVisible()) {
            control->SetLightColor(r, g, b, a, true);
        }
        // Zone 170 still colours its preview but gets no entry in the reduced frame.
        if (z == 170) {
            continue;
        }
        // Each channel is scaled by alpha over 256. For example, red 200 at alpha 128 gives 100,
        // and at alpha 255 it gives 199.
        reducedFrame_.push_back(static_cast<uint8_t>(r * a / 256));
        reducedFrame_.push_back(static_cast<uint8_t>(g * a / 256));
        reducedFrame_.push_back(static_cast<uint8_t>(b * a / 256));
    }
}

void CVarnicUSBDevice::SetZoneColour(int zone, uint32_t colour) {
    // Writes to zones outside the frame are dropped. Each entry is one atomic word, so a reader
    // sees either the old colour or the new one.
    if (zone >= 0 && zone < zoneCount_ && zoneFrame_) {
        zoneFrame_[static_cast<std::size_t>(zone)].store(colour, std::memory_order_relaxed);
    }
}

uint32_t CVarnicUSBDevice::GetZoneColour(int zone) const {
    // Zones outside the frame, or a page with no frame, read as 0.
    if (zone >= 0 && zone < zoneCount_ && zoneFrame_) {
        return zoneFrame_[static_cast<std::size_t>(zone)].load(std::memory_order_relaxed);
    }
    return 0;
}

void CVarnicUSBDevice::OnConnected() {}
void CVarnicUSBDevice::OnResyncRequest() {}
void CVarnicUSBDevice::OnDeferred1() {}
void CVarnicUSBDevice::OnDeferred2() {}
void CVarnicUSBDevice::ReadPowerStatus() {}
int32_t CVarnicUSBDevice::IsDeviceReachable() {
    // Devices with a receiver (the keyboard, while its own page is the
    // shared one) answer only while the receiver reaches them.
    if (HasLinkModes(static_cast<uint16_t>(kind_))) {
        return model_->Reachable() ? 1 : 0;
    }
    return 1;
}
int32_t CVarnicUSBDevice::LoadProfile() {
    return 0;
}
int32_t CVarnicUSBDevice::Reserved() {
    return 0;
}
void CVarnicUSBDevice::RefreshPage() {}
void CVarnicUSBDevice::Reserved2() {}
void CVarnicUSBDevice::Reserved3() {}
void CVarnicUSBDevice::RepairMacroReferences() {}
void CVarnicUSBDevice::ResetToDefaults() {}
std::vector<int> CVarnicUSBDevice::CollectMacros() {
    return {};
}
int32_t CVarnicUSBDevice::WriteKeysFrom(int, std::span<const KeyListEntry>) {
    return 0;
}
int32_t CVarnicUSBDevice::WriteKeyAssignments(int) {
    return 0;
}
int32_t CVarnicUSBDevice::KeyboardOperation29() {
    return 0;
}
int32_t CVarnicUSBDevice::KeyboardOperation30() {
    return 0;
}
int32_t CVarnicUSBDevice::WriteMacros(std::span<const int>) {
    return 0;
}
int32_t CVarnicUSBDevice::WriteSettings(int, int, int, int, int) {
    return 0;
}
void CVarnicUSBDevice::LoadNameLists() {}

void CVarnicUSBDevice::SetAuxMap(std::span<const uint8_t> map) {
    auxMap_.assign(map.begin(), map.end());
}

void CVarnicUSBDevice::FadeZone(int zone, int mode) {
    std::lock_guard lock(effectMutex_);
    light::FadeZone(effectState_, zone, mode);
}
void CVarnicUSBDevice::ArmFirstZones() {
    std::lock_guard lock(effectMutex_);
    light::ArmFirstZones(effectState_);
}
void CVarnicUSBDevice::RotateRing(int direction) {
    std::lock_guard lock(effectMutex_);
    light::RotateRing(effectState_, direction);
}
void CVarnicUSBDevice::ResetEffectBuffers() {
    std::lock_guard lock(effectMutex_);
    light::ResetEffectBuffers(effectState_);
}

void CVarnicUSBDevice::ShowFunctionTab(int type) {
    functionTab_ = type;
    auto* functions = dynamic_cast<ui::CTabLayoutUI*>(FindByName("device_function_switch"));
    auto* keyFunctions = dynamic_cast<ui::CTabLayoutUI*>(FindByName("device_key_function_switch"));
    auto select = [](ui::CTabLayoutUI* tab, int page) {
        if (tab != nullptr) {
            tab->SelectItem(page);
        }
    };
    // Types 3 and 8 show function page 1, and type 5 shows page 2; the key-function tab is left as
    // it was.
    if (type == 3 || type == 8) {
        select(functions, 1);
        return;
    }
    if (type == 5) {
        select(functions, 2);
        return;
    }
    // Type 4 has a function page of its own only on keyboards and mice. Other kinds fall back to
    // type 7's key-function page 2, while functionTab_ still keeps 4.
    if (type == 4) {
        if (kind_ == kKindKeyboard || kind_ == kKindMouse) {
            select(functions, 3);
            return;
        }
        type = 7;
    }
    select(functions, 0);
    // Types 2 and 6 pick key-function page 1; anything else not handled above picks page 0.
    if (type == 2 || type == 6) {
        select(keyFunctions, 1);
    } else if (type == 4 || type == 7) {
        select(keyFunctions, 2);
    } else {
        select(keyFunctions, 0);
    }
}

int CVarnicUSBDevice::GetFunctionTab() const {
    return functionTab_;
}
void CVarnicUSBDevice::SetProfileFiles() {}
std::string CVarnicUSBDevice::GetProfilePath() const {
    return {};
}
void CVarnicUSBDevice::SaveProfile() {}
void CVarnicUSBDevice::SetDefaultLightIndex(int index) {
    defaultLightIndex_ = index;
}
int CVarnicUSBDevice::GetDefaultLightIndex() const {
    return defaultLightIndex_;
}

void CVarnicUSBDevice::SetLightParameters(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
    // The 14 bytes of the effect parameters, little-endian, from four words.
    std::array<uint8_t, 16> bytes{};
    // For example, w0 = 0x04030201 gives bytes 01 02 03 04. Only sizeof effect_ of the 16 bytes
    // are copied.
    const uint32_t words[4] = {w0, w1, w2, w3};
    for (std::size_t i = 0; i < 16; ++i) {
        bytes[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
    }
    std::lock_guard lock(effectMutex_);
    std::memcpy(&effect_, bytes.data(), sizeof effect_);
}

void CVarnicUSBDevice::SetMusicLightInfo(uint32_t w0, uint32_t w1, uint32_t w2) {
    // The words are kept as given, so GetMusicLightInfo returns them unchanged whatever music_
    // makes of them.
    musicWords_ = {w0, w1, w2};
    std::array<uint8_t, 12> bytes{};
    for (std::size_t i = 0; i < 12; ++i) {
        bytes[i] = static_cast<uint8_t>(musicWords_[i / 4] >> (8 * (i % 4)));
    }
    std::memcpy(&music_, bytes.data(), sizeof music_);
}

std::array<uint32_t, 3> CVarnicUSBDevice::GetMusicLightInfo() {
    return musicWords_;
}
void CVarnicUSBDevice::SetOptionA(int value) {
    optionA_ = value;
}
void CVarnicUSBDevice::SetOptionB(int value) {
    optionB_ = value;
}
void CVarnicUSBDevice::KeyboardOperation51() {}
void CVarnicUSBDevice::KeyboardOperation52() {}

void CVarnicUSBDevice::ReadPowerRecord(bool checks) {
    // With checks set, a non-zero suppression value skips the read entirely.
    if (checks && powerSuppressed_.load() != 0) {
        return;
    }
    // Shared with the completion. It stays empty when the read gives nothing or the job never
    // runs, and then nothing is reported.
    auto record = std::make_shared<std::optional<std::array<uint8_t, 6>>>();
    // As a link job, this read is posted straight to the device thread rather than queued behind
    // waiting model jobs.
    RunOnDevice(
        DeviceJob::Link, [this, checks, record] { *record = model_->ReadPowerRecord(checks); },
        [this, record](bool ran) {
            if (!ran || !*record) {
                return;
            }
            if (powerIndicator_ != nullptr) {
                powerIndicator_->SetPowerRecord(**record);
            }
            if (m_pManager != nullptr) {
                // Byte 4 of the record goes to the window as the message's first parameter.
                m_pManager->PostMessage(kMsgPowerLevel, (**record)[4], 0);
            }
        });
}

// ---- the device thread ----

void CVarnicUSBDevice::StartDeviceThread(std::function<void()> signal) {
    deviceWorker_.SetSignal(std::move(signal));
    // The signal is handed to the worker before it starts, and the thread is named after the
    // model's type name.
    deviceWorker_.Start("device " + model_->TypeName());
}

void CVarnicUSBDevice::StopDeviceThread() {
    // Transfers fail at once from now, the one under way too: the device
    // thread is stopped only when the device is about to be closed.
    deviceStopped_ = true;
    deviceWorker_.Stop([this] {
        CDeviceLink& link = model_->CommandLink();
        link.suspended.store(true);
        link.cableInterface.CancelTransfers();
        link.receiverInterface.CancelTransfers();
    });
    // Completions left by the stopped worker run here, before the queue is flushed.
    RunDeviceCompletions();
    StartModelJob();  // the ones still waiting hear that they never ran
    // The link can carry transfers again once the thread is stopped. deviceStopped_ stays set, so
    // later model jobs fail at once.
    model_->CommandLink().suspended.store(false);
}

void CVarnicUSBDevice::RunOnDevice(DeviceJob kind, std::function<void()> work,
                                   std::function<void(bool ran)> done) {
    // Link jobs go straight to the worker, outside the one-at-a-time rule.
    if (kind == DeviceJob::Link) {
        deviceWorker_.Post(std::move(work), std::move(done));
        return;
    }
    modelJobs_.push_back({std::move(work), std::move(done)});
    // The busy listener hears true only when the queue goes from empty to one job while no job is
    // active.
    if (modelJobs_.size() == 1 && !modelJobActive_ && busyListener_) {
        busyListener_(*this, true);
    }
    StartModelJob();
}

// Jobs that hold the model go to the device thread one at a time: the next
// starts once the previous one's completion has run here, so that nothing
// on this thread reads the model while a job changes it.
void CVarnicUSBDevice::StartModelJob() {
    if (modelJobActive_ || modelJobs_.empty()) {
        return;
    }
    if (deviceStopped_) {
        // The queue is swapped out first, so a done callback that queues a new job does not change
        // the list being walked. Each dropped job hears false.
        std::deque<ModelJob> dropped;
        dropped.swap(modelJobs_);
        for (ModelJob& job : dropped) {
            if (job.done) {
                job.done(false);
            }
        }
        return;
    }
    ModelJob job = std::move(modelJobs_.front());
    modelJobs_.pop_front();
    modelJobActive_ = true;
    // Held before the post, so changes made by the work reach listeners only after ReleaseChanges
    // in the completion.
    model_->HoldChanges();
    deviceWorker_.Post(std::move(job.work), [this, done = std::move(job.done)](bool ran) {
        modelJobActive_ = false;
        if (done) {
            done(ran);
        }
        // The edits that waited for the model go first (they may start a
        // job of their own); the listeners hear what changed once no job
        // holds the model, so the page never shows the model over an edit
        // still to be made.
        if (modelJobs_.empty()) {
            if (busyListener_) {
                busyListener_(*this, false);
            }
        } else {
            // The next job's HoldChanges runs before this job's ReleaseChanges, so the model stays
            // held across back-to-back jobs.
            StartModelJob();
        }
        model_->ReleaseChanges();
    });
}

void CVarnicUSBDevice::RunDeviceCompletions() {
    // StopDeviceThread also calls this, to drain finished jobs' completions before the queue is
    // flushed.
    deviceWorker_.RunCompletions();
}

}  // namespace vextar
