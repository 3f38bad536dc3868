/*
 * Keeps a folder's macros: a JSON list file pairs each macro's name with an identifier, and the
 * identifier names the macro's own file, which holds its "Events" steps. Every method that changes
 * the list first reloads it, then edits document_ and writes that document back whole. It touches
 * entries_ only after the write succeeds; a failed write reloads, which drops the unsaved edit.
 * Positions in entries_ and in the "MacroInfo" array stay equal, and those positions are the macro
 * numbers callers pass.
 */
#include "macro/macro_library.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/text.h"
#include "platform/log.h"
#include "profile/file_helpers.h"
#include "profile/json_access.h"
#include "profile/notices.h"

namespace vextar {
namespace {

// Turns a write's error code into success or failure, posting a file-write notice with the path
// and the error's message on failure; callers map false to FileError.
bool ReportWrite(const std::string& path, const std::error_code& error) {
    if (error) {
        PostFileNotice({kMessageFileWriteFailed, path, error.message()});
        return false;
    }
    return true;
}

}  // namespace

const char* MacroStatusText(MacroStatus status) {
    switch (status) {
        case MacroStatus::Ok:
            return "done";
        case MacroStatus::NotFound:
            return "no such macro";
        case MacroStatus::LimitReached:
            return "the list already holds 50 macros";
        case MacroStatus::BlankName:
            return "a macro name cannot be blank";
        case MacroStatus::DuplicateName:
            return "another macro has that name";
        case MacroStatus::InvalidFile:
            return "not a macro file";
        case MacroStatus::SourceUnreadable:
            return "the file cannot be read";
        case MacroStatus::FileError:
            return "a file could not be read or written";
        case MacroStatus::ListUnusable:
            return "the macro list cannot be read";
    }
    return "";
}

// The document must be an object whose "MacroInfo" is absent or an array: {} passes, while
// {"MacroInfo": {}} and a bare array do not.
bool IsMacroListDocument(const Json::Value& document) {
    const Json::Value& list = json::Member(document, "MacroInfo");
    return document.isObject() && (list.isNull() || list.isArray());
}

bool IsMacroFileDocument(const Json::Value& document) {
    const Json::Value& events = json::Member(document, "Events");
    return document.isObject() && (events.isNull() || events.isArray());
}

// An empty path, which MacroFilePath gives for a bad number or identifier, yields no steps without
// touching the disk. Otherwise at most kMaxMacroSteps elements of "Events" are copied in order,
// and the rest are dropped.
std::vector<Json::Value> LoadMacroFile(const std::string& path) {
    std::vector<Json::Value> steps;
    if (path.empty()) {
        return steps;
    }
    const JsonFileLoad load = LoadJsonFile(path, IsMacroFileDocument);
    const Json::Value& events = json::Member(load.value, "Events");
    const std::size_t count = std::min(json::ArraySize(events), kMaxMacroSteps);
    steps.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        steps.push_back(json::Element(events, i));
    }
    return steps;
}

MacroLibrary::MacroLibrary(std::string folder) : folder_(std::move(folder)) {}

// Starting from an empty list and an empty object means any failure leaves nothing behind. Only
// the Unusable state returns ListUnusable; any other state short of Loaded counts as an empty,
// usable list that a later WriteList replaces.
MacroStatus MacroLibrary::LoadMacroList() {
    entries_.clear();
    document_ = Json::Value(Json::objectValue);
    const JsonFileLoad load = LoadJsonFile(ListPath(), IsMacroListDocument);
    usable_ = load.state != JsonFileState::Unusable;
    if (!usable_) {
        return MacroStatus::ListUnusable;
    }
    if (load.state != JsonFileState::Loaded) {
        return MacroStatus::Ok;
    }
    document_ = load.value;
    const Json::Value& list = json::Member(document_, "MacroInfo");
    // Every element keeps its position, whatever it holds: positions are
    // the numbers key assignments use.
    for (std::size_t i = 0; i < json::ArraySize(list); ++i) {
        const Json::Value& element = json::Element(list, i);
        entries_.push_back({json::String(json::Member(element, "MacroName")),
                            json::String(json::Member(element, "Guid"))});
    }
    return MacroStatus::Ok;
}

// An exact match wins over a case-insensitive one. With "Fire" at 0 and "fire" at 2, Find("fire")
// gives 2, while Find("FIRE") gives 0, the first case-insensitive match.
std::optional<std::size_t> MacroLibrary::Find(std::string_view name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].name == name) {
            return i;
        }
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (EqualsNoCase(entries_[i].name, name)) {
            return i;
        }
    }
    return std::nullopt;
}

