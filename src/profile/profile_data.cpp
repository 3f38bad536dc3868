/*
 * Maps device profile JSON onto typed records. A profile file holds a "Device" array whose element
 * at the device index is that device's section. CBasicProfiledata loads the section into active_
 * or other_ under a file lock, completing the file from the factory profile when the section is
 * absent. Its Get/Set methods, and those of the mouse, keyboard and headset classes, convert
 * between that section and fixed records, mostly through the ByteField tables. Set methods change
 * only the section in memory. Save or SaveOtherSectionTo then re-reads the file under a lock,
 * replaces this device's element and writes the document back.
 */
#include "profile/profile_data.h"

#include <algorithm>
#include <optional>

#include "base/text.h"
#include "platform/file_lock.h"
#include "platform/log.h"
#include "profile/file_helpers.h"
#include "profile/json_access.h"
#include "profile/notices.h"

namespace vextar {
namespace {

using json::Element;
using json::Member;
using json::SetElement;
using json::SetMember;

// Narrows by dropping high bits, so 300 becomes 44.
uint8_t Byte(const Json::Value& value) {
    return static_cast<uint8_t>(json::Int(value));
}
uint8_t BoolByte(const Json::Value& value) {
    return json::Bool(value) ? 1 : 0;
}

// One JSON member of a byte record.
template <typename Record>
struct ByteField {
    const char* key;
    uint8_t Record::*field;
    bool boolRead;
};

template <typename Record, std::size_t N>
Record ReadBytes(const Json::Value& object, const std::array<ByteField<Record>, N>& fields) {
    Record record{};
    for (const ByteField<Record>& f : fields) {
        const Json::Value& v = Member(object, f.key);
        record.*f.field = f.boolRead ? BoolByte(v) : Byte(v);
    }
    return record;
}

template <typename Record, std::size_t N>
Json::Value WriteBytes(const Record& record, const std::array<ByteField<Record>, N>& fields) {
    Json::Value object(Json::objectValue);
    for (const ByteField<Record>& f : fields) {
        object[f.key] = static_cast<int>(record.*f.field);
    }
    return object;
}

// The same record field can have a different key and read mode in each table. For example,
// direction is "Fx" read as an integer here but "LEDDirection" read as a bool in the light list.
constexpr std::array<ByteField<LightSetting>, 11> kLightInfoFields = {{
    {"SelectItem", &LightSetting::mode, false},
    {"Light", &LightSetting::brightness, false},
    {"Speed", &LightSetting::speed, false},
    {"Fx", &LightSetting::direction, false},
    {"MultiColor", &LightSetting::multiColor, true},
    {"Red", &LightSetting::red, false},
    {"Green", &LightSetting::green, false},
    {"Blue", &LightSetting::blue, false},
    {"ZZCCLedMode", &LightSetting::zzccLedMode, false},
    {"CustomGroup", &LightSetting::customGroup, false},
    {"OldLedmode", &LightSetting::previousMode, false},
}};

constexpr std::array<ByteField<LightSetting>, 8> kLightListFields = {{
    {"LEDREGMode", &LightSetting::mode, false},
    {"LEDBrightness", &LightSetting::brightness, false},
    {"LEDSpeed", &LightSetting::speed, false},
    {"LEDDirection", &LightSetting::direction, true},
    {"LEDMultiColor", &LightSetting::multiColor, true},
    {"red", &LightSetting::red, false},
    {"green", &LightSetting::green, false},
    {"blue", &LightSetting::blue, false},
}};

constexpr std::array<ByteField<EffectStep>, 8> kEffectStepFields = {{
    {"LEDREGMode", &EffectStep::mode, false},
    {"LEDBrightness", &EffectStep::brightness, false},
    {"LEDSpeed", &EffectStep::speed, false},
    {"LEDDirection", &EffectStep::direction, false},
    {"LEDMultiColor", &EffectStep::multiColor, false},
    {"red", &EffectStep::red, false},
    {"green", &EffectStep::green, false},
    {"blue", &EffectStep::blue, false},
}};

constexpr std::array<ByteField<AudioLightSetting>, 9> kAudioLightFields = {{
    {"AudioMode", &AudioLightSetting::mode, false},
    {"BkColorR", &AudioLightSetting::backRed, false},
    {"BkColorG", &AudioLightSetting::backGreen, false},
    {"BkColorB", &AudioLightSetting::backBlue, false},
    {"FgColorR", &AudioLightSetting::foreRed, false},
    {"FgColorG", &AudioLightSetting::foreGreen, false},
    {"FgColorB", &AudioLightSetting::foreBlue, false},
    {"7ColorFlags", &AudioLightSetting::sevenColour, true},
    {"ColorTypeFlags", &AudioLightSetting::colourType, true},
}};

constexpr std::array<ByteField<LightColour>, 4> kColourFields = {{
    {"Red", &LightColour::red, false},
    {"Green", &LightColour::green, false},
    {"Blue", &LightColour::blue, false},
    {"Alpha", &LightColour::alpha, false},
}};

// Key order fixes the record index each value lands in, and the spellings are the file's own.
constexpr std::array<const char*, 5> kMouseSystemKeys = {
    "DoubleClickTime", "MouseSpeed", "PointerPrecision", "ScorllPage", "WheelScorlllinse"};
constexpr std::array<const char*, 6> kKeyboardSystemKeys = {
    "Repeat", "RepeatDelay", "Key6Flag", "PollingRate", "WFlag", "WinFlag"};
constexpr std::array<const char*, 8> kHeadsetKeys = {
    "MagicEnable", "MagicType",  "EqType",           "CustomEqSeletIndex",
    "MicInSelect", "MicInValue", "MicMoniterSelect", "MicMoniterValue"};

// Integers of an object, in key order, narrowed to T; all zero when the
// object is absent.
template <typename T, std::size_t N, std::size_t M>
void ReadIntegers(const Json::Value& object, const std::array<const char*, N>& keys,
                  std::array<T, M>& out) {
    // The record must have room for every key; entries past N are left as they were.
    static_assert(N <= M);
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = static_cast<T>(json::Int(Member(object, keys[i])));
    }
}

template <typename T, std::size_t N, std::size_t M>
void WriteIntegers(Json::Value& object, const std::array<const char*, N>& keys,
                   const std::array<T, M>& values) {
    static_assert(N <= M);
    for (std::size_t i = 0; i < N; ++i) {
        SetMember(object, keys[i]) = static_cast<Json::Int64>(values[i]);
    }
}

// The equaliser bands of one array element ("EQHzValueInfo"[slot] or
// "CustomEQHzValueInfo"[n]): stored values, or zeros written in when the
// element holds none.
std::vector<int> ReadBands(Json::Value& section, const char* key, std::size_t slot) {
    // Reading is not free of effects: when the element holds no array, it is replaced by
    // kEqBandCount zero bands in `section`, and the next save writes them.
    std::vector<int> values(kEqBandCount, 0);
    const Json::Value& bands = Element(Member(section, key), slot);
    if (bands.isArray()) {
        for (std::size_t i = 0; i < kEqBandCount; ++i) {
            values[i] = static_cast<int>(json::Int(Member(Element(bands, i), "value")));
        }
        return values;
    }
    Json::Value& stored = SetElement(SetMember(section, key), slot);
    stored = Json::Value(Json::arrayValue);
    for (std::size_t i = 0; i < kEqBandCount; ++i) {
        SetMember(SetElement(stored, i), "value") = 0;
    }
    return values;
}

void WriteBands(Json::Value& section, const char* key, std::size_t slot,
                std::span<const int> values) {
    Json::Value& bands = SetElement(SetMember(section, key), slot);
    for (std::size_t i = 0; i < kEqBandCount; ++i) {
        // Short input is padded with zeros and extra values are ignored.
        SetMember(SetElement(bands, i), "value") = i < values.size() ? values[i] : 0;
    }
}

// Type 5 maps to slot 5, out-of-range types such as 0 or 14 map to slot 1, and type 13 has no
// slot.
std::optional<std::size_t> EqSlot(int type) {
    if (type == 13) {
        return std::nullopt;
    }
    return (type >= 1 && type <= 12) ? static_cast<std::size_t>(type) : 1;
}

}  // namespace

