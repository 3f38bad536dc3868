// The operations on a profile list: names, limits, the order files are
// written in, and refusals that leave everything as it was.

#include <gtest/gtest.h>

#include <filesystem>

#include "profile/file_helpers.h"
#include "profile/json_access.h"
#include "profile/notices.h"
#include "profile/profile_list.h"
#include "support/settings_files.h"

namespace vextar {
namespace {

using test::ReadText;
using test::TempFolder;
using test::WriteText;

// Builds entries whose name and identifier are both the given string, so the naming functions see
// a list holding exactly these names, in the given order.
std::vector<ProfileListEntry> Named(std::initializer_list<const char*> names) {
    std::vector<ProfileListEntry> entries;
    for (const char* name : names) {
        entries.push_back({name, name});
    }
    return entries;
}

// As the expected values show, a new name takes the lowest free "profile<n>": "profile1" and
// "PROFILE2" both count as taken, giving profile3, while with only profile2 the number 1 is still
// free. A copy appends " copy" until the name is free, and an import appends "(n)". Case is
// ignored for Ä/ä and Cyrillic letters as well. A blank import title falls back to a new profile
// name.
TEST(ProfileNames, AreChosenWithoutRegardToLetterCase) {
    const struct {
        std::string made;
        std::string expected;
    } cases[] = {
        {NewProfileName(Named({})), "profile1"},
        {NewProfileName(Named({"profile1", "PROFILE2"})), "profile3"},
        {NewProfileName(Named({"profile2"})), "profile1"},
        {CopyProfileName("Game", Named({"Game"})), "Game copy"},
        {CopyProfileName("Game", Named({"Game", "GAME COPY"})), "Game copy copy"},
        {ImportProfileName("Work", Named({"Work"})), "Work(1)"},
        {ImportProfileName("Work", Named({"Other"})), "Work"},
        {ImportProfileName("abc", Named({"abc", "ABC(1)"})), "abc(1)(2)"},
        {ImportProfileName("Äpfel", Named({"äpfel"})), "Äpfel(1)"},
        {ImportProfileName("Игра", Named({"ИГРА"})), "Игра(1)"},
        {ImportProfileName("  ", Named({"profile1"})), "profile2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.made, c.expected);
    }
}

// Each test starts from a factory file with Red 5 and equaliser name "factory", and a list newly
// created from it in an empty folder, so Init must report Created. Add and Reset results are
// checked against these factory values.
class ProfileOperations : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteText(factory_ / "mouse.Json",
                  R"({"Device": [{"LightInfo": {"Red": 5}, "CustomEQNameInfo": ["factory"]}],
                      "profilename": "factory"})");
        list_ = std::make_unique<ProfileListFile>(folder_.Path(), factory_ / "mouse.Json");
        ASSERT_EQ(list_->Init(), ProfileListFile::Status::Created);
    }
    // Profiles profile1..profile<n>, the first selected.
    void MakeProfiles(std::size_t n) {
        // Add selects each profile it makes, as the first test shows, so the selection is put back
        // to index 0 afterwards.
        while (list_->Entries().size() < n) {
            ASSERT_TRUE(list_->Add().Ok());
        }
        ASSERT_TRUE(list_->Select(0).Ok());
    }
    [[nodiscard]] std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const ProfileListEntry& e : list_->Entries()) {
            names.push_back(e.name);
        }
        return names;
    }
    // Parses the list file on disk rather than the entries held in memory, so a test sees what was
    // actually written.
    [[nodiscard]] Json::Value Stored() const { return ReadJsonFile(list_->ListPath()); }

    TempFolder folder_;
    TempFolder factory_;
    std::unique_ptr<ProfileListFile> list_;
};

