/*
 * Computes the colours of lighting effects, one frame at a time, into a FrameView whose zones each
 * hold a packed colour and alpha in an atomic word. The colour wheel and breathing curves are
 * built once, on first use, from 32- and 64-entry tables, and every step reads them. The
 * whole-device steps take the setting, an EffectState the caller keeps between frames, the frame
 * and sometimes the time in milliseconds; they move the state on by one frame and redraw.
 * ZoneEffectList does the same per zone from a list of settings. CustomSequencePlayer plays a
 * locked list of steps, moving to the next after each one's time.
 */
#include "device/light_effects.h"

#include <algorithm>

namespace vextar::light {

namespace {

// Rising channel values for one 32-entry segment of the colour wheel; kFall is the matching
// falling segment.
constexpr std::array<uint8_t, 32> kRise = {1,   3,   5,   7,   10,  14,  18,  22,  26,  32,  38,
                                           44,  50,  57,  65,  73,  81,  89,  99,  109, 119, 129,
                                           140, 152, 164, 176, 188, 200, 213, 227, 241, 255};
constexpr std::array<uint8_t, 32> kFall = {248, 234, 220, 206, 194, 182, 170, 158, 146, 134, 124,
                                           114, 104, 94,  85,  77,  69,  61,  53,  47,  41,  35,
                                           29,  24,  20,  16,  12,  8,   6,   4,   2,   0};
// Rising half of the breathing curves: BreathingCurve uses all 64 entries and ShortBreathingCurve
// only entries 16 to 63.
constexpr std::array<uint8_t, 64> kBreathRise = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  12,  14,  16,  18,  20,
    22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,  61,  65,  69,  73,
    77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129, 134, 140, 146, 152,
    158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};

// Multiplies by level/256, so full level 255 gives at most 254: Scale(255, 255) = 65025 / 256 =
// 254.
uint8_t Scale(uint8_t value, uint8_t level) {
    return static_cast<uint8_t>(static_cast<unsigned>(value) * level / 256U);
}

Rgb ColourOf(const LightSetting& p) {
    return {p.red, p.green, p.blue};
}

}  // namespace

// Built on the first call and kept for the life of the program; every later call returns the same
// table.
const std::array<Rgb, 256>& ColourWheel() {
    static const std::array<Rgb, 256> wheel = [] {
        std::array<Rgb, 256> w{};
        // Six 32-entry segments make a 192-colour loop in which one channel at a time rises or
        // falls: w[0] = {255, 1, 0}, w[31] = {255, 255, 0}, w[32] = {248, 255, 0}.
        for (std::size_t k = 0; k < 32; ++k) {
            const uint8_t r = kRise[k];
            const uint8_t f = kFall[k];
            w[k] = {255, r, 0};
            w[32 + k] = {f, 255, 0};
            w[64 + k] = {0, 255, r};
            w[96 + k] = {0, f, 255};
            w[128 + k] = {r, 0, 255};
            w[160 + k] = {255, 0, f};
        }
        // Entries 192 to 255 repeat the first 64, so any uint8_t index is valid, including 192,
        // which the breathing steps reach.
        for (std::size_t i = 192; i < 256; ++i) {
            w[i] = w[i - 192];
        }
        return w;
    }();
    return wheel;
}

// 128 entries, mirrored: 0 at both ends and 255 at entries 63 and 64, so a phase running 0 to 127
// gives one full rise and fall.
const std::array<uint8_t, 128>& BreathingCurve() {
    static const std::array<uint8_t, 128> curve = [] {
        std::array<uint8_t, 128> c{};
        for (std::size_t i = 0; i < 64; ++i) {
            c[i] = kBreathRise[i];
            c[127 - i] = kBreathRise[i];
        }
        return c;
    }();
    return curve;
}

// 96 entries, mirrored from kBreathRise[16..63]: it starts and ends at 22 and peaks at 255 at
// entries 47 and 48.
const std::array<uint8_t, 96>& ShortBreathingCurve() {
    static const std::array<uint8_t, 96> curve = [] {
        std::array<uint8_t, 96> c{};
        for (std::size_t i = 0; i < 48; ++i) {
            c[i] = kBreathRise[16 + i];
            c[95 - i] = kBreathRise[16 + i];
        }
        return c;
    }();
    return curve;
}