// An absent "Device" or an absent element still passes, so that LoadSection can fill it in. Only a
// wrong type rejects the document.
bool IsProfileDocument(const Json::Value& document, int deviceIndex) {
    if (!document.isObject()) {
        return false;
    }
    const Json::Value& device = Member(document, "Device");
    if (!device.isNull() && !device.isArray()) {
        return false;
    }
    const Json::Value& section = Element(device, static_cast<std::size_t>(deviceIndex));
    return section.isNull() || section.isObject();
}

// Stricter than IsProfileDocument: an empty result means usable. A mouse section also needs a
// non-empty "StageDPIs" list whose every element is an object.
std::string FactoryProfileProblem(const Json::Value& document, std::string_view typeName,
                                  int deviceIndex) {
    if (!document.isObject()) {
        return "it is not a JSON object";
    }
    const Json::Value& device = Member(document, "Device");
    if (!device.isArray()) {
        return "its \"Device\" is not an array";
    }
    const Json::Value& section = Element(device, static_cast<std::size_t>(deviceIndex));
    if (!section.isObject()) {
        return "its \"Device\" has no section " + std::to_string(deviceIndex) + " (an object)";
    }
    if (typeName == "mouse") {
        const Json::Value& stages = Member(Member(section, "DPIStages"), "StageDPIs");
        bool usable = stages.isArray() && stages.size() > 0;
        for (std::size_t i = 0; usable && i < json::ArraySize(stages); ++i) {
            usable = Element(stages, i).isObject();
        }
        if (!usable) {
            return "its mouse section has no \"DPIStages\" with \"StageDPIs\" a list of "
                   "stage objects";
        }
    }
    return {};
}

