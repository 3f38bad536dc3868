/*
 * Keeps the mouse's settings model: DPI stages, polling rate, pointer values, lighting, audio
 * lighting and key assignments, loaded from the active profile and written back to the profile
 * file and the device. Setters check their input, store it in the members and call MarkChanged,
 * which marks the profile dirty and, for settings the device record carries, the record dirty too;
 * Commit then saves the profile and writes record 0. ReadDeviceSetup reads the information block
 * and key table, which size later key writes and map page keys to device slots, and
 * ReadCurrentProfile copies the device's active record into the profile. One reader thread per
 * notification interface decodes reports and passes them to the hooks, which are copied under
 * hooksMutex_.
 */
#include "device/mouse/mouse_model.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "macro/macro_library.h"
#include "platform/file_lock.h"
#include "platform/log.h"
#include "profile/file_helpers.h"
#include "profile/json_access.h"
#include "profile/notices.h"
#include "profile/paths.h"
#include "profile/profile_list.h"

namespace vextar {

namespace {

// Renumbers the macro keys of `keys` (a copy) to their first-use positions;
// keys of macros that no longer exist fall back to their default. Returns
// the macro numbers in first-use order.
std::vector<int> RenumberMacros(std::vector<KeyListEntry>& keys, std::span<const uint8_t> slots,
                                std::size_t macroCount) {
    // used[i] is the macro number that renumbered index i stands for, in order of first use by key
    // position.
    std::vector<int> used;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        // Keys with no device slot are left untouched even if they name a macro, so only keys that
        // reach the device take a place in used.
        if (k >= slots.size() || slots[k] == mouse::kNoSlot) {
            continue;
        }
        KeyAssignment& current = keys[k].current;
        if (!IsMacroKeyCode(current.kind)) {
            continue;
        }
        // A macro number at or past the library's count names no stored macro, so the key takes
        // back all four default fields and adds nothing to used. With macroCount 0, every slotted
        // macro key falls back.
        if (current.a >= macroCount) {
            const KeyAssignment& d = keys[k].defaults;
            current.entry = d.entry;
            current.kind = d.kind;
            current.a = d.a;
            current.b = d.b;
            continue;
        }
        // Example: slotted keys naming macros 4, 2, 4 leave used as [4, 2] and get a of 0, 1, 0,
        // so the device's macro area holds only the macros in use, in that order.
        auto at = std::find(used.begin(), used.end(), current.a);
        if (at == used.end()) {
            used.push_back(current.a);
            at = used.end() - 1;
        }
        current.a = static_cast<uint8_t>(at - used.begin());
    }
    return used;
}

// Reloads the macro list on every call; the count bounds the valid macro numbers.
std::size_t MacroCount(const std::string& folder) {
    MacroLibrary library(folder);
    library.LoadMacroList();
    return library.Entries().size();
}

}  // namespace

CMouseModel::CMouseModel(std::shared_ptr<platform::IHidBackend> backend)
    : CDeviceModel(std::move(backend), "mouse") {
    // Each reader points at its interface and the lock that guards it. ReaderOf picks a reader by
    // kind, and the open and close paths take that lock around the interface.
    cableReader_.hid = &notifyLink_.cableInterface;
    cableReader_.lock = &notifyLink_.transferLock;
    receiverReader_.hid = &notifyLink_.receiverInterface;
    receiverReader_.lock = &notifyLink_.receiverLock;
    // Built from info_ as it is at construction; ReadDeviceSetup rebuilds the map once a block has
    // been read.
    ResetSlotMap();
}

CMouseModel::~CMouseModel() {
    // Stops both reader threads before the members they use are destroyed.
    CloseNotifyInterface(kKindMouse);
    CloseNotifyInterface(kKindMouseReceiver);
}

// stage is the 0-based index, while the message shows it 1-based: stage 5 reports "there is no
// stage 6 (stages are 1 to 5)".
bool CMouseModel::ValidStage(int stage, std::string* why) const {
    if (stage >= 0 && stage < mouse::kStageCount) {
        return true;
    }
    SetError(why, "there is no stage " + std::to_string(stage + 1) + " (stages are 1 to " +
                      std::to_string(mouse::kStageCount) + ")");
    return false;
}