TEST_F(ProfileOperations, AddCopyAndRenameWriteTheProfileFileAndTheList) {
    // Add puts the new profile at index 1 and selects it. Its file gets the next free name, the
    // entry's identifier as profileUUID and the factory settings (Red 5), and the stored
    // profileselect follows the selection.
    const ProfileChange added = list_->Add();
    ASSERT_TRUE(added.Ok());
    EXPECT_EQ(added.index, 1U);
    EXPECT_EQ(list_->Selected(), 1);
    const Json::Value made = ReadJsonFile(list_->ProfilePathAt(1));
    EXPECT_EQ(json::String(made["profilename"]), "profile2");
    EXPECT_EQ(json::String(made["profileUUID"]), list_->Entries()[1].id);
    EXPECT_EQ(json::Int(made["Device"][0]["LightInfo"]["Red"]), 5);
    EXPECT_EQ(json::Int(Stored()["profileselect"]), 1);

    // A copy takes the copied file's settings; the selection stays.
    Json::Value edited = ReadJsonFile(list_->ProfilePathAt(0));
    edited["Device"][0]["LightInfo"]["Red"] = 77;
    // A false result from WriteJsonFile goes with a completed write here, as the 77 read back from
    // the copy shows.
    ASSERT_FALSE(WriteJsonFile(list_->ProfilePathAt(0), edited));
    // Copy appends the new profile at the end and leaves the selection on index 1.
    const ProfileChange copied = list_->Copy(0);
    ASSERT_TRUE(copied.Ok());
    EXPECT_EQ(Names(), (std::vector<std::string>{"profile1", "profile2", "profile1 copy"}));
    EXPECT_EQ(list_->Selected(), 1);
    const Json::Value copy = ReadJsonFile(list_->ProfilePathAt(2));
    EXPECT_EQ(json::Int(copy["Device"][0]["LightInfo"]["Red"]), 77);
    EXPECT_EQ(json::String(copy["profileUUID"]), list_->Entries()[2].id);
    // The copy gets an identifier of its own, not the source's.
    EXPECT_NE(list_->Entries()[2].id, list_->Entries()[0].id);

    // Rename: blank 2, another's name 0, the same name in another case 1.
    const struct {
        const char* name;
        const char* messageId;
    } renames[] = {
        {" \t", kMessageProfileNameBlank},
        {"PROFILE1", kMessageProfileNameTaken},
        {"Profile2", ""},
        {"Spiel ä", ""},
    };
    // Every rename applies to index 1 in turn, so a refused one leaves the earlier name in place.
    // "Profile2" differs from the profile's own name only in case and is allowed. An empty
    // messageId marks success.
    for (const auto& r : renames) {
        SCOPED_TRACE(r.name);
        const ProfileChange renamed = list_->Rename(1, r.name);
        EXPECT_EQ(renamed.messageId, r.messageId);
        // On success the new name reaches the entry, the profile file and the stored list alike.
        if (renamed.Ok()) {
            EXPECT_EQ(list_->Entries()[1].name, r.name);
            EXPECT_EQ(json::String(ReadJsonFile(list_->ProfilePathAt(1))["profilename"]), r.name);
            EXPECT_EQ(json::String(Stored()["profilelist"][1]["profilename"]), r.name);
        }
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"profile1", "Spiel ä", "profile1 copy"}));
}