// A missing file is only logged. Unreadable, oversized, unparsable or unusable files are also
// posted as notices. `document` is filled only when there is no problem.
FactoryProfile ReadFactoryProfile(const std::string& path, std::string_view typeName,
                                  int deviceIndex) {
    FactoryProfile result;
    if (path.empty()) {
        result.problem = "no factory data folder was found";
        VEXTAR_LOG_ERROR("no factory profile: %s", result.problem.c_str());
        return result;
    }
    const FileText file = ReadFileChecked(path);
    Json::Value document;
    switch (file.status) {
        case FileReadStatus::Missing:
            result.problem = "missing";
            VEXTAR_LOG_ERROR("no factory profile at '%s'", path.c_str());
            return result;
        case FileReadStatus::Unreadable:
            result.problem = file.error.message();
            break;
        case FileReadStatus::TooLarge:
            result.problem = "larger than any settings file";
            break;
        case FileReadStatus::Ok:
            result.problem = ParseJsonText(file.text, document)
                                 ? FactoryProfileProblem(document, typeName, deviceIndex)
                                 : "it does not parse as JSON";
            break;
    }
    if (!result.problem.empty()) {
        PostFileNotice(
            {kMessageFileUnreadable, path, "not a usable factory profile: " + result.problem});
        return result;
    }
    result.document = std::move(document);
    return result;
}

std::vector<KeyListEntry> ReadKeyList(const Json::Value& section) {
    const Json::Value& list = Member(section, "KeyList");
    // At most kMaxKeyListEntries entries are read, and each one records its own index in both
    // assignments.
    const std::size_t count = std::min(json::ArraySize(list), kMaxKeyListEntries);
    std::vector<KeyListEntry> keys(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Json::Value& element = Element(list, i);
        KeyListEntry& key = keys[i];
        key.current.entry.Set(static_cast<uint16_t>(i));
        key.defaults.entry.Set(static_cast<uint16_t>(i));
        key.current.SetPacked(static_cast<uint32_t>(json::Int(Member(element, "Assignment"))));
        key.defaults.SetPacked(
            static_cast<uint32_t>(json::Int(Member(element, "DefaultAssignment"))));
    }
    return keys;
}

