#pragma once

// CVarnicMousePadDevice: the mouse pad's page, bound to the pad's model
// (device/mousepad/mousepad_model.h). It shows the pad's 15 light zones
// with the host's preview of its lighting, and follows the model whenever it
// changes, whoever changed it.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "device/mousepad/mousepad_model.h"
#include "pages/mouse_class_device.h"

namespace vextar {

class CVarnicMousePadDevice : public CMouseClassDevice {
  public:
    // How long after the pad asks for it its current profile is read again.
    static constexpr uint32_t kResyncDelayMs = 500;

    explicit CVarnicMousePadDevice(std::shared_ptr<CMousePadModel> model);
    // A page over a model of its own on `backend`.
    explicit CVarnicMousePadDevice(std::shared_ptr<platform::IHidBackend> backend = nullptr);
    ~CVarnicMousePadDevice() override;

    [[nodiscard]] std::string_view GetClass() const override { return "VarnicMousePadDevice"; }
    [[nodiscard]] CMousePadModel& Model() { return *pad_; }
    [[nodiscard]] const CMousePadModel& Model() const { return *pad_; }

    // The pad's modes and the steps they run.
    static const std::vector<ModeStep>& PadModeSteps();

    // ---- replaced operations ----
    void BindPage() override;
    int32_t ApplyLighting() override;
    void OnConnected() override;
    void AfterConnected() override;
    // On the window's thread: the pad's current profile is read on the
    // device thread, then its number goes to the window (kMsgDeviceProfile).
    void OnResyncRequest() override;
    int32_t LoadProfile() override;
    void RefreshPage() override;
    int32_t WriteSettings(int profileNumber, int recordNumber, int flag, int screenWidth,
                          int screenHeight) override;
    void LoadNameLists() override;
    void SetProfileFiles() override;
    [[nodiscard]] std::string GetProfilePath() const override;
    void SaveProfile() override;
    void SetLightParameters(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) override;
    bool StoreLighting(const LightSetting& light, std::string* why = nullptr) override;
    void CommitChanges(std::function<void(int32_t result)> done) override;
    // Every zone, not only the first nine.
    void ArmFirstZones() override;
    void StepStreak() override;
    virtual void BuildPage();
    [[nodiscard]] virtual std::array<uint32_t, 4> GetLightParameters() const;

    // The lighting panel, when the page has one, shows the model's lighting.
    void ShowLighting();

    // The pad went to profile `id` of the strip: the model loads it with the
    // lighting read from the pad (on the device thread).
    void FollowDeviceProfile(std::string id);

    // ---- notifications: the cable's consumer-control interface ----
    bool OpenNotifyInterface(const std::string& path) { return pad_->OpenNotifyInterface(path); }
    void CloseNotifyInterface() { pad_->CloseNotifyInterface(); }
    // Who sets the timer that calls OnResyncRequest; called on the reader's
    // thread.
    void SetResyncRequest(std::function<void()> request);

  protected:
    bool AfterEffectStep(int64_t nowMs) override;

  private:
    void OnModelChanged(uint32_t changes);

    std::shared_ptr<CMousePadModel> pad_;
    int listener_ = 0;
    // Written by the connect job on the device thread, read by its
    // completion.
    bool infoRead_ = false;
    // Steps of the streak since it started; the ring turns on every second.
    uint32_t streakSteps_ = 0;
    // The mode the engine last took from the model: a new one starts from
    // fresh effect state.
    int engineMode_ = -1;
    ui::CControlUI* modeText_ = nullptr;
};

}  // namespace vextar
