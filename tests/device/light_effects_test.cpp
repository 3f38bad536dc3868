/*
 * Tests the lighting engine at three levels: lookup tables and single step functions run on a bare
 * frame, the per-zone effect list and custom sequence player, and the mouse page's effect engine
 * driven by a fake clock and by its own thread. Each step test builds its own TestFrame and
 * EffectState, so a result depends only on the parameters and the number of calls made. RunMode
 * maps a mode number to its step function so that sweeps can drive every mode the same way. The
 * engine tests open the command link before expecting EffectPass to draw.
 */
#include "device/light_effects.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "pages/mouse_class_device.h"
#include "platform/clock.h"

namespace vextar::light {
namespace {

using namespace std::chrono_literals;

// A frame of its own for steps run without a device.
struct TestFrame {
    // The vector of atomics is sized here and never resized, so the view built on entries.data()
    // stays pointed at live storage; entries is declared before view, which makes it initialised
    // first.
    explicit TestFrame(int zones)
        : entries(static_cast<std::size_t>(zones)), view(entries.data(), zones) {}
    // Loads each entry separately into a plain vector so whole frames can be compared with
    // EXPECT_EQ; it is not one atomic read of the frame.
    std::vector<uint32_t> Snapshot() const {
        std::vector<uint32_t> out;
        for (const auto& e : entries) {
            out.push_back(e.load());
        }
        return out;
    }
    std::vector<std::atomic<uint32_t>> entries;
    FrameView view;
};

// The alpha is the top byte of a packed entry, so 0xFF00FF00 gives 255.
uint8_t AlphaOf(uint32_t entry) {
    return static_cast<uint8_t>(entry >> 24);
}

// A fixed colour (10, 200, 30) keeps every case on the same base, so only mode, brightness, speed,
// direction and the multicolour flag vary; multicolour defaults to off.
LightSetting Params(uint8_t mode, uint8_t brightness, uint8_t speed, uint8_t direction,
                    uint8_t multi = 0) {
    LightSetting p;
    p.mode = mode;
    p.brightness = brightness;
    p.speed = speed;
    p.direction = direction;
    p.multiColor = multi;
    p.red = 10;
    p.green = 200;
    p.blue = 30;
    return p;
}

// The wheel's entries 192 to 255 repeat 0 to 63, so an index run past 191 still lands on a colour.
// The breathing curve holds 255 at 63 and 64 and falls back to 0 at 127; the short curve peaks at
// 47 and 48 and never drops below 22.
TEST(LightTables, HoldTheListedValues) {
    const auto& w = ColourWheel();
    EXPECT_EQ(w[0], (Rgb{255, 1, 0}));
    EXPECT_EQ(w[31], (Rgb{255, 255, 0}));
    EXPECT_EQ(w[32], (Rgb{248, 255, 0}));
    EXPECT_EQ(w[95], (Rgb{0, 255, 255}));
    EXPECT_EQ(w[127], (Rgb{0, 0, 255}));
    EXPECT_EQ(w[160], (Rgb{255, 0, 248}));
    EXPECT_EQ(w[191], (Rgb{255, 0, 0}));
    for (int i = 192; i < 256; ++i) {
        EXPECT_EQ(w[static_cast<std::size_t>(i)], w[static_cast<std::size_t>(i - 192)]);
    }
    const auto& b = BreathingCurve();
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[17], 24);
    EXPECT_EQ(b[63], 255);
    EXPECT_EQ(b[64], 255);
    EXPECT_EQ(b[127], 0);
    const auto& s = ShortBreathingCurve();
    EXPECT_EQ(s[0], 22);
    EXPECT_EQ(s[47], 255);
    EXPECT_EQ(s[48], 255);
    EXPECT_EQ(s[95], 22);
    EXPECT_EQ(BrightnessLevel(9), 255);  // levels above 4 count as 4
    EXPECT_EQ(MouseZoneGroups().size(), 7U);
}

// Direction 1 counts up and 0 counts down, modulo the limit: 127 up with limit 128 gives 0, and 0
// down gives 127. A position already at or past the limit, such as 200 with limit 96, is reset
// rather than wrapped: 0 going up, limit minus one (95) going down.
TEST(LightSteps, RingWrapsBothWays) {
    struct Case {
        uint8_t direction, limit, position, step, expected;
    };
    const Case cases[] = {{1, 128, 127, 1, 0}, {0, 128, 0, 1, 127}, {1, 192, 5, 1, 6},
                          {0, 192, 5, 1, 4},   {0, 96, 0, 1, 95},   {1, 96, 200, 1, 0},
                          {0, 96, 200, 1, 95}};
    for (const Case& c : cases) {
        EXPECT_EQ(Ring(c.direction, c.limit, c.position, c.step), c.expected)
            << int(c.direction) << " " << int(c.limit) << " " << int(c.position);
    }
}

// Each breath lasts 128 steps and ends with phase back at 0; with multicolour on, colourIndex then
// moves 16 along the wheel. After 192 it returns to 0, so 14 breaths give 16 … 192, 0, 16.
TEST(LightSteps, MulticolourBreathingWalksThirteenColours) {
    TestFrame f(15);
    EffectState s;
    const LightSetting p = Params(kModeBreathing, 4, 2, 1, 1);
    std::vector<uint8_t> indexes;
    for (int i = 0; i < 128 * 14; ++i) {
        StepBreathing(p, s, f.view);
        if (s.phase == 0) {
            indexes.push_back(s.colourIndex);
        }
    }
    const std::vector<uint8_t> expected = {16,  32,  48,  64,  80,  96, 112,
                                           128, 144, 160, 176, 192, 0,  16};
    EXPECT_EQ(indexes, expected);
    // Index 192 and index 0 draw the same colour, so the walk shows twelve distinct colours, not
    // thirteen.
    EXPECT_EQ(ColourWheel()[192], ColourWheel()[0]);
}

// Flash toggles on elapsed time, not on call count: 200 ms at speed 4, 1600 ms at speed 0.
// Sampling every 10 ms, which divides both periods, over four periods yields at least three
// toggles, each exactly one period after the one before.
TEST(LightSteps, FlashTogglesByItsPeriod) {
    for (const auto& [speed, period] : {std::pair{4, 200}, {0, 1600}}) {
        TestFrame f(15);
        EffectState s;
        const LightSetting p = Params(kModeFlash, 4, static_cast<uint8_t>(speed), 1);
        std::vector<int64_t> toggles;
        for (int64_t now = 1000; now < 1000 + 4 * period; now += 10) {
            const uint8_t before = s.flashToggle;
            StepFlash(p, s, f.view, now);
            if (s.flashToggle != before) {
                toggles.push_back(now);
            }
        }
        ASSERT_GE(toggles.size(), 3U) << speed;
        for (std::size_t i = 1; i < toggles.size(); ++i) {
            EXPECT_EQ(toggles[i] - toggles[i - 1], period) << speed;
        }
    }
}

// From 255 in mode 0 the fade falls by 40 down to 95, by 30 to 35, by 15 to 20, by 8 to 12, then
// by 1 to 0; the loop ends only because 0 is reached.
TEST(LightSteps, FadeZoneSequence) {
    std::vector<int> seen = {255};
    uint8_t v = 255;
    while (v != 0) {
        v = FadeStep(v, 0);
        seen.push_back(v);
    }
    const std::vector<int> expected = {255, 215, 175, 135, 95, 65, 35, 20, 12, 11, 10,
                                       9,   8,   7,   6,   5,  4,  3,  2,  1,  0};
    EXPECT_EQ(seen, expected);
    // A fade never wraps round to bright.
    for (int mode : {0, 5, 29}) {
        for (int start = 0; start < 256; ++start) {
            EXPECT_LE(FadeStep(static_cast<uint8_t>(start), mode), start) << mode << " " << start;
        }
    }
}

// Every mode of the engine, run as steps.
void RunMode(uint8_t mode, const LightSetting& p, EffectState& s, const FrameView& f, int64_t now) {
    // Wave and streak also take the mouse's zone groups, and both flash modes take the current
    // time; any mode number without a case clears the frame through StepOff.
    switch (mode) {
        case kModeWave:
            StepWave(p, s, f, MouseZoneGroups());
            break;
        case kModeSpectrum:
            StepSpectrum(p, s, f);
            break;
        case kModeBreathing:
            StepBreathing(p, s, f);
            break;
        case kModeStatic:
            StepStatic(p, f);
            break;
        case kModeFlash:
            StepFlash(p, s, f, now);
            break;
        case kModeStreak:
            StepStreak(p, s, f, MouseZoneGroups());
            break;
        case kModeReactive:
            StepReactive(p, s, f);
            break;
        case kModeBreathingFourColour:
            StepBreathingFourColour(p, s, f);
            break;
        case kModeFlashFourColour:
            StepFlashFourColour(p, s, f, now);
            break;
        default:
            StepOff(f);
            break;
    }
}

// Sweeps every mode with speed and brightness 0 to 4, both directions and both colour choices, for
// 300 steps with a burst every 50 steps on a zone that moves each time; no entry's alpha may
// exceed BrightnessLevel. The seeded generator makes the bursts repeat from run to run, and now
// advances 50 ms per step so the flash modes also toggle.
TEST(LightSteps, AlphaNeverExceedsTheBrightnessLevel) {
    std::minstd_rand random(7);
    for (uint8_t mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10}) {
        for (uint8_t speed = 0; speed < 5; ++speed) {
            for (uint8_t brightness = 0; brightness < 5; ++brightness) {
                for (uint8_t direction = 0; direction < 2; ++direction) {
                    for (uint8_t multi = 0; multi < 2; ++multi) {
                        TestFrame f(15);
                        EffectState s;
                        // Starts the ring as the device's effect state holds it after a mode
                        // change: 1 at the front.
                        s.ring[0] = 1;
                        const LightSetting p = Params(mode, brightness, speed, direction, multi);
                        for (int i = 0; i < 300; ++i) {
                            if (i % 50 == 0) {
                                TriggerBurst(p, s, i % 15, random);
                            }
                            RunMode(mode, p, s, f.view, i * 50);
                            for (uint32_t e : f.Snapshot()) {
                                // ASSERT stops this test at the first entry that breaks the bound.
                                ASSERT_LE(AlphaOf(e), BrightnessLevel(brightness))
                                    << "mode " << int(mode) << " brightness " << int(brightness);
                            }
                        }
                    }
                }
            }
        }
    }
}