// Only "Assignment" is written. "DefaultAssignment" and elements past `count` stay as they are in
// the file.
void WriteKeyList(Json::Value& section, std::span<const KeyListEntry> keys) {
    Json::Value& list = SetMember(section, "KeyList");
    const std::size_t count = std::min(keys.size(), kMaxKeyListEntries);
    for (std::size_t i = 0; i < count; ++i) {
        SetMember(SetElement(list, i), "Assignment") = keys[i].current.Packed();
    }
}

// ---------------------------------------------------------------------------
// CBasicProfiledata

void CBasicProfiledata::SetProfilePath(const std::string& path) {
    // An empty path keeps the previous one.
    if (!path.empty()) {
        profilePath_ = path;
    }
}

void CBasicProfiledata::SetDefaultPath(const std::string& path) {
    if (!path.empty()) {
        defaultPath_ = path;
    }
}

bool CBasicProfiledata::SetDeviceIndex(int index) {
    // kMaxDeviceIndex itself is allowed.
    if (index < 0 || index > kMaxDeviceIndex) {
        return false;
    }
    deviceIndex_ = index;
    return true;
}

// Returns a null value when the file is locked by another holder or no section can be found.
// Without a lock file (not busy), the profile is still read but the factory section is not written
// back. A section taken from the factory profile is written into the file only under the lock and
// only when the file was not unusable.
Json::Value CBasicProfiledata::LoadSection(const std::string& path) {
    const auto index = static_cast<std::size_t>(deviceIndex_);
    // Held from reading the file to writing it completed.
    std::optional<platform::CFileLock> lock;
    JsonFileLoad load;
    if (!path.empty()) {
        bool busy = false;
        std::string why;
        lock = platform::CFileLock::Acquire(path, &busy, &why);
        if (busy) {
            PostFileNotice({kMessageFileUnreadable, path, "the profile is " + why});
            return {};
        }
        if (!lock) {
            // No lock file can be made (a read-only folder): the profile is
            // read, and not written.
            VEXTAR_LOG_WARNING("%s", why.c_str());
        }
        load = LoadJsonFile(path, [this](const Json::Value& document) {
            return IsProfileDocument(document, deviceIndex_);
        });
    }
    // A missing, kept-aside or unusable file is read as an empty object.
    Json::Value document =
        load.state == JsonFileState::Loaded ? std::move(load.value) : Json::objectValue;
    Json::Value section = Element(Member(document, "Device"), index);
    if (!section.isNull()) {
        return section;
    }
    // Complete the file from the factory default.
    const FactoryProfile factory = ReadFactoryProfile(defaultPath_, typeName_, deviceIndex_);
    if (!factory.problem.empty()) {
        VEXTAR_LOG_ERROR("no factory profile section in '%s': %s", defaultPath_.c_str(),
                         factory.problem.c_str());
        return {};
    }
    section = Element(Member(factory.document, "Device"), index);
    if (lock && load.state != JsonFileState::Unusable) {
        SetElement(SetMember(document, "Device"), index) = section;
        WriteDocumentTo(document, path);
    }
    return section;
}

Json::Value CBasicProfiledata::LoadActiveSection(const std::string& path) {
    active_ = LoadSection(path);
    // Only an object counts as loaded, so Save refuses after a failed load.
    activeLoaded_ = active_.isObject();
    return active_;
}

Json::Value CBasicProfiledata::LoadOtherSection(const std::string& path) {
    other_ = LoadSection(path);
    return other_;
}

Json::Value CBasicProfiledata::LoadLightConfig(const std::string& path) {
    // Read without a lock; the value is kept for GetEffectSteps.
    lightConfig_ = ReadJsonFile(path);
    return lightConfig_;
}

// True means refuse: a null section is never written over the file's element.
bool CBasicProfiledata::SaveRefused(const Json::Value& section, const char* what) const {
    if (section.isNull()) {
        VEXTAR_LOG_ERROR("not saving %s: no section was loaded", what);
        return true;
    }
    return false;
}

bool CBasicProfiledata::Save() {
    if (!activeLoaded_) {
        VEXTAR_LOG_ERROR("not saving '%s': the profile was never loaded", profilePath_.c_str());
        return false;
    }
    if (SaveRefused(active_, profilePath_.c_str())) {
        return false;
    }
    return SaveSectionTo(active_, profilePath_);
}

