#pragma once

// CVarnicMouseDevice: the mouse's settings page, bound to the mouse's model
// (device/mouse/mouse_model.h). The page shows what the model holds and
// refreshes itself whenever the model tells it of a change, whoever made
// it; its routes (mouse_routes.h) turn control notifications into model
// calls and one Commit().

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/mouse/mouse_model.h"
#include "pages/mouse_class_device.h"

namespace vextar {

// Posted to the page's window when a notification asks for the current
// profile to be read again, and when the page should be redrawn.
inline constexpr uint32_t kMsgMouseResync = 0x0D11;
inline constexpr uint32_t kMsgMouseRedraw = 0x0D12;

class CVarnicMouseDevice : public CMouseClassDevice {
  public:
    explicit CVarnicMouseDevice(std::shared_ptr<CMouseModel> model);
    // A page over a model of its own on `backend`.
    explicit CVarnicMouseDevice(std::shared_ptr<platform::IHidBackend> backend = nullptr);
    ~CVarnicMouseDevice() override;

    [[nodiscard]] CMouseModel& Model() { return *mouse_; }
    [[nodiscard]] const CMouseModel& Model() const { return *mouse_; }
    [[nodiscard]] const std::shared_ptr<CMouseModel>& SharedMouse() const { return mouse_; }

    // ---- replaced operations ----
    void BindPage() override;
    int32_t ApplyLighting() override;
    void PushFrame() override;
    void OnConnected() override;
    void AfterConnected() override;
    void OnResyncRequest() override;
    void ReadPowerStatus() override;
    int32_t IsDeviceReachable() override;
    int32_t LoadProfile() override;
    void RefreshPage() override;
    void RepairMacroReferences() override;
    void ResetToDefaults() override;
    std::vector<int> CollectMacros() override;
    int32_t WriteKeysFrom(int bank, std::span<const KeyListEntry> keys) override;
    int32_t WriteKeyAssignments(int bank) override;
    int32_t WriteMacros(std::span<const int> macros) override;
    int32_t WriteSettings(int profileNumber, int recordNumber, int flag, int screenWidth,
                          int screenHeight) override;
    void LoadNameLists() override;
    void ShowFunctionTab(int type) override;
    void SetProfileFiles() override;
    [[nodiscard]] std::string GetProfilePath() const override;
    void SaveProfile() override;
    void SetLightParameters(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) override;
    bool StoreLighting(const LightSetting& light, std::string* why = nullptr) override;
    bool StoreMusicLighting(const AudioLightSetting& audio, std::string* why = nullptr) override;
    [[nodiscard]] AudioLightSetting MusicLighting() const override {
        return mouse_->AudioLightInfo();
    }
    void CommitChanges(std::function<void(int32_t result)> done) override;
    void SetOptionA(int value) override { SelectKey(value); }
    virtual void BuildPage();
    [[nodiscard]] virtual std::array<uint32_t, 4> GetLightParameters() const;

    // ---- the page's own ----
    void SelectSettingsTab(int index);
    void RefreshKeyNames();
    // Key `key` chosen for editing: the key assignment panel shows its
    // record, and the drawn keys mark it and every key not at its default.
    void SelectKey(int key);
    [[nodiscard]] int SelectedKey() const override { return selectedKey_; }
    [[nodiscard]] std::vector<KeyListEntry> KeyRecords() const override {
        return mouse_->KeyList();
    }
    bool StoreKeyRecord(int key, const KeyListEntry& record) override;
    void RevertKeyRecords() override;
    void ShowKeyMarks() override;
    void UploadKeys(std::function<void(const KeyUpload&)> done) override;
    // The stage rows and the polling options as the model holds them.
    void ShowStages();
    void ShowPolling();
    // The host pointer settings of the Performance tab.
    void ShowPointer();
    // The lighting panel shows the model's lighting and music lighting.
    void ShowLighting();

    // ---- notifications: kind 2 (cable) or 6 (receiver) ----
    bool OpenNotifyInterface(const std::string& path, int kind) {
        return mouse_->OpenNotifyInterface(path, kind);
    }
    bool ReopenNotifyInterface(const std::string& path, int kind) {
        return mouse_->ReopenNotifyInterface(path, kind);
    }
    void CloseNotifyInterface(int kind) { mouse_->CloseNotifyInterface(kind); }
    // Replaces posting kMsgMouseResync (the selector strip sets its timer).
    // Called on a notification reader's thread.
    void SetResyncRequest(std::function<void()> request);

  private:
    void OnModelChanged(uint32_t changes);
    void ShowActiveStage();
    void SetDpiRanges();
    void SetNotifyHooks();
    // The panel shows the chosen key's record as the model now holds it.
    void ShowSelectedKey();

    std::shared_ptr<CMouseModel> mouse_;
    int listener_ = 0;
    std::function<void()> resyncRequest_;
    // Written by the connect job on the device thread, read by its
    // completion.
    bool setupRead_ = false;
    int selectedKey_ = -1;
    // A key record the panel built is going into the model: the panel
    // already shows it.
    bool storingKey_ = false;
    int settingsTab_ = 0;
    int customGroups_ = 0;
    ui::CControlUI* selectPanel_ = nullptr;
    ui::CDeviceKeyButtonUI* logoPreview_ = nullptr;
    std::vector<ui::CDeviceKeyButtonUI*> previews_;
};

}  // namespace vextar