// Groups of zone numbers lit together by the wave and streak steps: six pairs and a last group of
// three zones.
const std::vector<ZoneGroup>& MouseZoneGroups() {
    static const std::vector<ZoneGroup> groups = {{0, 13}, {1, 12}, {2, 11},   {3, 10},
                                                  {4, 9},  {5, 8},  {6, 14, 7}};
    return groups;
}

// Moves a position round a ring of `limit` slots; a non-zero direction counts up, zero counts
// down. Up: position limit-1 plus 1 becomes 0.
uint8_t Ring(uint8_t direction, uint8_t limit, uint8_t position, uint8_t step) {
    if (direction != 0) {
        const auto next = static_cast<uint8_t>(position + step);
        return next >= limit ? 0 : next;
    }
    // Going below 0 wraps the uint8_t to a large value, which is caught by the limit test: limit
    // 128, position 0, step 1 gives 255, so the result is 127.
    const auto next = static_cast<uint8_t>(position - step);
    return next >= limit ? static_cast<uint8_t>(limit - step) : next;
}

// Zone numbers outside 0 to Count()-1 are ignored.
void FrameView::Set(int zone, Rgb c, uint8_t alpha) const {
    if (zone >= 0 && zone < count_) {
        // Relaxed stores order nothing between zones, so a reader on another thread may see some
        // zones of this frame and others of the last.
        entries_[zone].store(Pack(c, alpha), std::memory_order_relaxed);
    }
}

void FrameView::SetAll(Rgb c, uint8_t alpha) const {
    const uint32_t v = Pack(c, alpha);
    for (int z = 0; z < count_; ++z) {
        entries_[z].store(v, std::memory_order_relaxed);
    }
}

// Out-of-range zones read as 0, so ColourOf gives black for them.
uint32_t FrameView::Get(int zone) const {
    return zone >= 0 && zone < count_ ? entries_[zone].load(std::memory_order_relaxed) : 0U;
}

// Red sits in bits 0-7, green in bits 8-15 and blue in bits 16-23 of the packed word.
Rgb FrameView::ColourOf(int zone) const {
    const uint32_t v = Get(zone);
    return {static_cast<uint8_t>(v & 0xFFU), static_cast<uint8_t>((v >> 8) & 0xFFU),
            static_cast<uint8_t>((v >> 16) & 0xFFU)};
}

// ---- steps of every device ----

void StepBreathing(const LightSetting& p, EffectState& s, const FrameView& f) {
    // One breath is 128 steps; each time the phase returns to 0 the multicolour index moves 16
    // wheel entries.
    s.phase = Ring(p.direction, 128, s.phase, 1);
    if (s.phase == 0) {
        // The index runs 0, 16, ..., 192 (a valid entry, as the wheel repeats past 191) and then
        // 208 resets it to 0: thirteen colours.
        s.colourIndex = static_cast<uint8_t>(s.colourIndex + 16);
        if (s.colourIndex > 192) {
            s.colourIndex = 0;
        }
    }
    // The breath scales the setting's brightness level: the alpha is the curve value times the
    // level over 256.
    const Rgb colour = p.multiColor != 0 ? ColourWheel()[s.colourIndex] : ColourOf(p);
    f.SetAll(colour, Scale(BreathingCurve()[s.phase], BrightnessLevel(p.brightness)));
}

// Same breathing as StepBreathing, but each breath moves to the next fixed colour of kFourColour.
void StepBreathingFourColour(const LightSetting& p, EffectState& s, const FrameView& f) {
    s.phase = Ring(p.direction, 128, s.phase, 1);
    if (s.phase == 0) {
        s.colourIndex = static_cast<uint8_t>(s.colourIndex + 1);
    }
    // Checked on every step, not only after a move, so an index left out of range by earlier use
    // of the state is also brought back to 0 before it is read.
    if (s.colourIndex >= kFourColour.size()) {
        s.colourIndex = 0;
    }
    f.SetAll(kFourColour[s.colourIndex],
             Scale(BreathingCurve()[s.phase], BrightnessLevel(p.brightness)));
}