bool CBasicProfiledata::SaveSectionTo(const Json::Value& section, const std::string& path) {
    if (path.empty()) {
        return false;
    }
    // Held from reading the document to writing it back.
    const std::optional<platform::CFileLock> lock = LockForWrite(path);
    if (!lock) {
        return false;
    }
    // The file is read again under the lock, so the elements of other device indexes keep what is
    // on disk now. Only this device's element is replaced.
    JsonFileLoad load = LoadJsonFile(path, [this](const Json::Value& document) {
        return IsProfileDocument(document, deviceIndex_);
    });
    // An unusable file is not written over.
    if (load.state == JsonFileState::Unusable) {
        return false;
    }
    Json::Value document =
        load.state == JsonFileState::Loaded ? std::move(load.value) : Json::objectValue;
    SetElement(SetMember(document, "Device"), static_cast<std::size_t>(deviceIndex_)) = section;
    return WriteDocumentTo(document, path);
}

bool CBasicProfiledata::SaveOtherSectionTo(const std::string& path) {
    if (SaveRefused(other_, path.c_str())) {
        return false;
    }
    return SaveSectionTo(other_, path);
}

bool CBasicProfiledata::WriteDocumentTo(const Json::Value& document, const std::string& path) {
    const std::error_code error = WriteJsonFile(path, document);
    if (error) {
        PostFileNotice({kMessageFileWriteFailed, path, error.message()});
        return false;
    }
    return true;
}

LightSetting CBasicProfiledata::GetLightInfo() {
    // lastLight_ keeps the mode that GetEffectSteps uses to pick its entry, so this must run
    // first.
    lastLight_ = ReadBytes(Member(active_, "LightInfo"), kLightInfoFields);
    return lastLight_;
}

void CBasicProfiledata::SetLightInfo(const LightSetting& light) {
    SetMember(active_, "LightInfo") = WriteBytes(light, kLightInfoFields);
    lastLight_ = light;
}

AudioLightSetting CBasicProfiledata::GetAudioLightInfo() {
    audioLight_ = ReadBytes(Member(active_, "AudioLightInfo"), kAudioLightFields);
    return audioLight_;
}

void CBasicProfiledata::SetAudioLightInfo(const AudioLightSetting& audio) {
    SetMember(active_, "AudioLightInfo") = WriteBytes(audio, kAudioLightFields);
    audioLight_ = audio;
}

std::vector<LightSetting> CBasicProfiledata::GetLightList() {
    const Json::Value& list = Member(active_, "LightList");
    const std::size_t count = std::min(json::ArraySize(list), kMaxLightZones);
    lightList_.assign(count, LightSetting{});
    for (std::size_t i = 0; i < count; ++i) {
        const Json::Value& element = Element(list, i);
        // Non-object elements stay default with `present` unset, so callers can tell zones the
        // file holds.
        if (element.isObject()) {
            lightList_[i] = ReadBytes(element, kLightListFields);
            lightList_[i].present = 1;
        }
    }
    return lightList_;
}

std::vector<EffectStep> CBasicProfiledata::GetEffectSteps() {
    effectSteps_.clear();
    // The entry is lightConfig_["LightInfo"][device index][light mode], and its "Guid" names the
    // effect file. For example, Guid "abc" beside "/p/profile" is read from "/p/abc.light".
    // LoadLightConfig and GetLightInfo must run first.
    const Json::Value& entry =
        Element(Element(Member(lightConfig_, "LightInfo"), static_cast<std::size_t>(deviceIndex_)),
                lastLight_.mode);
    const std::string guid = json::String(Member(entry, "Guid"));
    const std::string folder = FolderOf(lightConfigPath_.empty() ? profilePath_ : lightConfigPath_);
    // A Guid rejected by IsSafeFileName, or no folder, gives no steps.
    if (!IsSafeFileName(guid) || folder.empty()) {
        return effectSteps_;
    }
    const Json::Value effect = ReadJsonFile(folder + guid + ".light");
    const Json::Value& list = Member(effect, "LEDEffectList");
    const std::size_t count = std::min(json::ArraySize(list), kMaxEffectSteps);
    for (std::size_t i = 0; i < count; ++i) {
        const Json::Value& element = Element(list, i);
        EffectStep step = ReadBytes(element, kEffectStepFields);
        step.time = static_cast<int32_t>(json::Int(Member(element, "Time")));
        step.cycle = static_cast<int32_t>(json::Int(Member(element, "Cyle")));
        effectSteps_.push_back(step);
    }
    return effectSteps_;
}