void CMouseModel::ResetSlotMap() {
    // Key n of the page is slot n of the device's key table, for the keys
    // the information block says the device has.
    slotMap_.assign(kMaxKeyListEntries, mouse::kNoSlot);
    // info_[5] is taken as the device's key count, capped at the page's entry count. Slots past it
    // stay kNoSlot, so WriteKeysFrom and RenumberMacros skip those keys.
    const std::size_t deviceKeys = std::min<std::size_t>(info_[5], kMaxKeyListEntries);
    for (std::size_t n = 0; n < deviceKeys; ++n) {
        slotMap_[n] = static_cast<uint8_t>(n);
    }
}

void CMouseModel::LoadNameLists() {
    // modes_ is the default light file's mode list for the mouse model; ModeCodes derives the
    // device codes from it.
    modes_ = ReadDefaultLightNames(LoadDefaultLight(paths::DefaultLightPath()), kLightModelMouse);
}

// Mode index i's device code is modes_[i].value, in the form the mode conversions take as `codes`.
std::vector<int> CMouseModel::ModeCodes() const {
    std::vector<int> codes;
    codes.reserve(modes_.size());
    for (const LightModeName& m : modes_) {
        codes.push_back(m.value);
    }
    return codes;
}

// `record` is true for settings the device record carries (stages, polling, lighting). Pointer,
// audio and key changes pass false, so Commit saves them to the profile without rewriting the
// record.
void CMouseModel::MarkChanged(uint32_t changes, bool record) {
    profileDirty_ = true;
    recordDirty_ = recordDirty_ || record;
    Changed(changes);
}

// ---- connect ----

int32_t CMouseModel::ReadDeviceSetup() {
    // Nothing is sent while the command link is closed.
    if (!commandLink_.open.load()) {
        return kResultNoReply;
    }
    std::array<uint8_t, kInfoBlockSize> info{};
    std::vector<uint8_t> keys;
    // The info read, the block size and the key read run in one RunSequence call, and the key read
    // is sized by the info just read.
    const int32_t r = commandLink_.RunSequence([&] {
        if (const int32_t got = commandLink_.ReadInfo(info); got != kResultOk) {
            return got;
        }
        // Three bytes per key slot (kind, a, b, as WriteKeysFrom lays them out): info[5] = 10
        // gives a 30-byte table.
        const auto size = static_cast<uint16_t>(info[5] * 3U);
        if (!commandLink_.SetBlockSize(size)) {
            return kResultBadRequest;
        }
        keys.assign(size, 0);
        return commandLink_.ReadKeys(keys);
    });
    // On failure info_, deviceKeys_ and scale_ keep what they held, and only the slot map is
    // emptied.
    if (r != kResultOk) {
        // Without a known key table no key may be written.
        slotMap_.assign(kMaxKeyListEntries, mouse::kNoSlot);
        return r;
    }
    info_ = info;
    // Zeroed first, so bytes past a shorter table read as 0; a longer table is cut to
    // deviceKeys_'s size.
    std::fill(deviceKeys_.begin(), deviceKeys_.end(), 0);
    std::copy_n(keys.begin(), std::min(keys.size(), deviceKeys_.size()), deviceKeys_.begin());
    ResetSlotMap();
    // The DPI scale comes from the same block, so positions and DPI convert by this device's
    // steps.
    scale_ = mouse::ScaleFromInfo(info_);
    Changed(ModelChange::Setup);
    return kResultOk;
}

bool CMouseModel::LoadProfile() {
    // Kept so a reload of the same profile can be told apart from a switch.
    const std::string before = profilePath_;
    profilePath_ = ActiveProfilePath();
    if (profilePath_.empty()) {
        return false;
    }
    LoadNameLists();
    profile_.SetDefaultPath(DefaultProfilePath());
    profile_.SetProfilePath(profilePath_);
    if (!profile_.LoadActiveSection(profilePath_).isObject()) {
        // Nothing usable (the user was told): the model keeps what it holds
        // and the profile is not saved until a load succeeds.
        profilePath_.clear();
        return false;
    }
    std::vector<KeyListEntry> loaded = profile_.GetKeyList();
    if (before == profilePath_ && HasAppliedKeys()) {
        // The same profile again (a resync, another program's change): the
        // keys the panel applied stay, unless the file changed them too.
        std::vector<KeyListEntry> shown = loaded;
        for (std::size_t k = 0; k < shown.size() && k < keys_.size() && k < savedKeys_.size();
             ++k) {
            // A panel key survives only if it was applied (it differs from the last saved value)
            // and the file still holds that saved value. If the file changed the key, the file
            // wins. Example: saved A, applied B, file A shows B; file C shows C.
            if (keys_[k] != savedKeys_[k] && loaded[k] == savedKeys_[k]) {
                shown[k] = keys_[k];
            }
        }
        // savedKeys_ always becomes the file's list, so applied keys are measured against what the
        // file now holds.
        savedKeys_ = std::move(loaded);
        keys_ = std::move(shown);
    } else {
        savedKeys_ = loaded;
        keys_ = std::move(loaded);
    }
    std::vector<DpiStage> stages = profile_.GetDpiStages();
    // Padded or cut to exactly kStageCount stages, so the stage accessors can index any valid
    // stage.
    stages.resize(mouse::kStageCount);
    stages_ = std::move(stages);
    // An out-of-range active stage from the file is clamped: 7 becomes the last stage and −1
    // becomes stage 0.
    activeStage_.store(std::clamp(profile_.GetActiveDpiStage(), 0, mouse::kStageCount - 1));
    system_ = profile_.GetMouseSystemSettings();
    {
        // LightInfo also runs on the reader threads (HandleNotification), so every write to light_
        // takes lightMutex_.
        std::lock_guard lock(lightMutex_);
        light_ = profile_.GetLightInfo();
    }
    audio_ = profile_.GetAudioLightInfo();
    // A fresh load matches the file, and no record write is pending.
    profileDirty_ = false;
    recordDirty_ = false;
    Changed(ModelChange::Profile);
    return true;
}