void StepStatic(const LightSetting& p, const FrameView& f) {
    f.SetAll(ColourOf(p), BrightnessLevel(p.brightness));
}

// The phase runs over the 192 distinct wheel colours, one per step, up or down as the direction
// says.
void StepSpectrum(const LightSetting& p, EffectState& s, const FrameView& f) {
    s.phase = Ring(p.direction, 192, s.phase, 1);
    f.SetAll(ColourWheel()[s.phase], BrightnessLevel(p.brightness));
}

namespace {

// The flash of both flash steps; `advance` moves the colour on a toggle.
template <typename Advance, typename Colour>
void Flash(const LightSetting& p, EffectState& s, const FrameView& f, int64_t nowMs,
           Advance advance, Colour colour) {
    // The toggle period comes from the speed level: an entry of kFlashPeriods in units of
    // kFlashUnitMs.
    const int64_t period = kFlashPeriods[Level4(p.speed)] * kFlashUnitMs;
    // With lastToggleMs still 0 and a clock counting from far above 0, the first call toggles at
    // once.
    if (nowMs - s.lastToggleMs >= period) {
        s.flashToggle ^= 1U;
        s.lastToggleMs = nowMs;
        // Runs on every toggle, on and off alike, so the colour moves once per toggle rather than
        // once per flash.
        advance();
    }
    if (s.flashToggle != 0) {
        f.SetAll(colour(), BrightnessLevel(p.brightness));
    } else {
        f.SetAll({}, 0);
    }
}

}  // namespace

void StepFlash(const LightSetting& p, EffectState& s, const FrameView& f, int64_t nowMs) {
    Flash(
        p, s, f, nowMs,
        [&] {
            // Steps 16 wheel entries per toggle: 0, 16, ..., 176, then 192 wraps to 0, twelve
            // colours.
            s.phase = static_cast<uint8_t>(s.phase + 16);
            if (s.phase >= 192) {
                s.phase = 0;
            }
        },
        [&] { return p.multiColor != 0 ? ColourWheel()[s.phase] : ColourOf(p); });
}

void StepFlashFourColour(const LightSetting& p, EffectState& s, const FrameView& f, int64_t nowMs) {
    // Phase runs 0 to 3 over the fixed colours; if the same state came in with a phase above 3,
    // the colour lambda shows entry 0 until the next toggle resets it.
    Flash(
        p, s, f, nowMs,
        [&] {
            s.phase = static_cast<uint8_t>(s.phase + 1);
            if (s.phase > 3) {
                s.phase = 0;
            }
        },
        [&] { return kFourColour[s.phase > 3 ? 0 : s.phase]; });
}

void StepOff(const FrameView& f) {
    f.SetAll({}, 0);
}

// ---- steps of the mouse and the mouse pad ----

void StepWave(const LightSetting& p, EffectState& s, const FrameView& f,
              std::span<const ZoneGroup> groups) {
    // The level is read once for every zone in this step.
    const uint8_t level = BrightnessLevel(p.brightness);
    if (p.multiColor != 0) {
        // Multicolour wave: the phase walks the 192-colour wheel, and each group is drawn 7
        // entries further on than the one before, all zones of a group alike.
        s.phase = Ring(p.direction, 192, s.phase, 1);
        // The first group starts one entry past the phase, wrapping 191 + 1 to 0.
        unsigned index = s.phase + 1U;
        if (index >= 192) {
            index = 0;
        }
        for (const ZoneGroup& g : groups) {
            for (int zone : g) {
                f.Set(zone, ColourWheel()[index], level);
            }
            index = (index + 7) % 192;
        }
        return;
    }
    // Single-colour wave: the same scheme over the 96-entry short curve, each group 7 brightness
    // steps further along.
    s.phase = Ring(p.direction, 96, s.phase, 1);
    unsigned index = s.phase + 1U;
    if (index >= 96) {
        index = 0;
    }
    for (const ZoneGroup& g : groups) {
        for (int zone : g) {
            f.Set(zone, ColourOf(p), Scale(ShortBreathingCurve()[index], level));
        }
        index = (index + 7) % 96;
    }
}