std::vector<KeyListEntry> CBasicProfiledata::GetKeyList() {
    keyList_ = ReadKeyList(active_);
    return keyList_;
}

std::vector<KeyListEntry> CBasicProfiledata::GetOtherKeyList() {
    otherKeyList_ = ReadKeyList(other_);
    return otherKeyList_;
}

void CBasicProfiledata::SetKeyList(std::span<const KeyListEntry> keys) {
    // Input beyond kMaxKeyListEntries is dropped before writing.
    keyList_.assign(keys.begin(), keys.begin() + std::min(keys.size(), kMaxKeyListEntries));
    WriteKeyList(active_, keyList_);
}

void CBasicProfiledata::SetOtherKeyList(std::span<const KeyListEntry> keys) {
    otherKeyList_.assign(keys.begin(), keys.begin() + std::min(keys.size(), kMaxKeyListEntries));
    WriteKeyList(other_, otherKeyList_);
}

// ---------------------------------------------------------------------------
// CMouseProfiledata

std::vector<DpiStage> CMouseProfiledata::GetDpiStages() {
    // Without a "DPIStages" object the earlier cached stages come back unchanged. The vector only
    // grows, so entries past `count` keep earlier values.
    const Json::Value& dpi = Member(active_, "DPIStages");
    if (!dpi.isObject()) {
        return dpiStages_;
    }
    const int64_t active = json::Int(Member(dpi, "StageActive"));
    activeDpiStage_ =
        active >= 0 && active < static_cast<int64_t>(kMaxDpiStages) ? static_cast<int>(active) : 0;
    const Json::Value& stages = Member(dpi, "StageDPIs");
    const std::size_t count = std::min(json::ArraySize(stages), kMaxDpiStages);
    if (dpiStages_.size() < count) {
        dpiStages_.resize(count);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Json::Value& s = Element(stages, i);
        DpiStage& stage = dpiStages_[i];
        stage.active = Byte(Member(s, "StageActive"));
        stage.xy = Byte(Member(s, "StageXY"));
        stage.dpiX.Set(static_cast<uint16_t>(json::Int(Member(s, "StageDPIX"))));
        stage.dpiY.Set(static_cast<uint16_t>(json::Int(Member(s, "StageDPIY"))));
        stage.red = Byte(Member(s, "StageColorR"));
        stage.green = Byte(Member(s, "StageColorG"));
        stage.blue = Byte(Member(s, "StageColorB"));
    }
    return dpiStages_;
}

void CMouseProfiledata::SetDpiStages(std::span<const DpiStage> stages) {
    // List elements beyond the new stage count stay in the section.
    dpiStages_.assign(stages.begin(), stages.begin() + std::min(stages.size(), kMaxDpiStages));
    Json::Value& list = SetMember(SetMember(active_, "DPIStages"), "StageDPIs");
    for (std::size_t i = 0; i < dpiStages_.size(); ++i) {
        const DpiStage& stage = dpiStages_[i];
        Json::Value& s = SetElement(list, i);
        SetMember(s, "StageActive") = stage.active;
        SetMember(s, "StageXY") = stage.xy;
        SetMember(s, "StageDPIX") = stage.dpiX.Get();
        SetMember(s, "StageDPIY") = stage.dpiY.Get();
        SetMember(s, "StageColorR") = stage.red;
        SetMember(s, "StageColorG") = stage.green;
        SetMember(s, "StageColorB") = stage.blue;
    }
}

bool CMouseProfiledata::SetActiveDpiStage(int index) {
    if (index < 0 || index >= static_cast<int>(kMaxDpiStages)) {
        return false;
    }
    activeDpiStage_ = index;
    SetMember(SetMember(active_, "DPIStages"), "StageActive") = index;
    return true;
}