// Deleting the selected profile selects the one before it, or index 0 when it was first. Deleting
// another keeps the same profile selected, so its index drops by one when the deleted one came
// before it (selected 2, deleted 0 gives 1).
TEST_F(ProfileOperations, DeleteMovesTheSelectionAndRemovesTheFile) {
    const struct {
        std::size_t selected;
        std::size_t deleted;
        int selectedAfter;
        std::vector<std::string> left;
    } cases[] = {
        {0, 0, 0, {"profile2", "profile3"}},
        {1, 1, 0, {"profile1", "profile3"}},
        {2, 2, 1, {"profile1", "profile2"}},
        // Another than the selected one: the selection stays on its profile.
        {2, 0, 1, {"profile2", "profile3"}},
        {0, 2, 0, {"profile1", "profile2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << " " << c.deleted);
        // Each case starts from a fresh folder and list, because the previous case deleted a
        // profile.
        std::filesystem::remove_all(folder_.Path());
        std::filesystem::create_directories(folder_.Path());
        list_ = std::make_unique<ProfileListFile>(folder_.Path(), factory_ / "mouse.Json");
        ASSERT_EQ(list_->Init(), ProfileListFile::Status::Created);
        MakeProfiles(3);
        ASSERT_TRUE(list_->Select(c.selected).Ok());
        const std::string gone = list_->ProfilePathAt(c.deleted);
        const ProfileChange deleted = list_->Delete(c.deleted);
        ASSERT_TRUE(deleted.Ok());
        EXPECT_EQ(list_->Selected(), c.selectedAfter);
        // Delete reports the selection after the change as its index.
        EXPECT_EQ(deleted.index, static_cast<std::size_t>(c.selectedAfter));
        EXPECT_EQ(Names(), c.left);
        EXPECT_FALSE(std::filesystem::exists(gone));
        EXPECT_EQ(json::Int(Stored()["profileselect"]), c.selectedAfter);
    }
    // The last one stays.
    ASSERT_TRUE(list_->Delete(0).Ok());
    EXPECT_EQ(list_->Delete(0).messageId, kMessageProfileLastOne);
    EXPECT_EQ(list_->Entries().size(), 1U);
    EXPECT_TRUE(std::filesystem::exists(list_->ProfilePathAt(0)));
}

TEST_F(ProfileOperations, TheFiftyFirstIsRefusedAndNothingIsWritten) {
    MakeProfiles(kMaxProfiles);
    // Snapshots of the folder entries and of the list bytes, to show the refused operations wrote
    // nothing.
    const std::vector<std::string> before = folder_.NamesButLocks();
    const std::string list = ReadText(list_->ListPath());
    WriteText(folder_ / "in.json", R"({"profilename": "x", "profileUUID": "y"})");
    // Add, Copy and Import are all refused at the limit with the same message. The import file is
    // removed before comparing, so only the list's own files count.
    for (const ProfileChange& change :
         {list_->Add(), list_->Copy(0), list_->Import(folder_ / "in.json")}) {
        EXPECT_EQ(change.result, ProfileResult::Refused);
        EXPECT_EQ(change.messageId, kMessageProfileLimit);
    }
    std::filesystem::remove(folder_ / "in.json");
    EXPECT_EQ(folder_.NamesButLocks(), before);
    EXPECT_EQ(ReadText(list_->ListPath()), list);
}

// Another program changed the list after it was read: nothing is written,
// and what is held is the list as stored now.
TEST_F(ProfileOperations, AListChangedMeanwhileIsReadAgainAndTheOperationRefused) {
    MakeProfiles(3);
    // A second list object on the same folder stands for the other program; its Delete(0) changes
    // the stored list behind list_.
    ProfileListFile other(folder_.Path(), factory_ / "mouse.Json");
    ASSERT_EQ(other.Read(), ProfileListFile::Status::Ok);
    ASSERT_TRUE(other.Delete(0).Ok());
    const std::vector<std::string> files = folder_.NamesButLocks();

    // list_ still holds profile1..3, so to it index 1 meant profile2. The change is detected,
    // nothing is deleted and list_ reloads, after which index 1 is profile3.
    const ProfileChange refused = list_->Delete(1);
    EXPECT_EQ(refused.result, ProfileResult::ListChanged);
    EXPECT_EQ(refused.messageId, kMessageProfileListChanged);
    EXPECT_EQ(folder_.NamesButLocks(), files);  // profile3 (now at 1) was not deleted
    EXPECT_EQ(Names(), (std::vector<std::string>{"profile2", "profile3"}));
    // Once read again the operation goes through.
    EXPECT_TRUE(list_->Delete(1).Ok());
    EXPECT_EQ(Names(), std::vector<std::string>{"profile2"});

    // A list that became damaged is kept aside and made again from the
    // folder's profiles; nothing else changes.
    test::NoticeRecorder notices;
    // Adds one profile to reach two and selects the first again.
    MakeProfiles(2);
    WriteText(list_->ListPath(), "{ damaged");
    // A damaged list is handled as a change: Add is refused, the file is kept aside with one
    // notice, and the list is rebuilt from the profile files, so two profiles remain in memory and
    // on disk.
    EXPECT_EQ(list_->Add().result, ProfileResult::ListChanged);
    EXPECT_EQ(notices.Count(kMessageFileKeptAside), 1U);
    EXPECT_EQ(list_->Entries().size(), 2U);
    EXPECT_EQ(json::ArraySize(Stored()["profilelist"]), 2U);
}

TEST_F(ProfileOperations, AProfileThatCannotBeReadIsNeverCopiedExportedOrRenamedInto) {
    MakeProfiles(2);
    test::NoticeRecorder notices;
    // Three kinds of damage are tried: cut-off JSON, a Device that is not an array, and an array
    // in place of an object. Copy, Export and Rename refuse each one and leave the folder, the
    // list and the damaged bytes unchanged.
    for (const char* damaged : {"{ cut", R"({"Device": 3})", "[]"}) {
        SCOPED_TRACE(damaged);
        WriteText(list_->ProfilePathAt(1), damaged);
        const std::vector<std::string> before = folder_.NamesButLocks();
        const std::string list = ReadText(list_->ListPath());
        EXPECT_EQ(list_->Copy(1).messageId, kMessageProfileUnreadable);
        EXPECT_EQ(list_->Export(1, folder_ / "out.json", ExportMode::Replace).messageId,
                  kMessageProfileUnreadable);
        EXPECT_EQ(list_->Rename(1, "new").messageId, kMessageProfileUnreadable);
        EXPECT_EQ(folder_.NamesButLocks(), before);
        EXPECT_EQ(ReadText(list_->ListPath()), list);
        EXPECT_EQ(ReadText(list_->ProfilePathAt(1)), damaged);
    }
    // A reset mends it from the factory profile, its name and identifier kept.
    ASSERT_TRUE(list_->Reset(1, ResetKeeps::Nothing).Ok());
    const Json::Value reset = ReadJsonFile(list_->ProfilePathAt(1));
    EXPECT_EQ(json::String(reset["profilename"]), "profile2");
    EXPECT_EQ(json::String(reset["profileUUID"]), list_->Entries()[1].id);
    EXPECT_EQ(json::Int(reset["Device"][0]["LightInfo"]["Red"]), 5);

    // Without a factory profile a reset writes nothing.
    std::filesystem::remove(factory_ / "mouse.Json");
    const std::string before = ReadText(list_->ProfilePathAt(1));
    EXPECT_EQ(list_->Reset(1, ResetKeeps::Nothing).messageId, kMessageProfileNoFactory);
    EXPECT_EQ(list_->Add().messageId, kMessageProfileNoFactory);
    EXPECT_EQ(ReadText(list_->ProfilePathAt(1)), before);
    EXPECT_EQ(list_->Entries().size(), 2U);
}

// Only the first text, a full object with an array Device, is taken. A missing UUID, an array
// root, a non-array Device and non-JSON are refused, with a detail naming the file. The imported
// profile gets the list's own identifier, not "../../etc", and takes its name from the file name
// "Work", not from the "x" inside.
TEST_F(ProfileOperations, ImportReadsTheFileOnceAndExportWritesTheProfileAsStored) {
    const struct {
        const char* text;
        bool taken;
    } imports[] = {
        {R"({"profilename": "x", "profileUUID": "../../etc", "Device": [{"LightInfo": {"Red": 9}}]})",
         true},
        {R"({"profilename": "x"})", false},
        {R"(["profilename", "profileUUID"])", false},
        {R"({"profilename": "x", "profileUUID": "y", "Device": 5})", false},
        {"not json", false},
    };
    // Every attempt rewrites the same file; only the first succeeds, so the list ends as profile1
    // and Work, with Work selected.
    for (const auto& i : imports) {
        SCOPED_TRACE(i.text);
        WriteText(factory_ / "Work.json", i.text);
        const ProfileChange imported = list_->Import(factory_ / "Work.json");
        EXPECT_EQ(imported.Ok(), i.taken);
        if (!i.taken) {
            EXPECT_EQ(imported.messageId, kMessageProfileImportRefused);
            EXPECT_NE(imported.detail.find("Work.json: "), std::string::npos);
        }
    }
    // A file that does not exist is refused with the same message.
    EXPECT_EQ(list_->Import(factory_ / "none.json").messageId, kMessageProfileImportRefused);
    ASSERT_EQ(Names(), (std::vector<std::string>{"profile1", "Work"}));
    EXPECT_EQ(list_->Selected(), 1);
    const Json::Value work = ReadJsonFile(list_->ProfilePathAt(1));
    EXPECT_EQ(json::String(work["profileUUID"]), list_->Entries()[1].id);
    EXPECT_EQ(json::Int(work["Device"][0]["LightInfo"]["Red"]), 9);

    // A second import of the same title.
    WriteText(factory_ / "work.JSON", R"({"profilename": "x", "profileUUID": "y"})");
    // "work.JSON" loses its extension whatever its case. Its title clashes with "Work" ignoring
    // case, so it gets "(1)" and keeps its own lower case.
    ASSERT_TRUE(list_->Import(factory_ / "work.JSON").Ok());
    EXPECT_EQ(Names().back(), "work(1)");

    // Export: the bytes as stored; an existing file only when asked.
    const std::string target = factory_ / "out.json";
    WriteText(target, "old");
    // KeepExisting refuses an existing target and leaves "old" in it; Replace then overwrites the
    // target with the exact bytes of the stored profile.
    EXPECT_EQ(list_->Export(1, target, ExportMode::KeepExisting).messageId,
              kMessageProfileExportExists);
    EXPECT_EQ(ReadText(target), "old");
    ASSERT_TRUE(list_->Export(1, target, ExportMode::Replace).Ok());
    EXPECT_EQ(ReadText(target), ReadText(list_->ProfilePathAt(1)));
}

TEST_F(ProfileOperations, AHeadsetResetKeepsTheUsersEqualisers) {
    // Gives profile 0 the user's equaliser values and a Red of 200, different from the factory 5.
    Json::Value profile = ReadJsonFile(list_->ProfilePathAt(0));
    profile["Device"][0]["CustomEQNameInfo"] = Json::arrayValue;
    profile["Device"][0]["CustomEQNameInfo"].append("Mine");
    profile["Device"][0]["CustomEQHzValueInfo"] = 42;
    profile["Device"][0]["LightInfo"]["Red"] = 200;
    ASSERT_FALSE(WriteJsonFile(list_->ProfilePathAt(0), profile));

    // With Equalisers kept, CustomEQNameInfo and CustomEQHzValueInfo survive while the lighting
    // returns to the factory 5. A reset keeping Nothing brings back the factory equaliser name as
    // well.
    ASSERT_TRUE(list_->Reset(0, ResetKeeps::Equalisers).Ok());
    Json::Value reset = ReadJsonFile(list_->ProfilePathAt(0));
    EXPECT_EQ(json::String(reset["Device"][0]["CustomEQNameInfo"][0]), "Mine");
    EXPECT_EQ(json::Int(reset["Device"][0]["CustomEQHzValueInfo"]), 42);
    EXPECT_EQ(json::Int(reset["Device"][0]["LightInfo"]["Red"]), 5);

    ASSERT_TRUE(list_->Reset(0, ResetKeeps::Nothing).Ok());
    reset = ReadJsonFile(list_->ProfilePathAt(0));
    EXPECT_EQ(json::String(reset["Device"][0]["CustomEQNameInfo"][0]), "factory");
}

}  // namespace
}  // namespace vextar
