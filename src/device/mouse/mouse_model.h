#pragma once

// CMouseModel: the mouse's settings and its protocol, without a page. It
// keeps the settings in on-device memory (128-byte profile records, the key
// table, the macro and recoil-pattern areas) and mirrors them in the mouse
// profile.
//
// Setters validate and change the model only (false, with the reason, when
// refused: nothing changed). Commit() saves the profile once and writes the
// settings record once, when they changed. Every operation that talks to
// the mouse first needs the command link open and, through the receiver,
// the mouse reachable; otherwise nothing is sent. Transfer failures come
// back as the link's result codes.

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_model.h"
#include "device/device_thread.h"
#include "device/light_effects.h"
#include "device/mouse/mouse_capabilities.h"
#include "device/mouse/mouse_protocol.h"
#include "profile/default_light.h"
#include "profile/profile_data.h"

namespace vextar {

class CMouseModel : public CDeviceModel {
  public:
    // What a notification reader asks of the one who shows the mouse; they
    // are called on the reader's thread.
    struct NotifyHooks {
        std::function<void()> resync;   // re-read the current profile soon
        std::function<void()> burst;    // a reactive burst on every zone
        std::function<void()> changed;  // the device changed profile or stage
    };

    explicit CMouseModel(std::shared_ptr<platform::IHidBackend> backend);
    ~CMouseModel() override;

    // ---- connect ----
    // START, information block, key table, END; the key-to-slot map and the
    // DPI scale. The link's result (kResultBadRequest for a key count the
    // link refuses).
    int32_t ReadDeviceSetup();
    // The profile the list selects (or the one SetProfileId names) into the
    // model; false when there is none and none can be made.
    bool LoadProfile();
    // The device's current profile number and record into the lighting, the
    // active stage and the profile (saved). The link's result.
    int32_t ReadCurrentProfile();
    [[nodiscard]] const std::string& ProfilePath() const { return profilePath_; }

    // ---- DPI stages (0-4 here) ----
    [[nodiscard]] const std::vector<DpiStage>& Stages() const { return stages_; }
    [[nodiscard]] int ActiveStage() const { return activeStage_.load(); }
    [[nodiscard]] bool IsStageEnabled(int stage) const;
    [[nodiscard]] uint32_t StagePosition(int stage) const;  // slider position
    [[nodiscard]] uint32_t StageDpi(int stage) const;       // as the edit shows it
    [[nodiscard]] uint32_t StageColour(int stage) const;    // 0xFFRRGGBB
    [[nodiscard]] mouse::DpiScale Scale() const { return scale_; }
    [[nodiscard]] uint32_t LowestDpi() const;
    [[nodiscard]] uint32_t HighestDpi() const;
    // A disabled stage cannot be the active one.
    bool SelectDpiStage(int stage, std::string* why = nullptr);
    // The active stage and the last enabled one stay on.
    bool SetStageEnabled(int stage, bool on, std::string* why = nullptr);
    // Clamped to the slider's range; DPI Y follows unless set apart.
    bool SetStagePosition(int stage, uint32_t position, std::string* why = nullptr);
    // A DPI within LowestDpi..HighestDpi.
    bool SetStageDpi(int stage, uint32_t dpi, std::string* why = nullptr);
    // The stage's DPI edit text (the inverse conversion); a text that does
    // not start with a digit is refused, and the stage keeps its DPI.
    bool SetStageEditText(int stage, std::string_view text, std::string* why = nullptr);
    bool SetStageColour(int stage, uint32_t rgb, std::string* why = nullptr);

    // ---- polling rate and host pointer settings ----
    [[nodiscard]] int PollingIndex() const { return system_[5]; }
    bool SetPollingIndex(int index, std::string* why = nullptr);
    [[nodiscard]] const MouseSystemSettings& SystemStages() const { return system_; }
    enum class Pointer : uint8_t { DoubleClick = 0, Speed, Precision, PageScroll, ScrollSpeed };
    // Stored in the profile only.
    void SetPointer(Pointer which, uint16_t value);
    [[nodiscard]] static uint16_t DoubleClickMax() { return 900; }

    // ---- lighting ----
    [[nodiscard]] LightSetting LightInfo() const;
    // Brightness and speed 0-4, direction 0-1; a mode of the light list or a
    // custom one (12 and up).
    bool SetLightInfo(const LightSetting& light, std::string* why = nullptr);
    [[nodiscard]] const std::vector<LightModeName>& Modes() const { return modes_; }
    // The music lighting ("AudioLightInfo"), kept in the profile only: a
    // style 0-3, an edited colour 0 (background) or 1 (foreground), the
    // multicolour flag 0 or 1.
    [[nodiscard]] AudioLightSetting AudioLightInfo() const { return audio_; }
    bool SetAudioLightInfo(const AudioLightSetting& audio, std::string* why = nullptr);
    [[nodiscard]] std::vector<int> ModeCodes() const;
    // The profile's own lists (per-zone effects, custom sequence).
    [[nodiscard]] std::vector<LightSetting> ZoneEffects() { return profile_.GetLightList(); }
    [[nodiscard]] std::vector<EffectStep> EffectSteps() { return profile_.GetEffectSteps(); }