std::string MacroLibrary::MacroFilePath(std::size_t number) const {
    // Returns empty when the number is past the list or IsSafeFileName rejects the identifier;
    // callers read empty as "no file".
    if (number >= entries_.size() || !IsSafeFileName(entries_[number].guid)) {
        return {};
    }
    return folder_ + entries_[number].guid + kMacroFileExtension;
}

// Compares without case, and `except` skips that one position, so renaming macro 3 from "Fire" to
// "FIRE" is not a clash with itself.
bool MacroLibrary::NameTaken(std::string_view name, std::optional<std::size_t> except) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (i != except && EqualsNoCase(entries_[i].name, name)) {
            return true;
        }
    }
    return false;
}

// Counts up from 1 and returns the first unused "macro_N": with "macro_1" and "MACRO_2" taken it
// gives "macro_3".
std::string MacroLibrary::NewMacroName() const {
    for (std::size_t n = 1;; ++n) {
        std::string candidate = "macro_" + std::to_string(n);
        if (!NameTaken(candidate)) {
            return candidate;
        }
    }
}

std::string MacroLibrary::ImportedName(std::string_view path) const {
    std::string name = FileTitleOf(path);
    if (IsBlankText(name)) {
        name = "macro";
    }
    // Suffixes pile up rather than replace: if "run" and "run_1" are taken, the loop makes
    // "run_1", then "run_1_2".
    for (int counter = 1; NameTaken(name); ++counter) {
        name.append(1, '_').append(std::to_string(counter));
    }
    return name;
}

// The callback reports an id as taken when an entry uses it or a file in the folder has it as its
// stem, so a new macro does not pick up a leftover file.
std::string MacroLibrary::NewGuid() const {
    return MakeTimeStampId([this](const std::string& id) {
        return std::any_of(entries_.begin(), entries_.end(),
                           [&](const MacroEntry& e) { return e.guid == id; }) ||
               FolderHasStem(folder_, id);
    });
}

MacroStatus MacroLibrary::WriteList() {
    return ReportWrite(ListPath(), WriteJsonFile(ListPath(), document_)) ? MacroStatus::Ok
                                                                         : MacroStatus::FileError;
}

// Adds only the list entry; no macro file is written until the first SaveMacro. The number
// returned is the old list size, which is the position of the appended entry.
MacroAdded MacroLibrary::AddMacro() {
    MacroAdded added;
    if ((added.status = LoadMacroList()) != MacroStatus::Ok) {
        return added;
    }
    if (entries_.size() >= kMaxMacros) {
        added.status = MacroStatus::LimitReached;
        return added;
    }
    added.name = NewMacroName();
    added.number = entries_.size();
    Json::Value entry(Json::objectValue);
    entry["MacroName"] = added.name;
    entry["Guid"] = NewGuid();
    json::MakeArray(json::SetMember(document_, "MacroInfo")).append(entry);
    if ((added.status = WriteList()) != MacroStatus::Ok) {
        // The reload discards the element still appended in document_; the result keeps FileError
        // along with the name and number it would have had.
        LoadMacroList();
        return added;
    }
    entries_.push_back({added.name, entry["Guid"].asString()});
    return added;
}

MacroAdded MacroLibrary::ImportMacro(const std::string& source) {
    MacroAdded added;
    const FileText file = ReadFileChecked(source);
    if (file.status == FileReadStatus::Missing || file.status == FileReadStatus::Unreadable) {
        added.status = MacroStatus::SourceUnreadable;
        return added;
    }
    Json::Value document;
    const bool parsed = file.status == FileReadStatus::Ok && ParseJsonText(file.text, document);
    // An empty object passes IsMacroFileDocument, so one of these fields must also be present: {}
    // is refused and {"Version": 1} is accepted.
    const bool saysMacro = json::Member(document, "Events").isArray() ||
                           !json::Member(document, "Guid").isNull() ||
                           !json::Member(document, "MacroName").isNull() ||
                           !json::Member(document, "Version").isNull();
    if (!parsed || !IsMacroFileDocument(document) || !saysMacro) {
        added.status = MacroStatus::InvalidFile;
        return added;
    }
    if ((added.status = LoadMacroList()) != MacroStatus::Ok) {
        return added;
    }
    if (entries_.size() >= kMaxMacros) {
        added.status = MacroStatus::LimitReached;
        return added;
    }
    added.name = ImportedName(source);
    added.number = entries_.size();
    const std::string guid = NewGuid();
    // The source text is copied unchanged under the new identifier before the list entry exists,
    // so the "Guid" and "MacroName" inside it may differ from the list's.
    const std::string path = folder_ + guid + kMacroFileExtension;
    if (!ReportWrite(path, WriteFileAtomic(path, file.text))) {
        added.status = MacroStatus::FileError;
        return added;
    }
    Json::Value entry(Json::objectValue);
    entry["MacroName"] = added.name;
    entry["Guid"] = guid;
    json::MakeArray(json::SetMember(document_, "MacroInfo")).append(entry);
    if ((added.status = WriteList()) != MacroStatus::Ok) {
        ::unlink(path.c_str());
        LoadMacroList();
        return added;
    }
    entries_.push_back({added.name, guid});
    return added;
}

