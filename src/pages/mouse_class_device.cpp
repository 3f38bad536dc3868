/*
 * Runs the mouse-class lighting engine. A thread started by StartEffectThread calls EffectPass
 * over and over; each pass turns elapsed clock time into ticks and, once the current mode's
 * interval of ticks is reached, dispatches that mode's step through RunStep into the frame. Modes
 * are looked up in modeSteps_, the mouse table unless SetModeSteps replaced it. A mode missing
 * from that table goes to the custom sequence player on every pass. Effect state is locked by
 * effectMutex_ and the per-zone list by zoneMutex_, since the UI thread changes both while the
 * engine runs.
 */
#include "pages/mouse_class_device.h"

#include <algorithm>

#include "platform/log.h"

namespace vextar {

CMouseClassDevice::CMouseClassDevice(std::shared_ptr<CDeviceModel> model)
    : CVarnicUSBDevice(std::move(model)),
      modeSteps_(MouseModeSteps()),
      groups_(light::MouseZoneGroups()) {}

// Stopped first, because the engine loop captures this and reads its members.
CMouseClassDevice::~CMouseClassDevice() {
    StopEffectThread();
}

void CMouseClassDevice::SetZoneGroups(std::vector<light::ZoneGroup> groups) {
    groups_ = std::move(groups);
}

void CMouseClassDevice::StepWave() {
    std::lock_guard lock(effectMutex_);
    light::StepWave(effect_, effectState_, Frame(), groups_);
}
void CMouseClassDevice::StepStreak() {
    std::lock_guard lock(effectMutex_);
    light::StepStreak(effect_, effectState_, Frame(), groups_);
}
void CMouseClassDevice::StepReactive() {
    std::lock_guard lock(effectMutex_);
    light::StepReactive(effect_, effectState_, Frame());
}

void CMouseClassDevice::TriggerBurst(int zone) {
    std::lock_guard lock(effectMutex_);
    light::TriggerBurst(effect_, effectState_, zone, random_);
}

// Takes no lock itself; each TriggerBurst call locks and unlocks for its own zone.
void CMouseClassDevice::TriggerBurstAll() {
    for (int z = 0; z < zoneCount_; ++z) {
        TriggerBurst(z);
    }
}

void CMouseClassDevice::SeedRandom(uint32_t seed) {
    std::lock_guard lock(effectMutex_);
    random_.seed(seed);
}

const std::vector<CMouseClassDevice::ModeStep>& CMouseClassDevice::MouseModeSteps() {
    // Built once, on the first call. Only Streak uses kStreakIntervals; every other mode uses
    // kStepIntervals.
    static const std::vector<ModeStep> steps = {
        {light::kModeWave, Step::Wave, light::kStepIntervals},
        {light::kModeSpectrum, Step::Spectrum, light::kStepIntervals},
        {light::kModeBreathing, Step::Breathing, light::kStepIntervals},
        {light::kModeStatic, Step::Static, light::kStepIntervals},
        {light::kModeFlash, Step::Flash, light::kStepIntervals},
        {light::kModeStreak, Step::Streak, light::kStreakIntervals},
        {light::kModeReactive, Step::Reactive, light::kStepIntervals},
        {light::kModeBreathingFourColour, Step::BreathingFourColour, light::kStepIntervals},
        {light::kModeFlashFourColour, Step::FlashFourColour, light::kStepIntervals},
        {light::kModeOff, Step::Off, light::kStepIntervals},
    };
    return steps;
}

void CMouseClassDevice::SetModeSteps(std::vector<ModeStep> steps) {
    modeSteps_ = std::move(steps);
}

const CMouseClassDevice::ModeStep* CMouseClassDevice::ModeStepOf(uint8_t mode) const {
    const auto found = std::find_if(modeSteps_.begin(), modeSteps_.end(),
                                    [mode](const ModeStep& m) { return m.mode == mode; });
    // The pointer points into modeSteps_, so it is valid only until SetModeSteps replaces the
    // vector.
    return found == modeSteps_.end() ? nullptr : &*found;
}

void CMouseClassDevice::RunStep(Step step) {
    switch (step) {
        case Step::Wave:
            StepWave();
            break;
        case Step::Spectrum:
            StepSpectrum();
            break;
        case Step::Breathing:
            StepBreathing();
            break;
        case Step::Static:
            StepStatic();
            break;
        case Step::Flash:
            StepFlash();
            break;
        case Step::Streak:
            StepStreak();
            break;
        case Step::Reactive:
            StepReactive();
            break;
        case Step::BreathingFourColour:
            StepBreathingFourColour();
            break;
        case Step::FlashFourColour:
            StepFlashFourColour();
            break;
        case Step::Off:
            StepOff();
            break;
    }
}

bool CMouseClassDevice::EffectPass(int64_t nowMs) {
    if (!CommandLink().open.load()) {
        return false;
    }
    // While paused, no tick is counted and lastCountedUs_ stays put, so the first pass after
    // resuming counts the whole pause in quanta.
    if (CommandLink().effectsPaused.load()) {
        return true;
    }
    // Ticks are quanta of elapsed time: one whenever the clock moved on by
    // more than a millisecond, and one per whole quantum after a longer
    // sleep, so an engine that sleeps until its next step counts the same
    // ticks as one that wakes every quantum.
    const int64_t nowUs = nowMs * 1000;
    const int64_t quantumUs = kEngineQuantum.count();
    if (!counting_) {
        counting_ = true;
        lastCountedUs_ = nowUs;
    } else if (const int64_t elapsed = nowUs - lastCountedUs_; elapsed > 1000) {
        if (elapsed < quantumUs) {
            ++ticks_;
            lastCountedUs_ = nowUs;
        } else {
            const int64_t quanta = elapsed / quantumUs;
            // The cap bounds what a single very long gap can add to the 32-bit counter in one
            // pass.
            ticks_ += static_cast<uint32_t>(std::min<int64_t>(quanta, 1 << 20));
            lastCountedUs_ += quanta * quantumUs;
        }
    }
    const LightSetting params = EffectParameters();
    const ModeStep* mode = ModeStepOf(params.mode);
    uint8_t interval = 1;
    if (mode != nullptr) {
        // ticks_ is reset to zero only when the step runs, so ticks beyond the interval are
        // dropped rather than carried.
        interval = mode->intervals[light::Level4(params.speed)];
        if (ticks_ >= interval) {
            ticks_ = 0;
            RunStep(mode->step);
            stepsRun_.fetch_add(1);
        }
    } else {
        // Custom modes: the sequence player, on every pass.
        player_.Pass(params, Frame(), nowMs);
        stepsRun_.fetch_add(1);
    }
    const bool everyQuantum = AfterEffectStep(nowMs);
    // Sleep until the next step is due; the player runs on every quantum.
    wakeQuanta_ = mode == nullptr || everyQuantum || ticks_ >= interval ? 1U : interval - ticks_;
    return true;
}

void CMouseClassDevice::StartEffectThread() {
    effectThread_.Start(GetTypeName() + " effects", [this](CDeviceThread& self) {
        for (;;) {
            const bool busy = EffectPass(clock_->NowMs());
            // Running: asleep until the next step is due; idle: a long nap.
            const std::chrono::nanoseconds wait =
                busy ? std::chrono::duration_cast<std::chrono::nanoseconds>(kEngineQuantum) *
                           wakeQuanta_
                     : std::chrono::duration_cast<std::chrono::nanoseconds>(kIdleWait);
            // A false return from Sleep is the stop signal. A pass returning false (link closed)
            // naps kIdleWait instead of counting quanta.
            if (!self.Sleep(wait)) {
                break;
            }
        }
        VEXTAR_LOG_DEBUG("MS灯光线程设定退出");
    });
}

void CMouseClassDevice::StopEffectThread() {
    effectThread_.Stop(CDeviceThread::kEffectStopBound);
}

void CMouseClassDevice::SetZoneEffects(std::vector<LightSetting> list) {
    std::lock_guard lock(zoneMutex_);
    zoneList_ = std::move(list);
}

void CMouseClassDevice::RunZoneEffects(bool initialise) {
    std::lock_guard lock(zoneMutex_);
    // Holding zoneMutex_ keeps SetZoneEffects from replacing the list during a run.
    zoneEffects_.RunAll(zoneList_, initialise, Frame(), clock_->NowMs());
}

}  // namespace vextar