MouseSystemSettings CMouseProfiledata::GetMouseSystemSettings() {
    systemSettings_ = {};
    const Json::Value& system = Member(active_, "SystemStages");
    if (system.isObject()) {
        ReadIntegers(system, kMouseSystemKeys, systemSettings_);
        // Index 5 comes from "ReportStages" rather than "SystemStages", and it is read only when
        // "SystemStages" is an object.
        systemSettings_[5] = static_cast<uint16_t>(
            json::Int(Member(Member(active_, "ReportStages"), "StageActive")));
    }
    return systemSettings_;
}

void CMouseProfiledata::SetMouseSystemSettings(const MouseSystemSettings& settings) {
    systemSettings_ = settings;
    WriteIntegers(SetMember(active_, "SystemStages"), kMouseSystemKeys, settings);
    // Mirrors the read: index 5 is stored under "ReportStages".
    SetMember(SetMember(active_, "ReportStages"), "StageActive") = settings[5];
}

std::vector<CorrectionEntry> CMouseProfiledata::GetCorrectionList() {
    const Json::Value& list = Member(active_, "CorrectInfo");
    const std::size_t count = std::min(json::ArraySize(list), kMaxCorrectionEntries);
    // At most kMaxCorrectionEntries entries are read, each starting from a default
    // CorrectionEntry.
    corrections_.assign(count, CorrectionEntry{});
    for (std::size_t i = 0; i < count; ++i) {
        const Json::Value& element = Element(list, i);
        CorrectionEntry& entry = corrections_[i];
        entry.pixThresh = Byte(Member(element, "CorrectPixThresh"));
        entry.minSq = Byte(Member(element, "CorrectMinSq"));
        entry.select = Byte(Member(element, "CorrectSelect"));
        entry.name = json::String(Member(element, "CorrectName"));
    }
    return corrections_;
}

// ---------------------------------------------------------------------------
// CKeyboardProfiledata

KeyboardSystemSettings CKeyboardProfiledata::GetKeyboardSystemSettings() {
    systemSettings_ = {};
    // Five of the six keyboard values come from this object, in key order.
    ReadIntegers(Member(active_, "SystemStages"), kKeyboardSystemKeys, systemSettings_);
    return systemSettings_;
}

void CKeyboardProfiledata::SetKeyboardSystemSettings(const KeyboardSystemSettings& settings) {
    systemSettings_ = settings;
    WriteIntegers(SetMember(active_, "SystemStages"), kKeyboardSystemKeys, settings);
}

std::vector<LightColour> CKeyboardProfiledata::GetCustomLightColors(int group, std::size_t count) {
    // `count` is capped at kMaxLightZones. An out-of-range group or a null section gives zero
    // colours without writing anything.
    count = std::min(count, kMaxLightZones);
    customColours_.assign(count, LightColour{});
    if (group < 0 || group >= kMaxCustomLightGroups || active_.isNull()) {
        return customColours_;
    }
    const auto g = static_cast<std::size_t>(group);
    const Json::Value& stored =
        Element(Member(Member(active_, "CustomLightMode"), "LightColorInfo"), g);
    const bool groupStored = stored.isArray();
    for (std::size_t i = 0; i < count; ++i) {
        const Json::Value& element = Element(stored, i);
        if (groupStored && element.isObject()) {
            customColours_[i] = ReadBytes(element, kColourFields);
        } else {
            // A missing colour is also written into the section as zero, so the next save stores
            // the full group.
            Json::Value& zero = SetElement(
                SetElement(SetMember(SetMember(active_, "CustomLightMode"), "LightColorInfo"), g),
                i);
            zero = WriteBytes(LightColour{}, kColourFields);
        }
    }
    return customColours_;
}

bool CKeyboardProfiledata::SetCustomLightColors(std::span<const LightColour> colours, int group) {
    if (group < 0 || group >= kMaxCustomLightGroups) {
        return false;
    }
    // Colours past kMaxLightZones are dropped; entries past the new count stay in the section.
    customColours_.assign(colours.begin(),
                          colours.begin() + std::min(colours.size(), kMaxLightZones));
    Json::Value& stored =
        SetElement(SetMember(SetMember(active_, "CustomLightMode"), "LightColorInfo"),
                   static_cast<std::size_t>(group));
    for (std::size_t i = 0; i < customColours_.size(); ++i) {
        Json::Value& element = SetElement(stored, i);
        for (const ByteField<LightColour>& f : kColourFields) {
            SetMember(element, f.key) = customColours_[i].*f.field;
        }
    }
    return true;
}