int32_t CMouseModel::ReadCurrentProfile() {
    // Effects are unpaused even when the link is closed and nothing is read.
    commandLink_.effectsPaused.store(false);
    if (!commandLink_.open.load()) {
        return kResultNoReply;
    }
    uint8_t number = 0;
    mouse::Record record{};
    const int32_t r = commandLink_.RunSequence([&] {
        // Byte 0 of device memory holds the active profile number, and that profile's record
        // starts at number × kRecordStride.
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
    // Starts from the current setting, so fields the record does not carry, such as direction,
    // keep their values.
    LightSetting light = LightInfo();
    // A code that no built-in mode has leaves the mode as it was.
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
        std::lock_guard lock(lightMutex_);
        light_ = light;
    }
    // An out-of-range stage byte is ignored, not clamped, and the active stage stays as it was.
    if (record[12] < mouse::kStageCount) {
        activeStage_.store(record[12]);
    }
    // What the device holds is what the profile holds from now on; nothing
    // is written back to the device here (a pending record belongs to the
    // profile the device had before).
    profileDirty_ = true;
    Changed(ModelChange::FromDevice | ModelChange::Lighting | ModelChange::Stages);
    // The result is the save's result: the device's values go into the profile file.
    return SaveProfile();
}

// ---- DPI stages ----

bool CMouseModel::IsStageEnabled(int stage) const {
    return stage >= 0 && stage < mouse::kStageCount &&
           stages_[static_cast<std::size_t>(stage)].active != 0;
}

uint32_t CMouseModel::StagePosition(int stage) const {
    return stage >= 0 && stage < mouse::kStageCount
               ? stages_[static_cast<std::size_t>(stage)].dpiX.Get()
               : 0;
}

uint32_t CMouseModel::StageDpi(int stage) const {
    return mouse::PositionToDpi(scale_, StagePosition(stage));
}

// Packed as 0xAARRGGBB with alpha fixed at 0xFF: red 0x12, green 0x34, blue 0x56 give 0xFF123456.
// A stage outside the range gives 0.
uint32_t CMouseModel::StageColour(int stage) const {
    if (stage < 0 || stage >= mouse::kStageCount) {
        return 0;
    }
    const DpiStage& st = stages_[static_cast<std::size_t>(stage)];
    return 0xFF000000U | (static_cast<uint32_t>(st.red) << 16) |
           (static_cast<uint32_t>(st.green) << 8) | st.blue;
}

// Position 0 and the scale's highestStep bound the DPI that SetStageDpi accepts.
uint32_t CMouseModel::LowestDpi() const {
    return mouse::PositionToDpi(scale_, 0);
}

uint32_t CMouseModel::HighestDpi() const {
    return mouse::PositionToDpi(scale_, scale_.highestStep);
}

bool CMouseModel::SelectDpiStage(int stage, std::string* why) {
    if (!ValidStage(stage, why)) {
        return false;
    }
    // Only an enabled stage can become the active one.
    if (!IsStageEnabled(stage)) {
        SetError(why, "stage " + std::to_string(stage + 1) + " is switched off");
        return false;
    }
    activeStage_.store(stage);
    MarkChanged(static_cast<uint32_t>(ModelChange::Stages), true);
    return true;
}

bool CMouseModel::SetStageEnabled(int stage, bool on, std::string* why) {
    if (!ValidStage(stage, why)) {
        return false;
    }
    DpiStage& st = stages_[static_cast<std::size_t>(stage)];
    // The checks apply only when turning off a stage that is on. Turning a stage on, or "off"
    // again when it is already off, always succeeds.
    if (!on && st.active != 0) {
        const auto enabled = std::count_if(stages_.begin(), stages_.end(),
                                           [](const DpiStage& s) { return s.active != 0; });
        // Turning off the active stage is refused before the count is checked, even when other
        // stages are on.
        if (stage == activeStage_.load()) {
            SetError(why, "the active stage cannot be switched off");
            return false;
        }
        if (enabled <= 1) {
            SetError(why, "the last enabled stage cannot be switched off");
            return false;
        }
    }
    st.active = on ? 1 : 0;
    MarkChanged(static_cast<uint32_t>(ModelChange::Stages), true);
    return true;
}

bool CMouseModel::SetStagePosition(int stage, uint32_t position, std::string* why) {
    if (!ValidStage(stage, why)) {
        return false;
    }
    // Positions above the scale's top step are clamped, not refused.
    position = std::min<uint32_t>(position, scale_.highestStep);
    DpiStage& st = stages_[static_cast<std::size_t>(stage)];
    st.dpiX.Set(static_cast<uint16_t>(position));
    // xy == 0 ties Y to X; otherwise Y keeps its own position.
    if (st.xy == 0) {
        st.dpiY.Set(static_cast<uint16_t>(position));
    }
    MarkChanged(static_cast<uint32_t>(ModelChange::Stages), true);
    return true;
}

bool CMouseModel::SetStageDpi(int stage, uint32_t dpi, std::string* why) {
    if (!ValidStage(stage, why)) {
        return false;
    }
    // The DPI is checked against the scale's ends before it is converted; any rounding to a step
    // happens in DpiToPosition.
    if (dpi < LowestDpi() || dpi > HighestDpi()) {
        SetError(why, "the DPI must be from " + std::to_string(LowestDpi()) + " to " +
                          std::to_string(HighestDpi()));
        return false;
    }
    return SetStagePosition(stage, mouse::DpiToPosition(scale_, dpi), why);
}

bool CMouseModel::SetStageEditText(int stage, std::string_view text, std::string* why) {
    // Only the first character is checked here. EditTextToPosition parses the rest, and
    // SetStagePosition then checks the stage and clamps the position, so a bad stage is reported
    // only after the text passes.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        SetError(why, "the DPI must be a number");
        return false;
    }
    return SetStagePosition(stage, mouse::EditTextToPosition(scale_, text), why);
}

