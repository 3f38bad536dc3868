// The languages that ship: DefaultData/Language.config and the language
// files of skin/.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/language.h"
#include "device/key_codes.h"
#include "ui/resource_manager.h"

namespace vextar::app {
namespace {

// Both paths come from macros the build defines; kSkin ends in a slash so file names can be
// appended directly.
const std::string kSkin = std::string(VEXTAR_SOURCE_SKIN) + "/";
const std::string kLanguageConfig = std::string(VEXTAR_SOURCE_DEFAULT_DATA) + "/Language.config";

// The texts of a language file by id; a repeated id fails the test.
std::map<std::string, std::string> TextsOf(const std::string& file) {
    // EXPECT rather than ASSERT, so one bad file reports every failure and still returns what
    // parsed; a file that does not load gives an empty map, which then shows up as missing ids in
    // the callers.
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file((kSkin + file).c_str());
    EXPECT_TRUE(parsed) << file << ": " << parsed.description();
    std::map<std::string, std::string> texts;
    for (const pugi::xml_node text : document.child("Language").children("Text")) {
        const std::string id = text.attribute("id").value();
        EXPECT_FALSE(id.empty()) << file;
        // emplace keeps the first value of a repeated id, so the empty-value check below looks at
        // that first value, not at the repeat.
        EXPECT_TRUE(texts.emplace(id, text.attribute("value").value()).second)
            << file << " repeats " << id;
        EXPECT_FALSE(texts[id].empty()) << file << " " << id;
    }
    return texts;
}

// Drops the texts so that two files can be compared by their ids alone.
std::set<std::string> IdsOf(const std::map<std::string, std::string>& texts) {
    std::set<std::string> ids;
    for (const auto& [id, text] : texts) {
        ids.insert(id);
    }
    return ids;
}

// The first two entries are fixed in order and content, and any further entries only have to load;
// the resource manager is a singleton, so it is cleared at the end to leave no language loaded for
// later tests.
TEST(ShippedLanguages, TheListNamesEnglishThenSimplifiedChineseAndEveryFileLoads) {
    std::string error;
    const auto entries = ReadLanguageConfig(kLanguageConfig, &error);
    ASSERT_TRUE(entries) << error;
    ASSERT_GE(entries->size(), 2U);
    EXPECT_EQ((*entries)[0].id, 1033);
    EXPECT_EQ((*entries)[0].name, "en");
    EXPECT_EQ((*entries)[0].file, "lan_en.xml");
    EXPECT_EQ((*entries)[0].text, "English");
    EXPECT_EQ((*entries)[1].id, 2052);
    EXPECT_EQ((*entries)[1].name, "zh_CN");
    EXPECT_EQ((*entries)[1].file, "lan_cn.xml");
    EXPECT_EQ((*entries)[1].text, "简体中文");
    for (const LanguageEntry& entry : *entries) {
        EXPECT_TRUE(ui::CResourceManager::Instance().LoadLanguage(kSkin + entry.file, &error))
            << error;
    }
    ui::CResourceManager::Instance().Clear();
}

TEST(ShippedLanguages, EveryFileHoldsTheSameIdsWithTheMessagesTheProgramShows) {
    const auto english = TextsOf("lan_en.xml");
    const auto chinese = TextsOf("lan_cn.xml");
    // Set equality fails for an id that is in either file only.
    EXPECT_EQ(IdsOf(english), IdsOf(chinese));
    for (const char* id :
         {"message_text_2", "message_text_4", "message_text_5", "message_text_6", "message_text_7",
          "message_text_16", "message_text_22", "message_text_25", "message_text_26",
          "message_text_27", "message_text_28", "message_text_29", "message_text_30",
          "message_text_31", "message_file_kept_aside", "message_file_unreadable",
          "message_file_write_failed"}) {
        EXPECT_TRUE(english.contains(id)) << id;
        EXPECT_TRUE(chinese.contains(id)) << id;
    }
    EXPECT_EQ(chinese.at("control_light_text"), "控制灯光");
    EXPECT_EQ(chinese.at("uncontrol_light_text"), "不控制灯光");
}

// Two letters in a row.
bool HasWord(std::string_view text) {
    // Counts letters in a row and resets on any other character, so "M8" (run 1) is no word while
    // "Mx" is; the unsigned char cast keeps isalpha defined for bytes above 127, which never count
    // as letters in the default C locale.
    int run = 0;
    for (char c : text) {
        run = std::isalpha(static_cast<unsigned char>(c)) != 0 ? run + 1 : 0;
        if (run == 2) {
            return true;
        }
    }
    return false;
}

// Every word a device page shows comes from the language files: a text or
// tooltip with letters in it is a language id, and both files hold it.
TEST(ShippedLanguages, DevicePagesTakeEveryWordFromTheLanguageFiles) {
    const auto english = TextsOf("lan_en.xml");
    const auto chinese = TextsOf("lan_cn.xml");
    int checked = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(kSkin + "XML/DeviceXml")) {
        if (entry.path().extension() != ".xml") {
            continue;
        }
        pugi::xml_document document;
        ASSERT_TRUE(document.load_file(entry.path().c_str())) << entry.path();
        // Each element with either attribute is checked for both; a missing attribute reads as an
        // empty string, which HasWord skips.
        for (const pugi::xpath_node& node : document.select_nodes("//*[@text or @tooltip]")) {
            for (const char* attribute : {"text", "tooltip"}) {
                const std::string value = node.node().attribute(attribute).value();
                // Key labels ("L", "M8") and numbers are not words.
                if (!HasWord(value)) {
                    continue;
                }
                ++checked;
                // ASSERT stops at the first bare word, because the substr below relies on the "%{"
                // and "}" framing.
                ASSERT_TRUE(value.starts_with("%{") && value.ends_with("}"))
                    << entry.path().filename() << ": \"" << value << "\" is not a language id";
                // Drops the two leading characters and the closing brace: for "%{ok}" (size 5),
                // substr(2, 2) gives "ok".
                const std::string id = value.substr(2, value.size() - 3);
                EXPECT_TRUE(english.contains(id)) << id;
                EXPECT_TRUE(chinese.contains(id)) << id;
            }
        }
    }
    // The lower bound keeps a folder or selector that matches nothing from passing with no checks
    // made.
    EXPECT_GT(checked, 30);
}

// Every "%{id}" of a layout file names a text of both files, so no window
// shows a bare id.
TEST(ShippedLanguages, EveryIdTheLayoutsNameIsInBothFiles) {
    const auto english = TextsOf("lan_en.xml");
    const auto chinese = TextsOf("lan_cn.xml");
    int checked = 0;
    // Scans raw text instead of parsing the XML, so ids in any attribute or text node count, those
    // inside XML comments included.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kSkin + "XML")) {
        if (entry.path().extension() != ".xml") {
            continue;
        }
        std::ifstream in(entry.path());
        std::stringstream content;
        content << in.rdbuf();
        const std::string text = content.str();
        // Each search resumes two characters past the last "%{"; an unclosed one stops the test,
        // since the rest of the text cannot be split.
        for (std::size_t at = text.find("%{"); at != std::string::npos;
             at = text.find("%{", at + 2)) {
            const std::size_t end = text.find('}', at);
            ASSERT_NE(end, std::string::npos) << entry.path().filename();
            // For "%{a_b}" at 0 with the brace at 5, substr(2, 3) gives "a_b".
            const std::string id = text.substr(at + 2, end - at - 2);
            ++checked;
            EXPECT_TRUE(english.contains(id)) << entry.path().filename() << ": " << id;
            EXPECT_TRUE(chinese.contains(id)) << entry.path().filename() << ": " << id;
        }
    }
    EXPECT_GT(checked, 100);
}

