#pragma once

// What the mouse and the mouse pad share: their own effect steps (wave,
// streak, reactive) over their zone groups, the per-zone effect list, the
// custom sequence player, and the effect engine thread that steps the
// current mode into the zone frame.

#include <array>
#include <chrono>
#include <mutex>
#include <random>
#include <span>
#include <vector>

#include "device/light_effects.h"
#include "pages/varnic_usb_device.h"

namespace vextar {

class CMouseClassDevice : public CVarnicUSBDevice {
  public:
    // The steps a mode can run.
    enum class Step : uint8_t {
        Wave,
        Spectrum,
        Breathing,
        Static,
        Flash,
        Streak,
        Reactive,
        BreathingFourColour,
        FlashFourColour,
        Off,
    };
    // One mode of a device: the step it runs, every so many counted ticks
    // by speed level 0-4. A mode a device does not list plays its custom
    // sequence on every pass.
    struct ModeStep {
        uint8_t mode;
        Step step;
        std::array<uint8_t, 5> intervals;
    };
    // The mouse's modes (the engine's until a device sets its own).
    static const std::vector<ModeStep>& MouseModeSteps();

    // The engine's time step: the timer granularity the effect speeds were
    // tuned on (64 ticks a second).
    static constexpr std::chrono::microseconds kEngineQuantum{15625};
    static constexpr std::chrono::milliseconds kIdleWait{100};

    explicit CMouseClassDevice(std::shared_ptr<CDeviceModel> model = nullptr);
    ~CMouseClassDevice() override;

    // Their own steps, after the base's operations.
    virtual void StepWave();
    virtual void StepStreak();
    virtual void StepReactive();
    // Mode 6: every zone lights up in a random colour.
    void TriggerBurst(int zone);
    void TriggerBurstAll();
    // Seeds the random colours of the reactive mode (tests).
    void SeedRandom(uint32_t seed);

    // The modes of this device (the mouse's by default).
    void SetModeSteps(std::vector<ModeStep> steps);
    // The step of `mode`; nothing for a custom one.
    [[nodiscard]] const ModeStep* ModeStepOf(uint8_t mode) const;

    // The zone groups of this device (the mouse's seven by default).
    void SetZoneGroups(std::vector<light::ZoneGroup> groups);
    [[nodiscard]] std::span<const light::ZoneGroup> ZoneGroups() const { return groups_; }

    // The effect engine.
    void StartEffectThread();
    void StopEffectThread();
    [[nodiscard]] bool EffectThreadRunning() const { return effectThread_.Running(); }
    // One pass of the engine at a time: counts a tick when the clock moved,
    // and runs the current mode's step when its interval is reached. False
    // when the engine has nothing to do (link closed).
    bool EffectPass(int64_t nowMs);
    [[nodiscard]] uint32_t TickCount() const { return ticks_; }
    [[nodiscard]] uint64_t StepsRun() const { return stepsRun_.load(); }

    // The per-zone effect list and the custom sequence.
    void SetZoneEffects(std::vector<LightSetting> list);
    void RunZoneEffects(bool initialise);
    [[nodiscard]] light::CustomSequencePlayer& Player() { return player_; }

  protected:
    // After each pass's step, on the engine's thread: a device's own work on
    // the frame. True when it wants every quantum.
    virtual bool AfterEffectStep(int64_t nowMs) {
        (void)nowMs;
        return false;
    }
    void RunStep(Step step);

    std::vector<ModeStep> modeSteps_;
    std::vector<light::ZoneGroup> groups_;
    // Guards the per-zone list and its state: the UI thread applies a
    // profile while an engine may run the list.
    std::mutex zoneMutex_;
    light::ZoneEffectList zoneEffects_;
    std::vector<LightSetting> zoneList_;
    light::CustomSequencePlayer player_;
    std::minstd_rand random_{0x5EED};
    int64_t lastCountedUs_ = 0;
    uint32_t wakeQuanta_ = 1;  // the engine thread's next sleep
    bool counting_ = false;
    uint32_t ticks_ = 0;
    std::atomic<uint64_t> stepsRun_{0};
};

}  // namespace vextar
