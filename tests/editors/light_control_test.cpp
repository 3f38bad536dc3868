/*
 * Checks the lighting editor's helpers. LayoutFor maps a device kind and a mode to a bit set of
 * enabled sections, plus flags and label keys. ColourComponent turns typed text into a byte
 * between 0 and 255.
 */
#include "editors/light_control.h"

#include <gtest/gtest.h>

namespace vextar::editors {
namespace {

using S = ModeLayout::Section;
// One-letter aliases of the section bits let each row's expected set, joined with |, fit on one
// line.
constexpr uint8_t E = S::kEffect;
constexpr uint8_t M = S::kMultiColour;
constexpr uint8_t C = S::kColour;
constexpr uint8_t P = S::kPalette;
constexpr uint8_t L = S::kBrightness;
constexpr uint8_t Sp = S::kSpeed;
constexpr uint8_t F = S::kDirection;

TEST(LightLayout, EverySectionFollowsTheKindAndTheMode) {
    // The fields after enabled have defaults. A short row therefore expects speed shown, no audio
    // mode, colour tab 0, no same-mode flag and lightColour -1.
    const struct {
        int kind;
        int mode;
        uint8_t enabled;
        bool speedHidden = false;
        bool audioMode = false;
        int colourTab = 0;
        bool sameMode = false;
        int lightColour = -1;
    } rows[] = {
        {2, 0, E | M | C | P | L | Sp | F},
        {2, 5, E | M | C | P | L | Sp | F},
        {2, 7, E | L | Sp},
        {2, 6, E | M | C | P | L | Sp},
        {2, 3, E | C | P | L},  // no multicolour
        {2, 10, E},
        {2, 11, E | M | C | P | L | F, true, true, 1},
        {2, 9, E},
        {3, 0, E | M | C | P | L | Sp | F},
        {3, 1, E | L | Sp, false, false, 0, true},
        {7, 4, E | M | C | P | L | Sp, false, false, 0, true},
        {4, 3, E | C | P | L, false, false, 0, true},
        {3, 8, E, false, false, 0, true},
        {3, 6, E},
        {5, 2, E | M | C | P | L, false, false, 0, false, 1},
        {5, 1, E | C | P | L, false, false, 0, false, 0},
        {5, 7, E},
        // The keyboard keeps its direction section on unless a row says off.
        {1, 1, E | M | C | P | L | Sp | F, false, false, 0, false, 1},
        {1, 4, E | L | Sp, false, false, 0, false, 0},
        {1, 9, E | M | C | P | L | Sp, false, false, 0, false, 1},
        {1, 17, E | L | Sp, true, false, 0, false, 0},
        {1, 18, E | L | F, false, false, 0, false, 0},
        {1, 20, E | C | P | L, true, false, 0, false, 1},
        {1, 29, E | M | C | P | L | F, true, true, 1, false, 1},
        {1, 30, E | L, false, false, 0, false, 0},
        {1, 99, E, false, false, 0, false, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << r.kind << " mode " << r.mode);
        const ModeLayout l = LayoutFor(r.kind, r.mode);
        EXPECT_EQ(l.enabled, r.enabled);
        EXPECT_EQ(l.speedHidden, r.speedHidden);
        EXPECT_EQ(l.audioMode, r.audioMode);
        EXPECT_EQ(l.colourTab, r.colourTab);
        EXPECT_EQ(l.sameMode, r.sameMode);
        EXPECT_EQ(l.lightColour, r.lightColour);
    }
    // Direction label keys depend on both kind and mode: kind 1 mode 3 and kind 2 mode 0 get
    // different left labels.
    EXPECT_STREQ(LayoutFor(1, 3).directionLeft, "light_set_clockwise_text");
    EXPECT_STREQ(LayoutFor(1, 18).directionRight, "light_set_inside_to_outside_text");
    EXPECT_TRUE(LayoutFor(1, 20).customShown);
    EXPECT_TRUE(LayoutFor(1, 17).ledShown);
    EXPECT_STREQ(LayoutFor(2, 0).directionLeft, "light_set_down_to_up_text");
}

// Non-numbers and negatives give 0, and values above 255 give 255, even beyond the 64-bit range.
// Text after the leading digits is dropped and leading zeros are ignored.
TEST(LightLayout, ColourEditsKeepZeroTo255) {
    const struct {
        const char* typed;
        uint8_t kept;
    } cases[] = {{"", 0},      {"300", 255}, {"-5", 0},  {"abc", 0},
                 {"255", 255}, {"12x", 12},  {"007", 7}, {"99999999999999999999", 255}};
    for (const auto& c : cases) {
        EXPECT_EQ(ColourComponent(c.typed), c.kept) << c.typed;
    }
}

}  // namespace
}  // namespace vextar::editors