bool CMouseModel::SetStageColour(int stage, uint32_t rgb, std::string* why) {
    if (!ValidStage(stage, why)) {
        return false;
    }
    DpiStage& st = stages_[static_cast<std::size_t>(stage)];
    // rgb is read as 0xRRGGBB; the casts drop any bits above 24.
    st.red = static_cast<uint8_t>(rgb >> 16);
    st.green = static_cast<uint8_t>(rgb >> 8);
    st.blue = static_cast<uint8_t>(rgb);
    MarkChanged(static_cast<uint32_t>(ModelChange::Stages), true);
    return true;
}

// ---- polling rate and pointer ----

bool CMouseModel::SetPollingIndex(int index, std::string* why) {
    if (index < 0 || index >= mouse::kPollingRates) {
        SetError(why, "there is no polling rate " + std::to_string(index));
        return false;
    }
    // system_[5] holds the polling index, which WriteSettings puts into the record.
    system_[5] = static_cast<uint16_t>(index);
    MarkChanged(static_cast<uint32_t>(ModelChange::Polling), true);
    return true;
}

void CMouseModel::SetPointer(Pointer which, uint16_t value) {
    // The Pointer enumerator's value is the system_ index it sets. These values are marked for the
    // profile only, not the record.
    system_[static_cast<std::size_t>(which)] = value;
    MarkChanged(static_cast<uint32_t>(ModelChange::Pointer), false);
}

// ---- lighting ----

LightSetting CMouseModel::LightInfo() const {
    std::lock_guard lock(lightMutex_);
    return light_;
}