int CKeyboardProfiledata::GetCustomLightGroup() {
    const int64_t group =
        json::Int(Member(Member(active_, "CustomLightMode"), "CustomLightModeGroupIndex"));
    // A group outside 0 to kMaxCustomLightGroups-1 reads as 0.
    customGroup_ = group >= 0 && group < kMaxCustomLightGroups ? static_cast<int>(group) : 0;
    return customGroup_;
}

bool CKeyboardProfiledata::SetCustomLightGroup(int group) {
    if (group < 0 || group >= kMaxCustomLightGroups) {
        return false;
    }
    customGroup_ = group;
    SetMember(SetMember(active_, "CustomLightMode"), "CustomLightModeGroupIndex") = group;
    return true;
}

// ---------------------------------------------------------------------------
// CHs6533Profiledata

HeadsetSettings CHs6533Profiledata::GetHeadsetSettings() {
    settings_ = {};
    // The eight headset values come from "SystemSetStages" in key order.
    ReadIntegers(Member(active_, "SystemSetStages"), kHeadsetKeys, settings_);
    return settings_;
}

void CHs6533Profiledata::SetHeadsetSettings(const HeadsetSettings& settings) {
    settings_ = settings;
    WriteIntegers(SetMember(active_, "SystemSetStages"), kHeadsetKeys, settings);
}

std::vector<int> CHs6533Profiledata::GetEqValues(int type) {
    // Type 13 gives an empty list. A null section gives zeros without writing them in.
    const std::optional<std::size_t> slot = EqSlot(type);
    if (!slot) {
        return {};
    }
    if (active_.isNull()) {
        return std::vector<int>(kEqBandCount, 0);
    }
    return ReadBands(active_, "EQHzValueInfo", *slot);
}

void CHs6533Profiledata::SetEqValues(int type, std::span<const int> values) {
    if (const std::optional<std::size_t> slot = EqSlot(type)) {
        WriteBands(active_, "EQHzValueInfo", *slot, values);
    }
}

std::vector<std::string> CHs6533Profiledata::GetCustomEqNames() {
    const Json::Value& list = Member(active_, "CustomEQNameInfo");
    // At most kMaxCustomEqualisers names are read.
    const std::size_t count =
        std::min(json::ArraySize(list), static_cast<std::size_t>(kMaxCustomEqualisers));
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back(json::String(Member(Element(list, i), "Name")));
    }
    return names;
}

void CHs6533Profiledata::SetCustomEqNames(std::span<const std::string> names) {
    // The whole name list is replaced, so names past the new count disappear.
    Json::Value list(Json::arrayValue);
    const std::size_t count =
        std::min(names.size(), static_cast<std::size_t>(kMaxCustomEqualisers));
    for (std::size_t i = 0; i < count; ++i) {
        Json::Value entry(Json::objectValue);
        entry["Name"] = names[i];
        list.append(entry);
    }
    SetMember(active_, "CustomEQNameInfo") = list;
}

std::vector<int> CHs6533Profiledata::GetCustomEqValues(int number) {
    // An out-of-range number gives an empty list, and a null section gives zeros without writing
    // them in.
    if (number < 0 || number >= kMaxCustomEqualisers) {
        return {};
    }
    if (active_.isNull()) {
        return std::vector<int>(kEqBandCount, 0);
    }
    return ReadBands(active_, "CustomEQHzValueInfo", static_cast<std::size_t>(number));
}

void CHs6533Profiledata::SetCustomEqValues(int number, std::span<const int> values) {
    // Out-of-range numbers are ignored without an error.
    if (number >= 0 && number < kMaxCustomEqualisers) {
        WriteBands(active_, "CustomEQHzValueInfo", static_cast<std::size_t>(number), values);
    }
}

}  // namespace vextar