// Every name the key tables give for a key's codes (and every row of the
// keyboard table, which the macro editor names steps by) is a text of both
// files: the key buttons and the panel show these names.
TEST(ShippedLanguages, EveryKeyNameIsInBothFiles) {
    const auto english = TextsOf("lan_en.xml");
    const auto chinese = TextsOf("lan_cn.xml");
    std::set<std::string> names;
    for (const keys::KeyRow& row : keys::KeyboardTable()) {
        names.insert(row.name);
    }
    // Every known type costs a full sweep of 65,536 value pairs, so the run time grows with the
    // number of types the tables know.
    for (int type = 0; type <= 0xFF; ++type) {
        const auto t = static_cast<uint8_t>(type);
        // A type the tables do not know has one name whatever its values.
        const std::vector<std::string> unknown = keys::AssignmentName(t, 0, 0, {});
        if (unknown == std::vector<std::string>{"key_assignment_unknown"}) {
            names.insert(unknown.front());
            continue;
        }
        for (int value1 = 0; value1 <= 0xFF; ++value1) {
            for (int value2 = 0; value2 <= 0xFF; ++value2) {
                for (std::string& name : keys::AssignmentName(t, static_cast<uint8_t>(value1),
                                                              static_cast<uint8_t>(value2), {})) {
                    names.insert(std::move(name));
                }
            }
        }
    }
    // These two show the sweep reached both the unknown branch and the keyboard table, so an empty
    // set cannot pass.
    EXPECT_TRUE(names.contains("key_assignment_unknown"));
    EXPECT_TRUE(names.contains("keyboard_key_Page Up"));
    for (const std::string& name : names) {
        EXPECT_TRUE(english.contains(name)) << name;
        EXPECT_TRUE(chinese.contains(name)) << name;
    }
}

TEST(ShippedLanguages, TheFormattedMessageHasOneNumberAndNoOtherConversion) {
    for (const char* file : {"lan_en.xml", "lan_cn.xml"}) {
        const std::string text = TextsOf(file).at("message_text_16");
        // The first '%' must start "%d" and no other '%' may follow, so even a literal percent
        // sign elsewhere in the text fails.
        const std::size_t first = text.find('%');
        ASSERT_NE(first, std::string::npos) << file;
        EXPECT_EQ(text.substr(first, 2), "%d") << file;
        EXPECT_EQ(text.find('%', first + 1), std::string::npos) << file;
    }
}

}  // namespace
}  // namespace vextar::app
