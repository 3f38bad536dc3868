/*
 * Tests PaletteFile against a user palette in a temporary folder and the shipped default palette.
 * Load creates or repairs the user file, and Collect and SelectPreset write it back. A second
 * PaletteFile on the same paths must read back the same state. Colours are checked both as written
 * unsigned and as read from signed JSON, and damaged or missing files fall back to defaults.
 */
#include "profile/palette_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "profile/file_helpers.h"
#include "profile/json_access.h"
#include "profile/notices.h"
#include "support/settings_files.h"

namespace vextar {
namespace {

using test::ReadText;
using test::TempFolder;
using test::WriteText;

class PaletteFiles : public ::testing::Test {
  protected:
    // Each call builds a new PaletteFile over the same two paths, so a test can check what another
    // instance reads back from disk.
    PaletteFile File() {
        return PaletteFile(user_, std::string(VEXTAR_SOURCE_DEFAULT_DATA) + "/" + kPaletteFileName);
    }
    TempFolder folder_;
    std::string user_ = folder_ / kPaletteFileName;
};

TEST_F(PaletteFiles, ADeletedFileStartsAgainFromTheDefaultAndCollectedColoursRoundTrip) {
    PaletteFile palette = File();
    ASSERT_TRUE(palette.Load());
    ASSERT_TRUE(std::filesystem::exists(user_));
    EXPECT_EQ(palette.Get().presets[19].colour, 0xFF0099FFU);
    ASSERT_TRUE(palette.Collect(3, 0xFF0099FF));
    ASSERT_TRUE(palette.SelectPreset(7));
    // Written unsigned.
    const Json::Value stored = ReadJsonFile(user_);
    // isUInt fails for a negative integer, and a negative integer is how this colour reads as a
    // signed 32-bit value.
    EXPECT_TRUE(stored["coloroptioninfo"]["palletDialogcollectcoloroption"][3]["color"].isUInt());
    EXPECT_EQ(stored["coloroptioninfo"]["palletDialogcollectcoloroption"][3]["color"].asUInt(),
              0xFF0099FFU);
    PaletteFile again = File();
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Get(), palette.Get());
    EXPECT_TRUE(again.Get().collected[3].collected);
    EXPECT_EQ(again.Get().collectedSelected, 3);
    EXPECT_EQ(again.Get().presetSelected, 7);
    ASSERT_TRUE(again.Collect(3, std::nullopt));
    EXPECT_FALSE(again.Get().collected[3].collected);

    // Removing the user file makes the next Load copy the default again, so the colour collected
    // above is gone.
    std::filesystem::remove(user_);
    PaletteFile fresh = File();
    ASSERT_TRUE(fresh.Load());
    EXPECT_FALSE(fresh.Get().collected[3].collected);
    EXPECT_EQ(ReadJsonFile(user_)["coloroptioninfo"].isObject(), true);
}

TEST_F(PaletteFiles, SignedColoursBadIndexesAndDamagedFiles) {
    WriteText(user_, R"({"coloroptioninfo": {
        "palletDialogcoloroption": [{"color": -16737793}, {"color": "x"}],
        "palletDialogcoloroption_selectitem": 25,
        "palletDialogcollectcoloroption": [{"color": 4278229503, "UserData": "1"}],
        "palletDialogcollectcoloroption_selectitem": -1}})");
    PaletteFile palette = File();
    ASSERT_TRUE(palette.Load());
    // -16737793 is 0xFF0099FF taken as a signed 32-bit value, so both spellings in the file give
    // the same colour.
    EXPECT_EQ(palette.Get().presets[0].colour, 0xFF0099FFU);  // read signed
    EXPECT_EQ(palette.Get().collected[0].colour, 0xFF0099FFU);
    EXPECT_TRUE(palette.Get().collected[0].collected);
    EXPECT_EQ(palette.Get().presetSelected, 0);
    EXPECT_EQ(palette.Get().collectedSelected, 0);
    // Both calls return false for these indexes instead of changing the palette.
    EXPECT_FALSE(palette.Collect(20, 0xFFFFFFFF));
    EXPECT_FALSE(palette.SelectPreset(-1));

    // Damaged: kept aside and started again from the default.
    test::NoticeRecorder notices;
    WriteText(user_, "{ damaged");
    PaletteFile damaged = File();
    ASSERT_TRUE(damaged.Load());
    EXPECT_EQ(notices.Count(kMessageFileKeptAside), 1U);
    // The notice's detail is the path of the copy kept aside, and that copy still holds the
    // damaged bytes.
    EXPECT_EQ(ReadText(notices.notices[0].detail), "{ damaged");
    EXPECT_EQ(damaged.Get().presets[19].colour, 0xFF0099FFU);

    // Without a default the built-in colours serve; never "null".
    std::filesystem::remove(user_);
    // The default path names a file that does not exist, so Load uses colours built into
    // PaletteFile and still writes a full document.
    PaletteFile bare(user_, folder_ / "none.config");
    ASSERT_TRUE(bare.Load());
    EXPECT_NE(ReadText(user_).find("coloroptioninfo"), std::string::npos);
}

}  // namespace
}  // namespace vextar