void StepStreak(const LightSetting& p, EffectState& s, const FrameView& f,
                std::span<const ZoneGroup> groups, const StreakRing& ring, bool advance) {
    const uint8_t level = BrightnessLevel(p.brightness);
    // The phase moves one step per call; in multicolour the loop below also adds 12 per group, so
    // it carries that sum into the next call.
    s.phase = Ring(p.direction, 192, s.phase, 1);
    if (advance) {
        // Only on an advance frame: lit ring slots within the first armedZones restart at full
        // fade, and the ring then turns one slot.
        ArmZones(s, ring.armedZones);
        // The turn runs with the setting's direction unless the ring says against it: either flag
        // flips it.
        const bool forward = (p.direction != 0) != ring.againstDirection;
        RotateRing(s, forward ? 1 : 0, ring.length);
    }
    // Here fade is kept per group, group g using fade[g]; groups beyond the fade buffer are not
    // drawn.
    for (std::size_t g = 0; g < groups.size() && g < s.fade.size(); ++g) {
        FadeZone(s, static_cast<int>(g), p.mode);
        Rgb colour = ColourOf(p);
        if (p.multiColor != 0) {
            // Each group takes the colour 12 wheel entries after the last group's, wrapping at
            // 192.
            s.phase = static_cast<uint8_t>((s.phase + 12U) % 192U);
            colour = ColourWheel()[s.phase];
            // While the streak's head is still lit, the groups keep their
            // colours.
            const std::size_t head =
                p.direction != 0 ? 0 : std::min<std::size_t>(6, groups.size() - 1);
            // The head group is group 0 going forward, else group 6 (or the last group when there
            // are fewer than 7).
            if (s.fade[head] != 0 && !groups[g].empty()) {
                colour = f.ColourOf(groups[g].front());
            }
        }
        // Each group's fade, scaled by the level, becomes the alpha of all its zones.
        const uint8_t alpha = Scale(s.fade[g], level);
        for (int zone : groups[g]) {
            f.Set(zone, colour, alpha);
        }
    }
}

// Per-zone bursts: burst 1 rises 15 a step to 255 and then turns to 2, which falls 15 a step and
// stays at 0 until the next trigger.
void StepReactive(const LightSetting& p, EffectState& s, const FrameView& f) {
    const uint8_t level = BrightnessLevel(p.brightness);
    const int zones = std::min<int>(f.Count(), static_cast<int>(s.fade.size()));
    for (int z = 0; z < zones; ++z) {
        const auto i = static_cast<std::size_t>(z);
        // After TriggerBurst sets fade to 255, this step sees it already full and turns to falling
        // at once, so a burst fades 255, 240, ... to 0 over 17 steps.
        if (s.burst[i] == 1) {
            s.fade[i] = static_cast<uint8_t>(std::min(s.fade[i] + 15, 255));
            if (s.fade[i] == 255) {
                s.burst[i] = 2;
            }
        } else if (s.burst[i] == 2) {
            s.fade[i] = static_cast<uint8_t>(std::max(s.fade[i] - 15, 0));
        }
        // Multicolour bursts keep the random wheel colour chosen when they were triggered.
        const Rgb colour = p.multiColor != 0 ? ColourWheel()[s.randomIndex[i] % 192U] : ColourOf(p);
        f.Set(z, colour, Scale(s.fade[i], level));
    }
}

// Starts a burst on one zone; ignored unless the setting is in reactive mode and the zone is
// within the fade buffer.
void TriggerBurst(const LightSetting& p, EffectState& s, int zone, std::minstd_rand& random) {
    if (p.mode != kModeReactive || zone < 0 || zone >= static_cast<int>(s.fade.size())) {
        return;
    }
    const auto i = static_cast<std::size_t>(zone);
    s.burst[i] = 1;
    // The burst starts at full brightness and picks one of the 192 wheel colours from the given
    // generator.
    s.fade[i] = 255;
    s.randomIndex[i] = static_cast<uint8_t>(random() % 192U);
}

// ---- helpers ----

