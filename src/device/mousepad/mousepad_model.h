#pragma once

// CMousePadModel: the mouse pad's lighting and its protocol, without a page.
// The pad keeps its current profile number at offset 0 of its memory and a
// 21-byte lighting record per profile (mousepad_protocol.h); the model
// mirrors the lighting in the pad's profile.
//
// Setters validate and change the model only (false, with the reason, when
// refused: nothing changed). Commit() saves the profile once and writes the
// record once, when they changed. The record carries 12 bytes the pad owns:
// until the model has read them from the pad it reads them before its
// first write, and writes nothing when that read fails. Transfer failures
// come back as the link's result codes.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "device/device_model.h"
#include "device/device_thread.h"
#include "device/mousepad/mousepad_capabilities.h"
#include "device/mousepad/mousepad_protocol.h"
#include "profile/default_light.h"
#include "profile/profile_data.h"

namespace vextar {

class CMousePadModel : public CDeviceModel {
  public:
    // What the notification reader asks of the one who shows the pad; called
    // on the reader's thread.
    struct NotifyHooks {
        std::function<void()> resync;  // re-read the current profile soon
    };

    explicit CMousePadModel(std::shared_ptr<platform::IHidBackend> backend);
    ~CMousePadModel() override;

    // ---- connect ----
    // START, information block, END. The link's result.
    int32_t ReadDeviceInfo();
    // The profile the list selects (or the one SetProfileId names) into the
    // model; false when there is none and none can be made.
    bool LoadProfile();
    // The pad's current profile number and its record into the model's
    // lighting (the profile is saved with it once the caller settles which
    // profile that is: SaveProfile, or FollowDeviceProfile). The link's
    // result; nothing changes when it fails.
    int32_t ReadCurrentProfile();
    // Profile `id` into the model with the lighting last read from the pad
    // over it, saved: the pad went to a profile of its own. False when it
    // cannot be loaded.
    bool FollowDeviceProfile(std::string id);
    [[nodiscard]] const std::string& ProfilePath() const { return profilePath_; }
    [[nodiscard]] int CurrentProfileNumber() const { return profileNumber_.load(); }

    // ---- lighting ----
    [[nodiscard]] LightSetting LightInfo() const;
    // A mode of the pad's list (0-8; the custom one, 5, too: the lighting
    // editor plays custom sequences with it), brightness and speed 0-4,
    // direction and multicolour 0 or 1.
    bool SetLightInfo(const LightSetting& light, std::string* why = nullptr);
    [[nodiscard]] const std::vector<LightModeName>& Modes() const { return modes_; }
    [[nodiscard]] std::vector<int> ModeCodes() const;
    // Whether the pad offers `mode` as a mode of its own.
    [[nodiscard]] bool IsOfferedMode(int mode) const;
    // The profile's own lists (per-zone effects, custom sequence).
    [[nodiscard]] std::vector<LightSetting> ZoneEffects() { return profile_.GetLightList(); }
    [[nodiscard]] std::vector<EffectStep> EffectSteps() { return profile_.GetEffectSteps(); }
    // The light mode names and device codes of the factory light file.
    void LoadNameLists();

    // ---- saving and writing ----
    // The record, built from the model, to the record of `profileNumber`:
    // START, (the record read first when it never was), WRITE, END. The
    // link's result.
    int32_t WriteSettings(int profileNumber);
    // kResultOk, or kResultSaveFailed.
    int32_t SaveProfile();
    // Saves the profile once when anything changed, and writes the record
    // once when the lighting changed. kResultOk, or the first failure
    // (the record stays to be written at the next Commit).
    int32_t Commit();
    [[nodiscard]] bool HasUncommitted() const { return profileDirty_ || recordDirty_; }
    // A profile switch: profile `id` (empty: the list's selection) into the
    // model and, when the pad is connected, its lighting written.
    struct ProfileSwitch {
        bool loaded = false;
        bool connected = false;
        int32_t written = kResultOk;
    };
    ProfileSwitch SwitchProfile(std::string id);
    // The record as last read from the pad; valid once RecordRead().
    [[nodiscard]] const mousepad::Record& DeviceRecord() const { return record_; }
    [[nodiscard]] bool RecordRead() const { return recordRead_; }
    [[nodiscard]] CBasicProfiledata& Profile() { return profile_; }

    // ---- notifications: the cable's consumer-control interface ----
    void SetNotifyHooks(NotifyHooks hooks);
    bool OpenNotifyInterface(const std::string& path);
    void CloseNotifyInterface();
    [[nodiscard]] bool NotifyInterfaceOpen() const { return reader_.Running(); }
    // What one notification does (the reader calls it; tests too).
    void HandleNotification(uint16_t usage);

  private:
    void MarkChanged(uint32_t changes, bool record);
    // The record of `profileNumber` into the model's copy, inside a command
    // sequence.
    int32_t ReadRecordAt(int profileNumber, mousepad::Record& into);
    void ReaderLoop(CDeviceThread& self);

    CBasicProfiledata profile_{"MousePad"};
    std::string profilePath_;
    std::atomic<int> profileNumber_{0};
    mutable std::mutex lightMutex_;  // the effect thread's page reads the lighting
    LightSetting light_{};
    mousepad::Record record_{};
    bool recordRead_ = false;
    std::vector<LightModeName> modes_;
    bool profileDirty_ = false;
    bool recordDirty_ = false;
    std::mutex hooksMutex_;
    NotifyHooks hooks_;
    CDeviceThread reader_;
};

}  // namespace vextar