bool CMouseModel::SetLightInfo(const LightSetting& light, std::string* why) {
    using mouse::Setting;
    // Only brightness, speed and direction are checked against the capability table; mode and
    // colours are stored as given.
    const struct {
        Setting setting;
        uint8_t value;
    } checks[] = {{Setting::Brightness, light.brightness},
                  {Setting::Speed, light.speed},
                  {Setting::Direction, light.direction}};
    for (const auto& c : checks) {
        if (!mouse::InRange(c.setting, c.value)) {
            const mouse::Capability& cap = mouse::CapabilityOf(c.setting);
            // The option without its leading "--" names the setting, as in "speed must be from 0
            // to 4".
            SetError(why, std::string(cap.option.substr(2)) + " must be from " +
                              std::to_string(cap.min) + " to " + std::to_string(cap.max));
            return false;
        }
    }
    {
        std::lock_guard lock(lightMutex_);
        light_ = light;
    }
    MarkChanged(static_cast<uint32_t>(ModelChange::Lighting), true);
    return true;
}

bool CMouseModel::SetAudioLightInfo(const AudioLightSetting& audio, std::string* why) {
    // The music style must be 0 to 3, and the colour type and seven-colour flag 0 or 1.
    if (audio.mode > 3 || audio.colourType > 1 || audio.sevenColour > 1) {
        SetError(why, "a music style is 0 to 3; the edited colour and the multicolour flag 0 or 1");
        return false;
    }
    audio_ = audio;
    MarkChanged(static_cast<uint32_t>(ModelChange::Lighting), false);
    return true;
}

// ---- keys and macros ----

void CMouseModel::SetKeyList(std::vector<KeyListEntry> keys) {
    // Sets both lists, so no key counts as applied afterwards, and the profile saves these keys.
    savedKeys_ = keys;
    keys_ = std::move(keys);
    MarkChanged(static_cast<uint32_t>(ModelChange::Keys), false);
}

// Changes only keys_. The keys stay applied but unsaved, and the profile is not marked dirty,
// until KeepAppliedKeys or RevertKeys.
void CMouseModel::ApplyKeys(std::vector<KeyListEntry> keys) {
    keys_ = std::move(keys);
    Changed(static_cast<uint32_t>(ModelChange::Keys));
}

void CMouseModel::KeepAppliedKeys() {
    if (HasAppliedKeys()) {
        // SaveProfile writes savedKeys_, so copying the applied keys there is what lets them be
        // saved.
        savedKeys_ = keys_;
        profileDirty_ = true;
    }
}

std::vector<int> CMouseModel::CollectMacros() {
    // Works on a copy so keys_ keeps the profile's macro numbers; only the first-use order is
    // wanted.
    std::vector<KeyListEntry> copy = keys_;
    return RenumberMacros(copy, slotMap_, MacroCount(ProfileFolder()));
}

CMouseModel::ProfileSend CMouseModel::SendProfile() {
    ProfileSend sent;
    // Writes record 0 with flag 1, as Commit does, and clears recordDirty_ only on success.
    sent.settings = WriteSettings(0, 1);
    if (sent.settings == kResultOk) {
        recordDirty_ = false;
    }
    const KeyUpload keys = UploadKeys();
    sent.macros = keys.macros;
    sent.keys = keys.keys;
    sent.keysSent = keys.keysSent;
    return sent;
}

KeyUpload CMouseModel::UploadKeys() {
    KeyUpload up;
    up.macros = WriteMacros(CollectMacros());
    // A positive count from WriteMacros leaves keys unsent and keysSent false.
    if (up.macros > 0) {
        return up;  // the key table would name macros the mouse lacks
    }
    up.keys = WriteKeyAssignments(0);
    up.keysSent = true;
    return up;
}

std::vector<std::string> CMouseModel::MacroNames() const {
    MacroLibrary library(ProfileFolder());
    library.LoadMacroList();
    std::vector<std::string> names;
    for (const MacroEntry& entry : library.Entries()) {
        names.push_back(entry.name);
    }
    return names;
}

void CMouseModel::RevertKeys() {
    if (HasAppliedKeys()) {
        keys_ = savedKeys_;
        Changed(static_cast<uint32_t>(ModelChange::Keys));
    }
}

CMouseModel::ProfileSwitch CMouseModel::SwitchProfile(std::string id, bool keepApplied) {
    ProfileSwitch result;
    // Applied keys are either kept and saved into the old profile, or dropped. Either way keys_
    // equals savedKeys_ before the load, so LoadProfile treats the new profile as having no
    // applied keys.
    if (HasAppliedKeys()) {
        if (keepApplied && !profilePath_.empty()) {
            KeepAppliedKeys();
            if (SaveProfile() != kResultOk) {
                VEXTAR_LOG_ERROR("the mouse profile could not be saved before the switch");
            }
        }
        keys_ = savedKeys_;
    }
    SetProfileId(std::move(id));
    result.loaded = LoadProfile();
    if (!result.loaded) {
        return result;
    }
    // Keys naming macros that no longer exist fall back to their defaults before anything is sent.
    if (RepairMacroReferences() && SaveProfile() != kResultOk) {
        VEXTAR_LOG_ERROR("the mouse profile's repaired keys could not be saved");
    }
    // Without an open link the profile is only loaded, and result.sent keeps its default.
    result.connected = commandLink_.open.load();
    if (result.connected) {
        result.sent = SendProfile();
    }
    return result;
}