uint8_t FadeStep(uint8_t v, int mode) {
    // One frame of fade: the masks are tested in order and the first that matches sets how much
    // comes off. Mode 0 from 255: 215, 175, 135, 95, 65, 35, 20, 12, 11, ... 1 a step below 17.
    int delta = 0;
    if (mode == 0) {
        if ((v & 0x80U) != 0) {
            delta = 40;
        } else if ((v & 0x40U) != 0) {
            delta = 30;
        } else if ((v & 0x20U) != 0) {
            delta = 15;
        } else if (v > 16) {
            delta = 8;
        } else if (v != 0) {
            delta = 1;
        }
    } else if (mode == 29) {
        // In this mode any value with bit 7 or bit 4 set loses 45; the tests below are reached
        // only by values with neither.
        if ((v & 0x90U) != 0) {
            delta = 45;
        } else if ((v & 0x80U) != 0) {
            delta = 40;
        } else if ((v & 0x70U) != 0) {
            delta = 35;
        } else if ((v & 0x60U) != 0) {
            delta = 30;
        } else if ((v & 0x50U) != 0) {
            delta = 25;
        } else if ((v & 0x40U) != 0) {
            delta = 20;
        } else if ((v & 0x20U) != 0) {
            delta = 10;
        } else if (v > 16) {
            delta = 5;
        } else if (v != 0) {
            delta = 1;
        }
    } else {
        // Every other mode: as mode 0 except that values 32 to 63 lose 10 rather than 15.
        if ((v & 0x80U) != 0) {
            delta = 40;
        } else if ((v & 0x40U) != 0) {
            delta = 30;
        } else if ((v & 0x20U) != 0) {
            delta = 10;
        } else if (v > 16) {
            delta = 8;
        } else if (v != 0) {
            delta = 1;
        }
    }
    // A fade never wraps round to bright: it stops at 0.
    return static_cast<uint8_t>(std::max(static_cast<int>(v) - delta, 0));
}

// Zones outside the fade buffer are left alone.
void FadeZone(EffectState& s, int zone, int mode) {
    if (zone >= 0 && zone < static_cast<int>(s.fade.size())) {
        s.fade[static_cast<std::size_t>(zone)] =
            FadeStep(s.fade[static_cast<std::size_t>(zone)], mode);
    }
}

void ArmFirstZones(EffectState& s) {
    ArmZones(s, 9);
}

// Restarts at full fade every zone among the first `count` ring slots whose slot is lit; a
// negative count arms nothing and a count past the ring stops at its end.
void ArmZones(EffectState& s, int count) {
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), s.ring.size());
    for (std::size_t z = 0; z < n; ++z) {
        if (s.ring[z] != 0) {
            s.fade[z] = 255;
        }
    }
}

// Turns the first `length` ring slots by one, length kept within the ring; with fewer than two
// slots nothing moves.
void RotateRing(EffectState& s, int direction, std::size_t length) {
    const auto end = s.ring.begin() + static_cast<std::ptrdiff_t>(std::min(length, s.ring.size()));
    if (end - s.ring.begin() < 2) {
        return;
    }
    // A non-zero direction moves the last slot to the front: {a, b, c} becomes {c, a, b}; zero
    // moves the first to the back, giving {b, c, a}.
    if (direction != 0) {
        std::rotate(s.ring.begin(), end - 1, end);
    } else {
        std::rotate(s.ring.begin(), s.ring.begin() + 1, end);
    }
}

// Clears all fades and ring slots, so every zone is dark and unarmed.
void ResetEffectBuffers(EffectState& s) {
    s.fade.fill(0);
    s.ring.fill(0);
}

// ---- per-zone effect list ----

namespace {

bool Enabled(const LightSetting& e) {
    return e.present != 0;
}

// Zones handled per pass: the smallest of the list size, the frame's zone count and 170.
std::size_t ZonesOf(std::span<const LightSetting> list, const FrameView& f) {
    return std::min<std::size_t>({list.size(), static_cast<std::size_t>(f.Count()), 170});
}

}  // namespace