MacroStatus MacroLibrary::RenameMacro(std::size_t number, std::string_view name) {
    if (const MacroStatus status = LoadMacroList(); status != MacroStatus::Ok) {
        return status;
    }
    // The checks run in order: list readable, number in range, name not blank, name not used by
    // another entry. The first failure is returned.
    if (number >= entries_.size()) {
        return MacroStatus::NotFound;
    }
    if (IsBlankText(name)) {
        return MacroStatus::BlankName;
    }
    if (NameTaken(name, number)) {
        return MacroStatus::DuplicateName;
    }
    // Only the element's "MacroName" is replaced; its identifier and any other fields stay as
    // read.
    json::SetMember(json::SetElement(document_["MacroInfo"], number), "MacroName") =
        std::string(name);
    const MacroStatus status = WriteList();
    if (status == MacroStatus::Ok) {
        entries_[number].name = std::string(name);
    } else {
        LoadMacroList();
    }
    return status;
}

MacroStatus MacroLibrary::DeleteMacro(std::size_t number) {
    if (const MacroStatus status = LoadMacroList(); status != MacroStatus::Ok) {
        return status;
    }
    if (number >= entries_.size()) {
        return MacroStatus::NotFound;
    }
    // The path and identifier are taken before the removal, because removing an element shifts
    // every later macro down one number.
    const std::string path = MacroFilePath(number);
    const std::string guid = entries_[number].guid;
    Json::Value removed;
    document_["MacroInfo"].removeIndex(static_cast<Json::ArrayIndex>(number), &removed);
    if (const MacroStatus status = WriteList(); status != MacroStatus::Ok) {
        LoadMacroList();
        return status;
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(number));
    // A hand-edited list may give two entries one identifier: the file stays
    // while another entry names it.
    const bool stillNamed = std::any_of(entries_.begin(), entries_.end(),
                                        [&](const MacroEntry& e) { return e.guid == guid; });
    // The file is removed only after the list was written. ENOENT is not reported, since a macro
    // added but never saved has no file. Any other failure is only logged, and the delete still
    // returns Ok.
    if (!path.empty() && !stillNamed && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
        VEXTAR_LOG_WARNING("macro file %s was not removed: %s", path.c_str(), std::strerror(errno));
    }
    return MacroStatus::Ok;
}

MacroStatus MacroLibrary::SaveMacro(std::size_t number, const std::vector<Json::Value>& steps) {
    if (const MacroStatus status = LoadMacroList(); status != MacroStatus::Ok) {
        return status;
    }
    const std::string path = MacroFilePath(number);
    if (path.empty()) {
        // An empty path for a number in range means the identifier was refused as a file name.
        return number < entries_.size() ? MacroStatus::FileError : MacroStatus::NotFound;
    }
    Json::Value document(Json::objectValue);
    document["MacroName"] = entries_[number].name;
    document["Guid"] = entries_[number].guid;
    Json::Value& events = document["Events"] = Json::Value(Json::arrayValue);
    // Stops at kMaxMacroSteps or at the first step that is not an object, dropping that step and
    // all after it.
    for (std::size_t i = 0; i < steps.size() && i < kMaxMacroSteps; ++i) {
        if (!steps[i].isObject()) {
            break;
        }
        Json::Value step = steps[i];
        // Whatever form "Delay" had, it is stored as decimal text of the value MacroStepDelay
        // reads.
        step["Delay"] = std::to_string(MacroStepDelay(step));
        events.append(step);
    }
    document["Version"] = kMacroFileVersion;
    return ReportWrite(path, WriteJsonFile(path, document)) ? MacroStatus::Ok
                                                            : MacroStatus::FileError;
}

// Reads entries_ as last loaded, without a reload; ExportMacro does the same.
std::vector<Json::Value> MacroLibrary::LoadMacroSteps(std::size_t number) const {
    return LoadMacroFile(MacroFilePath(number));
}

MacroStatus MacroLibrary::ExportMacro(std::size_t number, const std::string& destination) const {
    if (number >= entries_.size()) {
        return MacroStatus::NotFound;
    }
    const std::string path = MacroFilePath(number);
    const FileText file = path.empty() ? FileText{} : ReadFileChecked(path);
    if (file.status != FileReadStatus::Ok) {
        return MacroStatus::FileError;
    }
    return ReportWrite(destination, WriteFileAtomic(destination, file.text))
               ? MacroStatus::Ok
               : MacroStatus::FileError;
}

}  // namespace vextar