    // ---- keys and macros ----
    // The keys as the page shows them: the profile's, with the key panel's
    // applied changes that are not saved yet.
    [[nodiscard]] const std::vector<KeyListEntry>& KeyList() const { return keys_; }
    // The keys, saved with the profile at the next save.
    void SetKeyList(std::vector<KeyListEntry> keys);
    // The keys as the key panel applied them: shown, not saved (a save of
    // other settings keeps the profile's keys) until KeepAppliedKeys. A
    // reload of the same profile keeps them on the keys it did not change.
    void ApplyKeys(std::vector<KeyListEntry> keys);
    [[nodiscard]] bool HasAppliedKeys() const { return keys_ != savedKeys_; }
    // The applied keys become the profile's, saved at the next save.
    void KeepAppliedKeys();
    [[nodiscard]] const std::vector<uint8_t>& SlotMap() const { return slotMap_; }
    [[nodiscard]] std::span<const uint8_t> DeviceKeyTable() const { return deviceKeys_; }
    std::vector<int> CollectMacros();
    int32_t WriteKeyAssignments(int bank);
    int32_t WriteKeysFrom(int bank, std::span<const KeyListEntry> keys);
    // 0 sent; > 0 the events too many (nothing sent); < 0 not reachable or
    // the transfer failed.
    int32_t WriteMacros(std::span<const int> macros);
    // What a profile switch sends: the settings record (record 0), then the
    // key upload: the macros the keys use and, unless they do not fit, the
    // key table. A failed macro upload still sends the key table.
    struct ProfileSend {
        int32_t settings = kResultOk;
        int32_t macros = 0;  // as WriteMacros
        int32_t keys = kResultOk;
        bool keysSent = false;  // false when the macros did not fit
        [[nodiscard]] bool Ok() const {
            return settings == kResultOk && macros == 0 && keysSent && keys == kResultOk;
        }
    };
    ProfileSend SendProfile();
    // The key upload: the macros the keys play, then, unless they do not
    // fit, the key table (also after a failed macro transfer). `saved` is
    // left as it is.
    KeyUpload UploadKeys();
    // The names of the macros a key can play, by number.
    [[nodiscard]] std::vector<std::string> MacroNames() const;
    // The applied keys dropped: the profile's keys back.
    void RevertKeys();
    // A profile switch: profile `id` (empty: the list's selection) into the
    // model, keys of macros that no longer exist repaired, and the profile
    // sent when the mouse is connected.
    struct ProfileSwitch {
        bool loaded = false;
        bool connected = false;
        ProfileSend sent;
    };
    // Applied keys go with the profile left when `keepApplied` (saved into
    // it first), else they are dropped (the profile was reset or deleted).
    ProfileSwitch SwitchProfile(std::string id, bool keepApplied = false);
    // The four "ShootData_<n>.Shoot" files; results as WriteMacros.
    int32_t WritePatterns();
    // Keys of macros that no longer exist fall back to their default; true
    // when one did.
    bool RepairMacroReferences();

    // ---- saving and writing ----
    // Saves the profile once when anything changed, and writes the settings
    // record once when a setting it carries changed. kResultOk, or the first
    // failure: kResultSaveFailed, or the link's result (the record stays to
    // be written at the next Commit).
    int32_t Commit();
    [[nodiscard]] bool HasUncommitted() const { return profileDirty_ || recordDirty_; }
    // The profile part of Commit(): kResultOk, or kResultSaveFailed.
    int32_t SaveProfile();
    // The light mode names and device codes of the factory light file.
    void LoadNameLists();
    // The settings record, built from the model, to record `profileNumber`.
    int32_t WriteSettings(int profileNumber, int flag);
    // The factory profile over the current one, loaded.
    bool ResetToDefaults();
    [[nodiscard]] CMouseProfiledata& Profile() { return profile_; }
    [[nodiscard]] const mouse::Record& DeviceRecord() const { return record_; }

    // ---- notifications: kind 2 (cable) or 6 (receiver) ----
    void SetNotifyHooks(NotifyHooks hooks);
    bool OpenNotifyInterface(const std::string& path, int kind);
    bool ReopenNotifyInterface(const std::string& path, int kind);
    void CloseNotifyInterface(int kind);
    // What one notification does (the readers call it; tests too).
    void HandleNotification(uint16_t usage, bool receiver);
    [[nodiscard]] int CurrentProfileNumber() const { return profileNumber_.load(); }
    // On the owner's thread after a notification changed the profile number
    // or the active stage: the profile is saved with them and the listeners
    // are told.
    void DeviceChanged();

  private:
    struct Reader {
        CDeviceThread thread;
        CHidInterface* hid = nullptr;
        std::mutex* lock = nullptr;
    };
    bool ValidStage(int stage, std::string* why) const;
    void ResetSlotMap();
    void MarkChanged(uint32_t changes, bool record);
    void ReaderLoop(CDeviceThread& self, bool receiver);
    Reader& ReaderOf(int kind);
    int32_t WriteBlob(uint8_t command, std::span<const std::vector<DeviceMacroStep>> entries,
                      std::size_t capacity);

    CMouseProfiledata profile_;
    std::string profilePath_;
    std::vector<KeyListEntry> keys_;
    std::vector<KeyListEntry> savedKeys_;  // as the profile holds them
    std::vector<uint8_t> slotMap_;
    std::vector<uint8_t> deviceKeys_ = std::vector<uint8_t>(kMaxBlockSize, 0);
    std::vector<DpiStage> stages_ = std::vector<DpiStage>(mouse::kStageCount);
    MouseSystemSettings system_{};
    // Written by a notification reader, read by the owner's thread.
    std::atomic<int> activeStage_{0};
    std::atomic<int> profileNumber_{0};
    mutable std::mutex lightMutex_;  // the effect thread reads the lighting
    LightSetting light_{};
    AudioLightSetting audio_{};
    mouse::Record record_{};
    mouse::DpiScale scale_{};
    std::vector<LightModeName> modes_;
    bool profileDirty_ = false;
    bool recordDirty_ = false;
    std::mutex hooksMutex_;
    NotifyHooks hooks_;
    Reader cableReader_;
    Reader receiverReader_;
};

}  // namespace vextar
