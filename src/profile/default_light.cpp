/*
 * Loads the factory light-mode file into a JSON document, checking its shape once, then pulls one
 * model's list out of that document on request. The loader logs a missing file, posts a notice for
 * a damaged one, and returns null in both cases. The two readers take the loaded document and a
 * model index and cap each list at kMaxLightModes entries.
 */
#include "profile/default_light.h"

#include <algorithm>

#include "platform/log.h"
#include "profile/file_helpers.h"
#include "profile/json_access.h"
#include "profile/notices.h"

namespace vextar {
namespace {

const Json::Value& ModelList(const Json::Value& document, const char* key, int model) {
    // Static, so the reference returned for a negative model outlives the call; a local would
    // leave the caller a dangling reference.
    static const Json::Value none;
    return model < 0 ? none
                     : json::Element(json::Member(document, key), static_cast<std::size_t>(model));
}

}  // namespace

Json::Value LoadDefaultLight(const std::string& path) {
    const FileText file = ReadFileChecked(path);
    // An empty path or an absent file is only logged; no notice is posted for it.
    if (path.empty() || file.status == FileReadStatus::Missing) {
        VEXTAR_LOG_ERROR("no light mode list at '%s'", path.c_str());
        return {};
    }
    std::string problem;
    Json::Value document;
    if (file.status == FileReadStatus::Unreadable) {
        problem = file.error.message();
    } else if (file.status == FileReadStatus::TooLarge) {
        problem = "larger than any settings file";
    } else if (!ParseJsonText(file.text, document) || !document.isObject()) {
        problem = "not a JSON object";
    } else {
        // An absent key passes. When both keys fail, the later one, "AreaLightName", is the one
        // the notice names.
        for (const char* key : {"DefaultLightName", "AreaLightName"}) {
            const Json::Value& list = json::Member(document, key);
            if (!list.isNull() && !list.isArray()) {
                problem = std::string("its \"") + key + "\" is not an array";
            }
        }
    }
    if (!problem.empty()) {
        PostFileNotice({kMessageFileUnreadable, path, "not a usable light mode list: " + problem});
        return {};
    }
    return document;
}

std::vector<LightModeName> ReadDefaultLightNames(const Json::Value& document, int model) {
    const Json::Value& list = ModelList(document, "DefaultLightName", model);
    // An array of 300 entries yields 256 modes; the entries past the cap are ignored.
    const std::size_t count = std::min(json::ArraySize(list), kMaxLightModes);
    std::vector<LightModeName> modes(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Json::Value& entry = json::Element(list, i);
        modes[i].name = json::String(json::Member(entry, "LightName"));
        modes[i].visible = json::Bool(json::Member(entry, "visible"));
        // The integer is narrowed to int with a plain cast.
        modes[i].value = static_cast<int>(json::Int(json::Member(entry, "value")));
    }
    return modes;
}

std::vector<std::string> ReadAreaLightNames(const Json::Value& document, int model) {
    const Json::Value& list = ModelList(document, "AreaLightName", model);
    const std::size_t count = std::min(json::ArraySize(list), kMaxLightModes);
    std::vector<std::string> names(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Only "LightName" is read; "visible" and "value" are not used for area lights.
        names[i] = json::String(json::Member(json::Element(list, i), "LightName"));
    }
    return names;
}

}  // namespace vextar