// Per-zone breathing; only present zones in breathing mode move or are drawn.
void ZoneEffectList::Breathing(std::span<const LightSetting> list, bool initialise,
                               const FrameView& f) {
    // Initialising resets every held zone, not only those the list covers.
    if (initialise) {
        for (Zone& z : zones_) {
            z.phase = 0;
            z.colourIndex = 0;
        }
    }
    for (std::size_t i = 0; i < ZonesOf(list, f); ++i) {
        const LightSetting& e = list[i];
        if (e.mode != kBreathing || !Enabled(e)) {
            continue;
        }
        Zone& z = zones_[i];
        // The step is the speed level plus 4: at level 0 the phase goes 0, 4, ..., 124 and then
        // 128, 32 steps a breath.
        z.phase = static_cast<uint8_t>(z.phase + Level4(e.speed) + 4);
        // Bit 7 set means the phase passed 127: it restarts at 0, dropping the remainder, and so
        // the curve read below always gets an index under 128.
        if ((z.phase & 0x80U) != 0) {
            z.phase = 0;
            // Round the wheel: after its last colour the first comes again.
            // (Stopping at 191 would leave the zone flickering between two
            // colours for ever.)
            z.colourIndex = static_cast<uint8_t>(z.colourIndex + 1);
            if (z.colourIndex > 191) {
                z.colourIndex = 0;
            }
        }
        const Rgb colour =
            e.multiColor != 0 ? ColourWheel()[z.colourIndex] : Rgb{e.red, e.green, e.blue};
        f.Set(static_cast<int>(i), colour,
              Scale(BreathingCurve()[z.phase & 0x7FU], BrightnessLevel(e.brightness)));
    }
}

void ZoneEffectList::Static(std::span<const LightSetting> list, const FrameView& f) {
    for (std::size_t i = 0; i < ZonesOf(list, f); ++i) {
        const LightSetting& e = list[i];
        if (e.mode == kStatic) {
            f.Set(static_cast<int>(i), {e.red, e.green, e.blue}, BrightnessLevel(e.brightness));
        }
    }
}

