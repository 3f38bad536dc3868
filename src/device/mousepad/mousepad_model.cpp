/*
 * The mouse pad's model keeps its current lighting under lightMutex_, loads it from the active
 * profile, reads the record the pad stores over the command link, checks edits against the
 * capability table, and saves the profile and writes the record back. Two flags track pending
 * work: profileDirty_ for the profile file and recordDirty_ for the pad. Commit saves the profile
 * first and writes to the pad only after that succeeds. A reader thread waits on a separate
 * notification interface and calls the resync hook when the pad asks for one.
 */
#include "device/mousepad/mousepad_model.h"

#include <algorithm>

#include "base/text.h"
#include "platform/log.h"
#include "profile/paths.h"
#include "profile/profile_list.h"

namespace vextar {

CMousePadModel::CMousePadModel(std::shared_ptr<platform::IHidBackend> backend)
    : CDeviceModel(std::move(backend), "MousePad") {}

CMousePadModel::~CMousePadModel() {
    // The reader thread's loop captures this, so it has to be stopped here before the members it
    // uses are destroyed.
    CloseNotifyInterface();
}

void CMousePadModel::LoadNameLists() {
    // modes_ holds the default light file's entries for kLightModelMousePad, and a mode number is
    // its index in this list.
    modes_ =
        ReadDefaultLightNames(LoadDefaultLight(paths::DefaultLightPath()), kLightModelMousePad);
}

// Entry i is the value of modes_[i]; this list is what LightFromRecord and BuildRecord receive.
std::vector<int> CMousePadModel::ModeCodes() const {
    std::vector<int> codes;
    codes.reserve(modes_.size());
    for (const LightModeName& m : modes_) {
        codes.push_back(m.value);
    }
    return codes;
}

bool CMousePadModel::IsOfferedMode(int mode) const {
    // All three tests must pass. For example, if modes_ holds nine entries and modes_[5].visible
    // is false, mode 5 gives false, matching the help text's "5 is not offered".
    return mode >= 0 && mode < mousepad::kBuiltInModes &&
           static_cast<std::size_t>(mode) < modes_.size() &&
           modes_[static_cast<std::size_t>(mode)].visible;
}

void CMousePadModel::MarkChanged(uint32_t changes, bool record) {
    profileDirty_ = true;
    // A call with record false never clears an earlier pending write; only SaveProfile,
    // LoadProfile, Commit and the device paths reset these flags.
    recordDirty_ = recordDirty_ || record;
    Changed(changes);
}

// ---- connect ----

int32_t CMousePadModel::ReadDeviceInfo() {
    if (!commandLink_.open.load()) {
        return kResultNoReply;
    }
    std::array<uint8_t, kInfoBlockSize> info{};
    // info_ is replaced only when the read succeeds, so a failed read keeps the previous block.
    const int32_t r = commandLink_.RunSequence([&] { return commandLink_.ReadInfo(info); });
    if (r == kResultOk) {
        info_ = info;
        Changed(ModelChange::Setup);
    }
    return r;
}

bool CMousePadModel::LoadProfile() {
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
    {
        std::lock_guard lock(lightMutex_);
        light_ = profile_.GetLightInfo();
    }
    // The profile just loaded matches what the model holds, so nothing is pending for either the
    // file or the pad.
    profileDirty_ = false;
    recordDirty_ = false;
    Changed(ModelChange::Profile);
    return true;
}

int32_t CMousePadModel::ReadRecordAt(int profileNumber, mousepad::Record& into) {
    std::array<uint8_t, mousepad::kReadSize> bytes{};
    const int32_t r = commandLink_.ReadMemory(bytes, mousepad::ReadOffset(profileNumber));
    if (r == kResultOk) {
        // Only the first into.size() of the kReadSize bytes are kept; on failure into is left as
        // it was.
        std::copy_n(bytes.begin(), into.size(), into.begin());
    }
    return r;
}

int32_t CMousePadModel::ReadCurrentProfile() {
    // This is reset before the open check, so it is cleared even when the call returns
    // kResultNoReply.
    commandLink_.effectsPaused.store(false);
    if (!commandLink_.open.load()) {
        return kResultNoReply;
    }
    uint8_t number = 0;
    mousepad::Record record{};
    const int32_t r = commandLink_.RunSequence([&] {
        // The profile number read here picks the offset for the second read, and both reads run in
        // one sequence.
        if (const int32_t got =
                commandLink_.ReadMemory(std::span(&number, 1), mousepad::kProfileNumberOffset);
            got != kResultOk) {
            return got;
        }
        return ReadRecordAt(number, record);
    });
    if (r != kResultOk) {
        // On failure record_, recordRead_, the profile number and the lighting all keep their old
        // values.
        return r;
    }
    record_ = record;
    recordRead_ = true;
    profileNumber_.store(number);
    const LightSetting light = mousepad::LightFromRecord(record, LightInfo(), ModeCodes());
    {
        std::lock_guard lock(lightMutex_);
        light_ = light;
    }
    // The pad holds this lighting: nothing is pending for it, and the
    // profile takes it when saved.
    profileDirty_ = true;
    recordDirty_ = false;
    Changed(ModelChange::FromDevice | ModelChange::Lighting);
    return kResultOk;
}

bool CMousePadModel::FollowDeviceProfile(std::string id) {
    SetProfileId(std::move(id));
    if (!LoadProfile()) {
        return false;
    }
    // A record read earlier replaces the lighting the new profile loaded, so the profile takes the
    // pad's current lighting when it is saved below.
    if (recordRead_) {
        const LightSetting light = mousepad::LightFromRecord(record_, LightInfo(), ModeCodes());
        {
            std::lock_guard lock(lightMutex_);
            light_ = light;
        }
        profileDirty_ = true;
        Changed(ModelChange::FromDevice | ModelChange::Lighting);
    }
    // A failed save is only logged: the load succeeded, so the call still returns true, and
    // profileDirty_ stays set so a later SaveProfile retries.
    if (SaveProfile() != kResultOk) {
        VEXTAR_LOG_ERROR("the mouse pad profile could not be saved");
    }
    return true;
}

// ---- lighting ----

LightSetting CMousePadModel::LightInfo() const {
    std::lock_guard lock(lightMutex_);
    return light_;
}

bool CMousePadModel::SetLightInfo(const LightSetting& light, std::string* why) {
    using mousepad::Setting;
    const struct {
        Setting setting;
        uint8_t value;
    } checks[] = {{Setting::Mode, light.mode},
                  {Setting::Brightness, light.brightness},
                  {Setting::Speed, light.speed},
                  {Setting::Direction, light.direction}};
    // The first failing check is the one reported. For example, a brightness of 7 gives
    // "brightness must be from 0 to 4", because substr(2) drops the leading "--".
    for (const auto& c : checks) {
        if (!mousepad::InRange(c.setting, c.value)) {
            const mousepad::Capability& cap = mousepad::CapabilityOf(c.setting);
            SetError(why, std::string(cap.option.substr(2)) + " must be from " +
                              std::to_string(cap.min) + " to " + std::to_string(cap.max));
            return false;
        }
    }
    // multiColor has no entry in the capability table, so its 0-or-1 rule is checked here.
    if (light.multiColor > 1) {
        SetError(why, "multicolour must be 0 or 1");
        return false;
    }
    {
        std::lock_guard lock(lightMutex_);
        light_ = light;
    }
    // record is true, so the next Commit writes this lighting to the pad.
    MarkChanged(static_cast<uint32_t>(ModelChange::Lighting), true);
    return true;
}

// ---- saving and writing ----

int32_t CMousePadModel::WriteSettings(int profileNumber) {
    // Numbers outside 0 to 255 are rejected because the pad reports its profile number as one
    // byte.
    if (profileNumber < 0 || profileNumber > 0xFF) {
        return kResultBadRequest;
    }
    // Copies are taken before the sequence so that the record is built from one consistent
    // snapshot.
    const std::vector<int> codes = ModeCodes();
    const LightSetting light = LightInfo();
    mousepad::Record read = record_;
    bool readNow = false;
    const int32_t r = commandLink_.RunSequence([&] {
        if (!recordRead_) {
            // The bytes the pad owns are not known yet: never send zeros
            // in their place.
            if (const int32_t got = ReadRecordAt(profileNumber, read); got != kResultOk) {
                return got;
            }
            readNow = true;
        }
        return commandLink_.WriteMemory(mousepad::BuildRecord(read, profileNumber, light, codes),
                                        mousepad::WriteOffset(profileNumber));
    });
    if (readNow) {
        // The cache is updated only after the sequence. A successful read is kept even when the
        // write that followed it failed.
        record_ = read;
        recordRead_ = true;
    }
    return r;
}

int32_t CMousePadModel::SaveProfile() {
    // Nothing is saved when nothing is pending. On failure the flag stays set, so a later call
    // saves again.
    if (!profileDirty_) {
        return kResultOk;
    }
    profile_.SetLightInfo(LightInfo());
    if (!profile_.Save()) {
        return kResultSaveFailed;  // still to be saved
    }
    profileDirty_ = false;
    return kResultOk;
}

int32_t CMousePadModel::Commit() {
    // A failed profile save stops the commit before any write, and recordDirty_ keeps its value.
    if (const int32_t saved = SaveProfile(); saved != kResultOk) {
        return saved;
    }
    if (recordDirty_) {
        const int32_t r = WriteSettings(0);
        if (r != kResultOk) {
            return r;  // still to be written
        }
        recordDirty_ = false;
    }
    return kResultOk;
}

CMousePadModel::ProfileSwitch CMousePadModel::SwitchProfile(std::string id) {
    ProfileSwitch result;
    SetProfileId(std::move(id));
    result.loaded = LoadProfile();
    if (!result.loaded) {
        return result;
    }
    result.connected = commandLink_.open.load();
    if (result.connected) {
        result.written = WriteSettings(0);
        // A failed write leaves recordDirty_ set, so a later Commit retries it. When the pad is
        // not connected, the flag keeps the false that LoadProfile gave it.
        recordDirty_ = result.written != kResultOk;
    }
    return result;
}

// ---- notifications ----

void CMousePadModel::SetNotifyHooks(NotifyHooks hooks) {
    std::lock_guard lock(hooksMutex_);
    hooks_ = std::move(hooks);
}

bool CMousePadModel::OpenNotifyInterface(const std::string& path) {
    // A running reader means the interface is already open, so it is not opened a second time.
    if (reader_.Running()) {
        return true;
    }
    CHidInterface& hid = notifyLink_.cableInterface;
    {
        std::lock_guard lock(notifyLink_.transferLock);
        if (!hid.Open(path, true, true, true, false)) {
            VEXTAR_LOG_ERROR("cannot open the mouse pad's notifications: %s",
                             hid.LastError().c_str());
            return false;
        }
    }
    reader_.Start("mousepad notify", [this](CDeviceThread& self) { ReaderLoop(self); });
    // hid is captured by reference. It is a member of notifyLink_, so it lives as long as the
    // model.
    reader_.AddWake([&hid] { hid.Close(); });
    return true;
}

void CMousePadModel::CloseNotifyInterface() {
    // Stop closes the interface first, which ends the reader's blocking read.
    reader_.Stop(CDeviceThread::kReaderStopBound);
    std::lock_guard lock(notifyLink_.transferLock);
    // The close takes transferLock so it cannot overlap an Open running in OpenNotifyInterface.
    notifyLink_.cableInterface.Close();
}

void CMousePadModel::ReaderLoop(CDeviceThread& self) {
    CHidInterface& hid = notifyLink_.cableInterface;
    // The buffer is the report length or 64 bytes, whichever is larger. For example, 33-byte
    // reports get a 64-byte buffer.
    std::vector<uint8_t> buffer(std::max<std::size_t>(hid.capabilities.InputReportByteLength, 64));
    while (!self.StopRequested()) {
        uint32_t got = 0;
        if (!hid.IsOpen() || !hid.ReadReport(buffer, got, CHidInterface::kInfinite)) {
            // A closed interface or a failed read waits 1 ms and tries again. A false return from
            // Sleep ends the loop.
            if (!self.Sleep(std::chrono::milliseconds(1))) {
                break;
            }
            continue;
        }
        const std::optional<uint16_t> usage = hid.FirstSetUsage(std::span(buffer).first(got));
        // Only the first set usage in the received bytes counts, and a usage of 0 is ignored.
        if (usage && *usage != 0) {
            HandleNotification(*usage);
        }
    }
    VEXTAR_LOG_DEBUG("MS设备同步线程设定退出");
}

void CMousePadModel::HandleNotification(uint16_t usage) {
    if (!mousepad::AsksForResync(usage)) {
        return;
    }
    VEXTAR_LOG_DEBUG("接收到自动添加设备的同步信息要求");
    std::function<void()> resync;
    {
        std::lock_guard lock(hooksMutex_);
        resync = hooks_.resync;
    }
    if (resync) {
        resync();
    }
}

}  // namespace vextar
