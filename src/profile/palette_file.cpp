/*
 * Keeps the palette as JSON under a fixed root object. Read maps such a document onto a Palette,
 * starting from the built-in colours, and Write builds the whole document back. PaletteFile holds
 * the current Palette. Load takes the user file, else the factory file, else the built-in values.
 * Each change method updates the palette and calls Save at once, so the file follows every edit.
 */
#include "profile/palette_file.h"

#include <json/json.h>

#include "profile/file_helpers.h"
#include "profile/json_access.h"
#include "profile/notices.h"
#include "profile/paths.h"

namespace vextar {

namespace {

constexpr const char* kRoot = "coloroptioninfo";
constexpr const char* kPresets = "palletDialogcoloroption";
constexpr const char* kPresetSelected = "palletDialogcoloroption_selectitem";
constexpr const char* kCollected = "palletDialogcollectcoloroption";
constexpr const char* kCollectedSelected = "palletDialogcollectcoloroption_selectitem";

// The built-in presets when no file can serve: a colour wheel, white, grey.
Palette BuiltIn() {
    static constexpr uint32_t kColours[kPaletteSlots] = {
        0xFFFF0000, 0xFFFF4000, 0xFFFF8000, 0xFFFFC000, 0xFFFFFF00, 0xFF80FF00, 0xFF00FF00,
        0xFF00FF80, 0xFF00FFFF, 0xFF0080FF, 0xFF0000FF, 0xFF4000FF, 0xFF8000FF, 0xFFC000FF,
        0xFFFF00FF, 0xFFFF0080, 0xFFFFFFFF, 0xFFC0C0C0, 0xFF808080, 0xFF0099FF};
    Palette p;
    for (int i = 0; i < kPaletteSlots; ++i) {
        p.presets[static_cast<std::size_t>(i)].colour = kColours[i];
    }
    return p;
}

// A document counts as a palette only when its root member is an object.
bool IsPaletteDocument(const Json::Value& document) {
    return document.isObject() && json::Member(document, kRoot).isObject();
}

// A colour read signed (as older files hold it) or unsigned.
uint32_t ColourOf(const Json::Value& value, uint32_t fallback) {
    // Integers from INT32_MIN to UINT32_MAX keep their low 32 bits, so -1 and 4294967295 both give
    // 0xFFFFFFFF. Anything else keeps `fallback`.
    const std::optional<int64_t> n = json::IntOf(value);
    if (!n || *n < INT32_MIN || *n > UINT32_MAX) {
        return fallback;
    }
    return static_cast<uint32_t>(static_cast<int64_t>(*n) & 0xFFFFFFFF);
}

int SelectedOf(const Json::Value& value) {
    const std::optional<int64_t> n = json::IntOf(value);
    // A non-integer or out-of-range index, such as 20, reads as 0.
    return n && *n >= 0 && *n < kPaletteSlots ? static_cast<int>(*n) : 0;
}

// Each slot is read on its own, so a missing or bad entry keeps its built-in preset colour or the
// PaletteSlot default. A slot is marked collected only when "UserData" is the string "1".
Palette Read(const Json::Value& document) {
    Palette p = BuiltIn();
    const Json::Value& root = json::Member(document, kRoot);
    const Json::Value& presets = json::Member(root, kPresets);
    const Json::Value& collected = json::Member(root, kCollected);
    for (std::size_t i = 0; i < kPaletteSlots; ++i) {
        PaletteSlot& preset = p.presets[i];
        preset.colour = ColourOf(json::Member(json::Element(presets, i), "color"), preset.colour);
        const Json::Value& c = json::Element(collected, i);
        p.collected[i].colour = ColourOf(json::Member(c, "color"), p.collected[i].colour);
        p.collected[i].collected = json::String(json::Member(c, "UserData")) == "1";
    }
    p.presetSelected = SelectedOf(json::Member(root, kPresetSelected));
    p.collectedSelected = SelectedOf(json::Member(root, kCollectedSelected));
    return p;
}

// Every slot is written each time, colours as unsigned and non-collected slots with an empty
// "UserData".
Json::Value Write(const Palette& p) {
    Json::Value root(Json::objectValue);
    Json::Value presets(Json::arrayValue);
    Json::Value collected(Json::arrayValue);
    for (std::size_t i = 0; i < kPaletteSlots; ++i) {
        Json::Value preset(Json::objectValue);
        preset["color"] = Json::UInt(p.presets[i].colour);
        presets.append(preset);
        Json::Value c(Json::objectValue);
        c["color"] = Json::UInt(p.collected[i].colour);
        c["UserData"] = p.collected[i].collected ? "1" : "";
        collected.append(c);
    }
    root[kPresets] = presets;
    root[kPresetSelected] = p.presetSelected;
    root[kCollected] = collected;
    root[kCollectedSelected] = p.collectedSelected;
    Json::Value document(Json::objectValue);
    document[kRoot] = root;
    return document;
}

}  // namespace

// An empty default path stays empty when no factory data folder is found.
PaletteFile::PaletteFile(std::string userPath, std::string defaultPath)
    : userPath_(userPath.empty() ? paths::DataRoot() + kPaletteFileName : std::move(userPath)),
      defaultPath_(defaultPath.empty() && !paths::DefaultDataFolder().empty()
                       ? paths::DefaultDataFolder() + kPaletteFileName
                       : std::move(defaultPath)),
      palette_(BuiltIn()) {}

// A loaded user file is read and not written back. Any other outcome resets to the built-in
// colours and overlays the factory file when it is a palette.
bool PaletteFile::Load() {
    const JsonFileLoad user = LoadJsonFile(userPath_, IsPaletteDocument);
    if (user.state == JsonFileState::Loaded) {
        palette_ = Read(user.value);
        return true;
    }
    palette_ = BuiltIn();
    // An empty path gives a null value, which fails IsPaletteDocument.
    const Json::Value factory = defaultPath_.empty() ? Json::Value() : ReadJsonFile(defaultPath_);
    if (IsPaletteDocument(factory)) {
        palette_ = Read(factory);
    }
    // An unusable user file is left in place, while the palette still comes from the factory file
    // or the built-in colours.
    if (user.state == JsonFileState::Unusable) {
        return true;  // it stays as it is; we do not write over it
    }
    // Missing, or kept aside: the user's file starts again, never as "null".
    return Save();
}

bool PaletteFile::Save() {
    if (const std::error_code error = WriteJsonFile(userPath_, Write(palette_))) {
        // The user hears of the failure through the notice as well as the false result.
        PostFileNotice({kMessageFileWriteFailed, userPath_, error.message()});
        return false;
    }
    return true;
}

bool PaletteFile::Collect(int slot, std::optional<uint32_t> colour) {
    if (slot < 0 || slot >= kPaletteSlots) {
        return false;
    }
    PaletteSlot& s = palette_.collected[static_cast<std::size_t>(slot)];
    s.collected = colour.has_value();
    // A cleared slot takes the same colour as a default PaletteSlot.
    s.colour = colour.value_or(0xFF000000);
    palette_.collectedSelected = slot;
    return Save();
}

bool PaletteFile::SelectCollected(int slot) {
    if (slot < 0 || slot >= kPaletteSlots) {
        return false;
    }
    palette_.collectedSelected = slot;
    return Save();
}

bool PaletteFile::SelectPreset(int slot) {
    if (slot < 0 || slot >= kPaletteSlots) {
        return false;
    }
    palette_.presetSelected = slot;
    return Save();
}

}  // namespace vextar