int32_t CMouseModel::WriteKeyAssignments(int bank) {
    return WriteKeysFrom(bank, keys_);
}

int32_t CMouseModel::WriteKeysFrom(int bank, std::span<const KeyListEntry> keys) {
    // kResultUnreachable when the link is open but the device cannot be reached; kResultNoReply
    // when the link is closed.
    if (!Reachable()) {
        return commandLink_.open.load() ? kResultUnreachable : kResultNoReply;
    }
    std::array<uint8_t, kInfoBlockSize> info{};
    if (const int32_t r = commandLink_.RunSequence([&] { return commandLink_.ReadInfo(info); });
        r != kResultOk) {
        return r;  // never write a table we could not size
    }
    // The table size comes from a fresh info read, capped at kMaxBlockSize. The work table starts
    // as the last known table, so slots that no page key maps to keep their bytes.
    const std::size_t tableBytes = std::min<std::size_t>(info[5] * 3U, kMaxBlockSize);
    std::vector<uint8_t> work(deviceKeys_.begin(),
                              deviceKeys_.begin() + static_cast<std::ptrdiff_t>(tableBytes));
    std::vector<KeyListEntry> copy(keys.begin(), keys.end());
    // This is the same renumbering UploadKeys uses for the macro order, so a key's macro index
    // matches its place in the uploaded macro area.
    RenumberMacros(copy, slotMap_, MacroCount(ProfileFolder()));
    for (std::size_t k = 0; k < copy.size() && k < slotMap_.size(); ++k) {
        const uint8_t slot = slotMap_[k];
        // Skips keys without a slot and slots whose three bytes would run past the table. With 30
        // bytes, slot 9 (bytes 27 to 29) fits and slot 10 does not.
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
    // deviceKeys_ mirrors the device only after a successful write.
    if (r == kResultOk) {
        std::copy(work.begin(), work.end(), deviceKeys_.begin());
    }
    return r;
}

bool CMouseModel::RepairMacroReferences() {
    const std::size_t count = MacroCount(ProfileFolder());
    bool changed = false;
    // Both lists are repaired, so a repaired key does not show up as an applied change.
    for (std::vector<KeyListEntry>* list : {&savedKeys_, &keys_}) {
        for (KeyListEntry& key : *list) {
            if (IsMacroKeyCode(key.current.kind) && key.current.a >= count) {
                key.current.entry = key.defaults.entry;
                key.current.kind = key.defaults.kind;
                key.current.a = key.defaults.a;
                key.current.b = key.defaults.b;
                changed = true;
            }
        }
    }
    // Marks only the profile dirty, not the record; the caller saves it.
    if (changed) {
        MarkChanged(static_cast<uint32_t>(ModelChange::Keys), false);
    }
    return changed;
}

int32_t CMouseModel::WriteBlob(uint8_t command,
                               std::span<const std::vector<DeviceMacroStep>> entries,
                               std::size_t capacity) {
    std::size_t length = 0;
    // BuildBlob returns the blob and sets `length`; BlobOverflow checks that against the area's
    // capacity, and a positive result is returned as is.
    const std::vector<uint8_t> blob = mouse::BuildBlob(entries, length);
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
    // Returns 0 on success, a positive overflow count, a negative link error, or
    // kResultWriteFailed for any other non-negative failure.
    if (r == kResultOk) {
        return 0;
    }
    return r < 0 ? r : kResultWriteFailed;
}

int32_t CMouseModel::WriteMacros(std::span<const int> macros) {
    if (!Reachable()) {
        return commandLink_.open.load() ? kResultUnreachable : kResultWriteFailed;
    }
    MacroLibrary library(ProfileFolder());
    library.LoadMacroList();
    std::vector<std::vector<DeviceMacroStep>> entries;
    for (int number : macros) {
        // An entry is added even for a negative number and left empty, so each entry's position
        // stays that macro's renumbered index.
        std::vector<DeviceMacroStep>& steps = entries.emplace_back();
        if (number < 0) {
            continue;
        }
        for (const Json::Value& step : library.LoadMacroSteps(static_cast<std::size_t>(number))) {
            steps.push_back(ToDeviceMacroStep(step));
        }
    }
    // The macro area is info_[6] × 128 bytes: a value of 4 gives 512.
    return WriteBlob(CMD_WRITE_MACROS, entries, static_cast<std::size_t>(info_[6]) * 128);
}

int32_t CMouseModel::WritePatterns() {
    if (!Reachable()) {
        return commandLink_.open.load() ? kResultUnreachable : kResultWriteFailed;
    }
    const std::string folder = ProfileFolder();
    std::vector<std::vector<DeviceMacroStep>> entries(mouse::kPatternCount);
    for (int n = 0; n < mouse::kPatternCount; ++n) {
        // Pattern n comes from ShootData_n.Shoot in the profile folder, and its entry holds
        // whatever steps that file yields.
        const std::string path = folder + "ShootData_" + std::to_string(n) + ".Shoot";
        for (const Json::Value& step : LoadMacroFile(path)) {
            entries[static_cast<std::size_t>(n)].push_back(ToDeviceMacroStep(step));
        }
    }
    return WriteBlob(CMD_WRITE_PATTERNS, entries, mouse::kPatternAreaBytes);
}

// ---- saving and writing ----

int32_t CMouseModel::WriteSettings(int profileNumber, int flag) {
    // The number must fit a byte; the record is written at profileNumber × kRecordStride.
    if (profileNumber < 0 || profileNumber > 0xFF) {
        return kResultBadRequest;
    }
    // Gathers everything the record carries; BuildRecord lays out the bytes.
    const std::vector<int> codes = ModeCodes();
    const std::vector<CorrectionEntry> corrections = profile_.GetCorrectionList();
    mouse::RecordInputs in;
    in.profileNumber = profileNumber;
    in.light = LightInfo();
    in.modeCodes = codes;
    in.pollingIndex = static_cast<uint8_t>(system_[5]);
    in.activeStage = static_cast<uint8_t>(activeStage_.load());
    in.stages = stages_;
    in.flag = flag;
    in.screenWidth = screenWidth_.load();
    in.screenHeight = screenHeight_.load();
    in.corrections = corrections;
    const mouse::Record record = mouse::BuildRecord(in);
    return commandLink_.RunSequence([&] {
        return commandLink_.WriteMemory(
            record, static_cast<uint32_t>(profileNumber) * mouse::kRecordStride);
    });
}

int32_t CMouseModel::SaveProfile() {
    // Does nothing when clean. A failed save leaves profileDirty_ set, so a later call tries
    // again.
    if (!profileDirty_) {
        return kResultOk;
    }
    profile_.SetDpiStages(stages_);
    profile_.SetActiveDpiStage(activeStage_.load());
    profile_.SetMouseSystemSettings(system_);
    profile_.SetLightInfo(LightInfo());
    profile_.SetAudioLightInfo(audio_);
    // savedKeys_, not keys_: keys that are only applied are not saved.
    profile_.SetKeyList(savedKeys_);
    if (!profile_.Save()) {
        return kResultSaveFailed;  // still to be saved
    }
    profileDirty_ = false;
    return kResultOk;
}

int32_t CMouseModel::Commit() {
    // The profile is saved first, and if that fails the record is not written.
    if (const int32_t saved = SaveProfile(); saved != kResultOk) {
        return saved;
    }
    if (recordDirty_) {
        const int32_t r = WriteSettings(0, 1);
        if (r != kResultOk) {
            return r;  // still to be written
        }
        recordDirty_ = false;
    }
    return kResultOk;
}

bool CMouseModel::ResetToDefaults() {
    if (profilePath_.empty()) {
        VEXTAR_LOG_ERROR("no mouse profile to reset");
        return false;
    }
    const FactoryProfile factory =
        ReadFactoryProfile(DefaultProfilePath(), TypeName(), profile_.GetDeviceIndex());
    if (!factory.problem.empty()) {
        VEXTAR_LOG_ERROR("no factory mouse profile to reset to: %s", factory.problem.c_str());
        return false;
    }
    // One hold of the profile's lock from writing the factory section to
    // loading it.
    const std::optional<platform::CFileLock> lock = LockForWrite(profilePath_);
    if (!lock) {
        return false;
    }
    // The profile's device index picks the section from the factory document's Device array.
    const Json::Value& section = json::Element(json::Member(factory.document, "Device"),
                                               static_cast<std::size_t>(profile_.GetDeviceIndex()));
    if (!profile_.SaveSectionTo(section, profilePath_)) {
        return false;
    }
    keys_ = savedKeys_;  // applied keys go with the rest
    return LoadProfile();
}

// ---- notifications ----

void CMouseModel::DeviceChanged() {
    // Forces a save even if nothing was marked changed.
    profileDirty_ = true;
    if (SaveProfile() != kResultOk) {
        VEXTAR_LOG_ERROR("the mouse profile could not be saved");
    }
    Changed(ModelChange::FromDevice | ModelChange::Stages);
}

void CMouseModel::SetNotifyHooks(NotifyHooks hooks) {
    std::lock_guard lock(hooksMutex_);
    hooks_ = std::move(hooks);
}

CMouseModel::Reader& CMouseModel::ReaderOf(int kind) {
    return kind == kKindMouseReceiver ? receiverReader_ : cableReader_;
}

bool CMouseModel::OpenNotifyInterface(const std::string& path, int kind) {
    Reader& reader = ReaderOf(kind);
    // An interface whose reader is already running is not opened again.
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
    reader.thread.Start(receiver ? "mouse rx notify" : "mouse notify",
                        [this, receiver](CDeviceThread& self) { ReaderLoop(self, receiver); });
    CHidInterface* hid = reader.hid;
    // Closing the interface from the wake ends the reader's blocking read, so the thread can stop.
    reader.thread.AddWake([hid] { hid->Close(); });
    return true;
}

bool CMouseModel::ReopenNotifyInterface(const std::string& path, int kind) {
    CloseNotifyInterface(kind);
    return OpenNotifyInterface(path, kind);
}

void CMouseModel::CloseNotifyInterface(int kind) {
    Reader& reader = ReaderOf(kind);
    // Stop closes the interface first, which ends the reader's blocking read.
    reader.thread.Stop(CDeviceThread::kReaderStopBound);
    // Closed once more under the interface's lock after the thread has stopped.
    std::lock_guard lock(*reader.lock);
    reader.hid->Close();
}

void CMouseModel::ReaderLoop(CDeviceThread& self, bool receiver) {
    CHidInterface& hid = receiver ? notifyLink_.receiverInterface : notifyLink_.cableInterface;
    // At least 64 bytes, even if the interface reports a shorter input report.
    std::vector<uint8_t> buffer(std::max<std::size_t>(hid.capabilities.InputReportByteLength, 64));
    while (!self.StopRequested()) {
        uint32_t got = 0;
        // An interface that is not open, or a failed read, waits 1 ms and tries again; a Sleep
        // that returns false ends the loop.
        if (!hid.IsOpen() || !hid.ReadReport(buffer, got, CHidInterface::kInfinite)) {
            if (!self.Sleep(std::chrono::milliseconds(1))) {
                break;
            }
            continue;
        }
        // Decoded under the interface's lock: a Close from the UI thread
        // cannot free the entries while they are read.
        const std::optional<uint16_t> usage = hid.FirstSetUsage(std::span(buffer).first(got));
        // A report with no set usage, or usage 0, does nothing.
        if (usage && *usage != 0) {
            HandleNotification(*usage, receiver);
        }
    }
    VEXTAR_LOG_DEBUG("MS 设备同步线程设定退出");
}

void CMouseModel::HandleNotification(uint16_t usage, bool receiver) {
    const mouse::NotifyAction action =
        mouse::DecodeNotification(usage, receiver, commandLink_.open.load());
    // The hooks are copied under hooksMutex_ and called outside it, so SetNotifyHooks can run
    // while a hook is running.
    NotifyHooks hooks;
    {
        std::lock_guard lock(hooksMutex_);
        hooks = hooks_;
    }
    if (action.resync) {
        VEXTAR_LOG_DEBUG("接收到自动添加设备的同步信息要求");
        if (hooks.resync) {
            hooks.resync();
        }
    }
    // A burst is passed on only while the light mode is reactive (mode 6) and a burst hook is set.
    if (action.burst && LightInfo().mode == light::kModeReactive && hooks.burst) {
        hooks.burst();
    }
    // The profile number and stage are stored before the redraw hook runs, so it sees the new
    // values.
    if (action.profileNumber) {
        profileNumber_.store(*action.profileNumber);
    }
    if (action.dpiStage) {
        activeStage_.store(*action.dpiStage);
    }
    if (action.redraw && hooks.changed) {
        hooks.changed();
    }
}

}  // namespace vextar