// Per-zone blink: each zone toggles on its own period, set from its speed when initialised.
void ZoneEffectList::Blink(std::span<const LightSetting> list, bool initialise, const FrameView& f,
                           int64_t nowMs) {
    const std::size_t n = ZonesOf(list, f);
    if (initialise) {
        for (std::size_t i = 0; i < zones_.size(); ++i) {
            Zone& z = zones_[i];
            z.toggle = 0;
            z.toggleMs = 0;
            z.colourIndex = 0;
            // Zones the list does not reach take the period of speed level 0.
            const uint8_t speed = i < list.size() ? Level4(list[i].speed) : 0;
            z.blinkPeriodMs = kFlashPeriods[speed] * kFlashUnitMs;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const LightSetting& e = list[i];
        Zone& z = zones_[i];
        // The timer and colour move for every zone in range whatever its mode, so a zone switched
        // to blink joins a cycle already running.
        if (nowMs - z.toggleMs >= z.blinkPeriodMs) {
            z.toggle ^= 1U;
            z.toggleMs = nowMs;
            // 14 wheel entries a toggle: 0, 14, ..., 182, then 196 resets to 0, fourteen colours.
            z.colourIndex = static_cast<uint8_t>(z.colourIndex + 14);
            if (z.colourIndex > 191) {
                z.colourIndex = 0;
            }
        }
        if (e.mode != kBlink) {
            continue;
        }
        // Toggle 0 is the off half of the blink, drawn as black with alpha 0.
        if (z.toggle == 0) {
            f.Set(static_cast<int>(i), {}, 0);
        } else {
            const Rgb colour =
                e.multiColor != 0 ? ColourWheel()[z.colourIndex] : Rgb{e.red, e.green, e.blue};
            f.Set(static_cast<int>(i), colour, BrightnessLevel(e.brightness));
        }
    }
}

// Per-zone hue cycle: each present zone in this mode moves one wheel entry every `interval`
// passes.
void ZoneEffectList::HueCycle(std::span<const LightSetting> list, bool initialise,
                              const FrameView& f) {
    if (initialise) {
        for (std::size_t i = 0; i < zones_.size(); ++i) {
            Zone& z = zones_[i];
            z.counter = 0;
            z.hue = 0;
            // The interval comes from each zone's speed at initialising; zones beyond the list use
            // level 0.
            z.interval = kStepIntervals[i < list.size() ? Level4(list[i].speed) : 0];
        }
    }
    for (std::size_t i = 0; i < ZonesOf(list, f); ++i) {
        const LightSetting& e = list[i];
        if (e.mode != kHueCycle || !Enabled(e)) {
            continue;
        }
        Zone& z = zones_[i];
        z.counter = static_cast<uint8_t>(z.counter + 1);
        // An interval of 0 or 1 moves the hue on every pass.
        if (z.counter >= z.interval) {
            z.counter = 0;
            z.hue = static_cast<uint8_t>(z.hue + 1);
            if (z.hue > 191) {
                z.hue = 0;
            }
        }
        f.Set(static_cast<int>(i), ColourWheel()[z.hue], BrightnessLevel(e.brightness));
    }
}

// Only zones in off mode are blanked.
void ZoneEffectList::Off(std::span<const LightSetting> list, const FrameView& f) {
    for (std::size_t i = 0; i < ZonesOf(list, f); ++i) {
        if (list[i].mode == kOff) {
            f.Set(static_cast<int>(i), {}, 0);
        }
    }
}

// Each effect writes only zones whose mode is its own, so one pass draws every zone once; Blink's
// timers still move for zones in other modes.
void ZoneEffectList::RunAll(std::span<const LightSetting> list, bool initialise, const FrameView& f,
                            int64_t nowMs) {
    Breathing(list, initialise, f);
    Static(list, f);
    Blink(list, initialise, f, nowMs);
    HueCycle(list, initialise, f);
    Off(list, f);
}

// ---- custom sequences ----

void CustomSequencePlayer::SetEntries(std::vector<EffectStep> entries) {
    // The lock guards only the entry list and index; Pass keeps its timing, counter and phase
    // fields outside it. A new list starts from its first entry, but the step timer keeps running.
    std::lock_guard lock(lock_);
    entries_ = std::move(entries);
    index_ = 0;
}

std::size_t CustomSequencePlayer::EntryCount() const {
    std::lock_guard lock(lock_);
    return entries_.size();
}

std::size_t CustomSequencePlayer::CurrentIndex() const {
    std::lock_guard lock(lock_);
    return index_;
}

// One frame of the current step; a step is drawn for one frame per call, and the player moves to
// the next entry once the step's time has passed.
void CustomSequencePlayer::Pass(const LightSetting& device, const FrameView& f, int64_t nowMs) {
    EffectStep e;
    {
        std::lock_guard lock(lock_);
        // The index is checked again under the lock before it is used.
        if (index_ >= entries_.size()) {
            index_ = 0;
        }
        if (entries_.empty()) {
            StepOff(f);
            return;
        }
        // Copied under the lock so drawing runs without holding it.
        e = entries_[index_];
    }
    // The step timer starts on the first frame drawn, not on construction.
    if (!started_) {
        started_ = true;
        switchMs_ = nowMs;
    }
    counter_ = static_cast<uint8_t>(counter_ + 1);
    const uint8_t s = Level4(e.speed);
    const uint8_t level = BrightnessLevel(e.brightness);
    const Rgb colour{e.red, e.green, e.blue};
    const bool multi = e.multiColor != 0;
    switch (e.mode) {
        case 0: {  // breathing
            // The breath moves one phase each time the pass counter reaches the speed's interval
            // from kStepIntervals.
            if (counter_ >= kStepIntervals[s]) {
                counter_ = 0;
                phase_ = static_cast<uint8_t>((phase_ + 1) % 128);
                // Multicolour breathing walks the wheel one sixteenth a
                // breath, as the device's own breathing does.
                if (multi && phase_ == 0) {
                    // As in StepBreathing: 0, 16, ..., 192, then reset, thirteen colours.
                    breathColour_ = static_cast<uint8_t>(breathColour_ + 16);
                    if (breathColour_ > 192) {
                        breathColour_ = 0;
                    }
                }
            }
            const Rgb c = multi ? ColourWheel()[breathColour_] : colour;
            f.SetAll(c, Scale(BreathingCurve()[phase_ % 128], level));
            break;
        }
        case 1:  // static
            if (counter_ >= kStepIntervals[s]) {
                counter_ = 0;
                phase_ = static_cast<uint8_t>((phase_ + 1) % 9);
            }
            f.SetAll(colour, level);
            break;
        case 2: {  // flash, at the device's own speed
            phase_ = static_cast<uint8_t>((phase_ + 1) % 128);
            if (counter_ >= kStepIntervals[s]) {
                counter_ = 0;
            }
            // Toggling uses the device setting's speed, while the phase moves on every pass
            // regardless of the entry's speed.
            const int64_t period = kFlashPeriods[Level4(device.speed)] * kFlashUnitMs;
            if (nowMs - toggleMs_ >= period) {
                toggle_ ^= 1U;
                toggleMs_ = nowMs;
                // The multicolour flash takes the colour 14 wheel entries past the phase at each
                // toggle.
                flashIndex_ = static_cast<uint8_t>(phase_ + 14 >= 192 ? 0 : phase_ + 14);
            }
            if (toggle_ != 0) {
                f.SetAll(multi ? ColourWheel()[flashIndex_] : colour, level);
            } else {
                f.SetAll({}, 0);
            }
            break;
        }
        case 4: {  // wave
            if (counter_ >= kStepIntervals[s]) {
                counter_ = 0;
                phase_ = static_cast<uint8_t>((phase_ + 1) % 192);
            }
            const unsigned p = phase_ % 192U;
            // The first zone's index: direction 0 starts one past the phase (191 wraps to 0);
            // otherwise it counts down from 192 - phase, with phase 0 giving 191. Phase 5 going
            // down: 187.
            unsigned d =
                e.direction == 0 ? (p + 1 == 192 ? 0 : p + 1) : (192 - p == 192 ? 191 : 192 - p);
            for (int z = 0; z < f.Count(); ++z) {
                if (multi) {
                    // Each later zone is 12 wheel entries further on.
                    f.Set(z, ColourWheel()[d], level);
                    d = (d + 12) % 192;
                } else {
                    // The start index may lie beyond the short curve (the
                    // phase runs to 191): the first advance folds it in.
                    d = (d + 12) % 96;
                    f.Set(z, colour, Scale(ShortBreathingCurve()[d], level));
                }
            }
            break;
        }
        case 5: {  // spectrum
            static constexpr std::array<uint8_t, 5> kSpectrumIntervals = {8, 5, 3, 1, 0};
            // An interval of 0, the fastest speed, moves the spectrum on every pass.
            if (kSpectrumIntervals[s] == 0 || counter_ >= kSpectrumIntervals[s]) {
                counter_ = 0;
                phase_ = static_cast<uint8_t>((phase_ + 1) % 192);
            }
            f.SetAll(ColourWheel()[phase_ % 192U], level);
            break;
        }
        default:
            break;  // kinds the player does not know draw nothing
    }
    // Keeps the counter from wrapping in steps that never reset it.
    if (counter_ >= 255) {
        counter_ = 0;
    }
    // The step ends once more than its time in milliseconds has passed since it began.
    if (nowMs - switchMs_ > e.time) {
        std::lock_guard lock(lock_);
        // Wraps to the first entry after the last: three entries, index 2 goes to 0. The size is
        // read again under the lock in case the list changed during drawing.
        index_ = entries_.empty() ? 0 : (index_ + 1) % entries_.size();
        switchMs_ = nowMs;
    }
}

// Maps an effect number to its device byte; a mode outside 0 to builtIn-1 or past the table takes
// entry 0. Codes {5, 7, 9}, builtIn 2: mode 1 gives 7, mode 2 gives 5. An empty table gives 0.
uint8_t ModeToDeviceCode(int mode, std::span<const int> codes, int builtIn) {
    if (mode < 0 || mode >= builtIn || static_cast<std::size_t>(mode) >= codes.size()) {
        mode = 0;
    }
    return codes.empty() ? 0 : static_cast<uint8_t>(codes[static_cast<std::size_t>(mode)]);
}

// Inverse of ModeToDeviceCode over the first builtIn entries: the first index whose code matches.
// Codes {5, 7, 9}, builtIn 2: code 7 gives 1, code 9 gives no mode.
std::optional<int> ModeFromDeviceCode(uint8_t code, std::span<const int> codes, int builtIn) {
    const std::size_t n =
        std::min<std::size_t>(codes.size(), static_cast<std::size_t>(std::max(builtIn, 0)));
    for (std::size_t i = 0; i < n; ++i) {
        if (codes[i] == code) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

}  // namespace vextar::light