// Each phased mode repeats after its period: 192 steps for spectrum and multicolour wave (the
// wheel's distinct part), 96 for single-colour wave, 128 for breathing. Stepping back from the end
// state must then replay the recorded frames in reverse.
TEST(LightSteps, PhasedModesRepeatAndRunBackwardsInReverse) {
    struct Case {
        uint8_t mode;
        uint8_t multi;
        int period;
    };
    const Case cases[] = {
        {kModeSpectrum, 0, 192}, {kModeWave, 1, 192}, {kModeWave, 0, 96}, {kModeBreathing, 0, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        TestFrame f(15);
        EffectState forward;
        std::vector<std::vector<uint32_t>> frames;
        const LightSetting up = Params(c.mode, 3, 2, 1, c.multi);
        for (int i = 0; i < 2 * c.period; ++i) {
            RunMode(c.mode, up, forward, f.view, 0);
            frames.push_back(f.Snapshot());
        }
        for (int i = 0; i < c.period; ++i) {
            ASSERT_EQ(frames[static_cast<std::size_t>(i)],
                      frames[static_cast<std::size_t>(i + c.period)]);
        }
        // Backwards from the same phase: the frames come in reverse order.
        EffectState backward = forward;
        // The copied state keeps the phase reached after 2 × period steps; only the direction
        // changes.
        const LightSetting down = Params(c.mode, 3, 2, 0, c.multi);
        // One step back from the last recorded frame, index 2p − 1, must give frame 2p − 2, and so
        // on down to p.
        for (int i = 2 * c.period - 2; i >= c.period; --i) {
            RunMode(c.mode, down, backward, f.view, 0);
            ASSERT_EQ(f.Snapshot(), frames[static_cast<std::size_t>(i)]) << i;
        }
    }
}

// Zones 4 and 5 start as (1, 2, 3) with alpha 9, so clearing (zone 4, off) and leaving alone (zone
// 5, unknown mode) can be told apart. Static at brightness 4 draws red 100 at alpha 255.
TEST(ZoneEffects, RulesWriteOnlyTheirZones) {
    TestFrame f(6);
    std::vector<LightSetting> list(6);
    for (auto& e : list) {
        e.present = 1;
        e.brightness = 4;
        e.red = 100;
    }
    list[0].mode = ZoneEffectList::kBreathing;
    list[1].mode = ZoneEffectList::kStatic;
    list[2].mode = ZoneEffectList::kBlink;
    list[3].mode = ZoneEffectList::kHueCycle;
    list[4].mode = ZoneEffectList::kOff;
    list[5].mode = 77;  // unknown: nothing is drawn
    // A large speed on the unknown mode shows that speed alone does not make the list draw.
    list[5].speed = 200;
    f.view.Set(5, {1, 2, 3}, 9);
    f.view.Set(4, {1, 2, 3}, 9);
    ZoneEffectList effects;
    effects.RunAll(list, true, f.view, 1000);
    EXPECT_EQ(f.view.Get(1), FrameView::Pack({100, 0, 0}, 255));
    EXPECT_EQ(f.view.Get(4), 0U);
    EXPECT_EQ(f.view.Get(5), FrameView::Pack({1, 2, 3}, 9));

    // Multicolour breathing goes round the whole wheel and starts again.
    list[0].multiColor = 1;
    list[0].speed = 4;
    std::set<uint32_t> colours;
    // 3200 multicolour breathing steps at speed 4, with the alpha masked off, must reach exactly
    // 192 distinct colours, the size of the wheel's distinct part.
    for (int i = 0; i < 16 * 200; ++i) {
        effects.Breathing(list, false, f.view);
        colours.insert(f.view.Get(0) & 0xFFFFFFU);
    }
    EXPECT_EQ(colours.size(), 192U);
}

// An empty list clears a frame that was full. Two entries of 100 ms each are then played with
// passes 10 ms apart: the first ends at 100, so at 150 the player is on entry 1, and by 260 it has
// looped back to entry 0.
TEST(CustomSequence, EmptyListIsOffAndEntriesFollowTheirDurations) {
    TestFrame f(15);
    f.view.SetAll({9, 9, 9}, 255);
    CustomSequencePlayer player;
    LightSetting device = Params(9, 4, 4, 1);
    player.Pass(device, f.view, 0);
    for (uint32_t e : f.Snapshot()) {
        EXPECT_EQ(e, 0U);
    }
    EffectStep wave;
    wave.mode = 4;  // wave without multicolour: its start index is folded in
    wave.brightness = 4;
    wave.speed = 4;
    wave.red = 255;
    wave.time = 100;
    EffectStep breath = wave;
    breath.mode = 0;
    breath.multiColor = 1;
    breath.time = 100;
    player.SetEntries({wave, breath});
    for (int64_t now = 0; now <= 150; now += 10) {
        player.Pass(device, f.view, now);
    }
    EXPECT_EQ(player.CurrentIndex(), 1U);
    for (int64_t now = 160; now <= 260; now += 10) {
        player.Pass(device, f.view, now);
    }
    EXPECT_EQ(player.CurrentIndex(), 0U);
    // Multicolour breathing walks the wheel over many breaths.
    player.SetEntries({breath});
    std::set<uint32_t> colours;
    // 30 breaths of 128 passes each take the index round the wheel more than twice.
    for (int i = 0; i < 128 * 30; ++i) {
        player.Pass(device, f.view, 0);
        colours.insert(f.view.Get(0) & 0xFFFFFFU);
    }
    EXPECT_EQ(colours.size(), 12U);  // indexes 0, 16 … 192, and 192 shows 0's colour
}

// The fake clock starts at 1000 ms, and SetLightParameters packs mode, brightness, speed and
// direction into the bytes of its first argument, low byte first. EffectPass refuses while the
// command link is closed.
TEST(EffectEngine, StepsOnCountedTicksAndStopsWithinItsBound) {
    platform::FakeClock clock(1000);
    CMouseClassDevice device;
    device.SetZoneCount(15);
    device.SetClock(clock);
    // Mode 1, brightness 4, speed 0, direction 1.
    device.SetLightParameters(1U | (4U << 8) | (0U << 16) | (1U << 24), 0, 0, 0);
    EXPECT_EQ(device.EffectParameters().mode, kModeSpectrum);
    EXPECT_FALSE(device.EffectPass(clock.NowMs()));  // the link is closed
    device.CommandLink().open = true;
    // Spectrum at speed 0 steps every 8 counted ticks; the first pass only
    // starts the count.
    for (int i = 0; i < 81; ++i) {
        const uint64_t before = device.StepsRun();
        const uint32_t frame = device.GetZoneColour(0);
        clock.Advance(16);
        ASSERT_TRUE(device.EffectPass(clock.NowMs()));
        if (device.StepsRun() == before) {
            // A pass that runs no step must leave the frame exactly as it was.
            EXPECT_EQ(device.GetZoneColour(0), frame);  // no step, no change
        }
    }
    EXPECT_EQ(device.StepsRun(), 10U);
    // Time that does not move counts no tick.
    for (int i = 0; i < 20; ++i) {
        device.EffectPass(clock.NowMs());
    }
    EXPECT_EQ(device.StepsRun(), 10U);

    // The thread, on the fake clock that this test moves.
    device.StartEffectThread();
    const auto start = std::chrono::steady_clock::now();
    // The real five-second limit keeps a stalled thread from hanging the test.
    while (device.StepsRun() < 20 && std::chrono::steady_clock::now() - start < 5s) {
        clock.Advance(16);
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_GE(device.StepsRun(), 20U);
    const auto stopStart = std::chrono::steady_clock::now();
    device.StopEffectThread();
    // Stopping must return within one real second, and the thread must report it is no longer
    // running.
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, 1s);
    EXPECT_FALSE(device.EffectThreadRunning());
}

// Mode 6, brightness 4, multicolour set by the second argument: one burst on every zone and one
// reactive step. The same seed must give the same frame and a different seed a different one, so
// the bursts' colours come from the device's seeded generator.
TEST(EffectEngine, ReactiveBurstsAreDeterministicWithASeed) {
    auto run = [](uint32_t seed) {
        CMouseClassDevice device;
        device.SetZoneCount(15);
        device.SetLightParameters(6U | (4U << 8), 1U, 0, 0);  // mode 6, brightness 4, multicolour
        device.SeedRandom(seed);
        device.TriggerBurstAll();
        device.StepReactive();
        std::vector<uint32_t> frame;
        for (int z = 0; z < 15; ++z) {
            frame.push_back(device.GetZoneColour(z));
        }
        return frame;
    };
    EXPECT_EQ(run(42), run(42));
    EXPECT_NE(run(42), run(43));
}

// Mode 9 with nothing given to the player: a single pass turns all 15 zones from 0xFFFFFFFF to 0.
TEST(EffectEngine, CustomModeWithAnEmptyListShowsEveryZoneOff) {
    platform::FakeClock clock;
    CMouseClassDevice device;
    device.SetZoneCount(15);
    device.SetClock(clock);
    for (int z = 0; z < 15; ++z) {
        device.SetZoneColour(z, 0xFFFFFFFFU);
    }
    device.SetLightParameters(9U | (4U << 8), 0, 0, 0);
    device.CommandLink().open = true;
    device.EffectPass(clock.NowMs());
    for (int z = 0; z < 15; ++z) {
        EXPECT_EQ(device.GetZoneColour(z), 0U);
    }
}

}  // namespace
}  // namespace vextar::light
