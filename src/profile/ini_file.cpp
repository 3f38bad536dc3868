/*
 * Reads and edits INI text line by line, keeping each line's own text and line end so that lines
 * Set does not touch come back byte for byte. Parse splits the text into Line records that
 * MakeLine classes as a section header, a key=value pair or anything else. Get scans those records
 * for the first match, and Text joins them back, restoring a byte order mark if one was read. Set
 * edits a copy and takes it over only when every limit still holds. ReadIniValue and WriteIniValue
 * wrap this around a checked file read, and the writer creates the folder and replaces the file
 * with WriteFileAtomic.
 */
#include "profile/ini_file.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "base/text.h"
#include "platform/log.h"
#include "profile/file_helpers.h"

namespace vextar {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t";

// Strips only spaces and tabs at both ends, so " a b\t" gives "a b". Blank or empty input gives an
// empty view. The result points into `text` and must not outlive it.
std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds case for ASCII A–Z only, so "Key" matches "KEY". Every other byte, including UTF-8
// sequences, must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

bool HasLineBreakOrNul(std::string_view text) {
    // The explicit length 3 puts the NUL into the set; a plain literal would end at it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string Described(const std::string& path, std::string_view reason) {
    std::string text = path;
    text.append(": ").append(reason);
    return text;
}

}  // namespace

// Whatever follows the first "]" of a header is ignored, so "[ Main ] ; x" names section "Main". A
// "[" line without "]", a ";" or "#" comment, and a line with an empty key such as "=x" all stay
// of the default kind. They are kept only as text.
CIniDocument::Line CIniDocument::MakeLine(std::string text, std::string end) {
    Line line;
    const std::string_view trimmed = Trim(text);
    if (!trimmed.empty() && trimmed[0] == '[') {
        if (const std::size_t close = trimmed.find(']'); close != std::string_view::npos) {
            line.kind = Kind::Section;
            line.name = Trim(trimmed.substr(1, close - 1));
        }
    } else if (!trimmed.empty() && trimmed[0] != ';' && trimmed[0] != '#') {
        if (const std::size_t equals = trimmed.find('='); equals != std::string_view::npos) {
            const std::string_view key = Trim(trimmed.substr(0, equals));
            if (!key.empty()) {
                line.kind = Kind::Value;
                line.name = key;
                // The value is everything after the first "=", so "a = b = c" gives key "a" and
                // value "b = c".
                line.value = Trim(trimmed.substr(equals + 1));
            }
        }
    }
    line.text = std::move(text);
    line.end = std::move(end);
    return line;
}

// A leading byte order mark is stripped so that the first line classes normally, and it is
// remembered so that Text can put it back. Lines split at "\n", and a "\r" just before it moves
// into the line end, so LF and CRLF files both round-trip. A last line without "\n" gets an empty
// end. Empty text gives a document with no lines.
std::optional<CIniDocument> CIniDocument::Parse(std::string_view text, std::string* error) {
    if (text.size() > kMaxIniFileBytes) {
        SetError(error, "larger than 1 MiB");
        return std::nullopt;
    }
    CIniDocument document;
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        document.byteOrderMark_ = true;
        text.remove_prefix(kByteOrderMark.size());
    }
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view content = text.substr(0, newline);
        std::string_view end;
        if (newline != std::string_view::npos) {
            end = "\n";
            if (!content.empty() && content.back() == '\r') {
                content.remove_suffix(1);
                end = "\r\n";
            }
        }
        // The limit counts the line without its end.
        if (content.size() > kMaxIniLineBytes) {
            SetError(error, "a line is longer than 4096 bytes");
            return std::nullopt;
        }
        document.lines_.push_back(MakeLine(std::string(content), std::string(end)));
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    }
    return document;
}

// An empty section means the keys before the first header, and a "[]" header counts as that
// section too. Each header resets the match, so a later header of the same name resumes it. The
// first match wins: for "a=1\n[S]\na=2", Get("", "a") gives "1" and Get("s", "A") gives "2".
std::optional<std::string> CIniDocument::Get(std::string_view section, std::string_view key) const {
    section = Trim(section);
    key = Trim(key);
    bool inSection = section.empty();
    for (const Line& line : lines_) {
        if (line.kind == Kind::Section) {
            inSection = SameName(line.name, section);
        } else if (line.kind == Kind::Value && inSection && SameName(line.name, key)) {
            return line.value;
        }
    }
    return std::nullopt;
}

// The first non-empty line end in the file is used for new lines. A document with no lines, or
// only an unterminated one, falls back to "\n".
std::string CIniDocument::NewLineEnd() const {
    for (const Line& line : lines_) {
        if (!line.end.empty()) {
            return line.end;
        }
    }
    return "\n";
}

// When the line before `at` had no end (the file's last line), it gets one first; otherwise the
// new text would run on in the same line. The inserted line always gets an end. `at` must not
// exceed the line count.
void CIniDocument::InsertLine(std::size_t at, std::string text) {
    const std::string end = NewLineEnd();
    if (at > 0 && lines_[at - 1].end.empty()) {
        lines_[at - 1].end = end;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), MakeLine(std::move(text), end));
}

bool CIniDocument::Set(std::string_view section, std::string_view key, std::string_view value,
                       std::string* error) {
    section = Trim(section);
    key = Trim(key);
    value = Trim(value);
    if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value)) {
        SetError(error, "a line end or NUL in a name or value");
        return false;
    }
    // Such keys would read back as a comment, a header or a different key.
    if (key.empty() || key.find('=') != std::string_view::npos || key[0] == ';' || key[0] == '#' ||
        key[0] == '[') {
        SetError(error, "not a usable key name");
        return false;
    }
    // A "]" would close the header early when it is parsed again.
    if (section.find(']') != std::string_view::npos) {
        SetError(error, "a section name holds \"]\"");
        return false;
    }
    std::string line(key);
    line.append("=").append(value);
    // The 2 counts the brackets of the header line.
    if (line.size() > kMaxIniLineBytes || section.size() + 2 > kMaxIniLineBytes) {
        SetError(error, "the line would be longer than 4096 bytes");
        return false;
    }

    // The edit runs on a copy, so any refusal below leaves this document unchanged.
    CIniDocument changed = *this;
    std::vector<Line>& lines = changed.lines_;
    // The first key of that name in a section of that name, and the place
    // after the last key of the first such section. Keys before any header
    // are in the section "".
    std::optional<std::size_t> existing;
    std::optional<std::size_t> insertAt;
    // For the section "", keys go after the last key before the first header, or at 0 when there
    // is none.
    if (section.empty()) {
        insertAt = 0;
    }
    bool inSection = section.empty();
    bool inFirstSection = section.empty();
    for (std::size_t i = 0; i < lines.size() && !existing; ++i) {
        const Line& current = lines[i];
        if (current.kind == Kind::Section) {
            inSection = SameName(current.name, section);
            // The `!insertAt` test picks only the first header of that name as the place for new
            // keys. Later headers of the same name are still searched for an existing key. For
            // "[A]\nx=1\n[B]\n[A]\ny=2", Set("A", "z", "3") inserts at 2, after "x=1".
            inFirstSection = inSection && !insertAt;
            if (inFirstSection) {
                insertAt = i + 1;
            }
        } else if (current.kind == Kind::Value && inSection) {
            if (SameName(current.name, key)) {
                existing = i;
            } else if (inFirstSection) {
                insertAt = i + 1;
            }
        }
    }
    if (existing) {
        // The old line end is kept, so a CRLF line stays CRLF.
        lines[*existing] = MakeLine(std::move(line), lines[*existing].end);
    } else if (insertAt) {
        changed.InsertLine(*insertAt, std::move(line));
    } else {
        // A blank line goes before a new header unless the file already ends with a blank line.
        // `lines` is the copy's vector, so lines.size() grows with each insert.
        if (!lines.empty() && !Trim(lines.back().text).empty()) {
            changed.InsertLine(lines.size(), {});
        }
        std::string header = "[";
        header.append(section).append("]");
        changed.InsertLine(lines.size(), std::move(header));
        changed.InsertLine(lines.size(), std::move(line));
    }
    // The limit is checked on the rendered text, mark included.
    if (changed.Text().size() > kMaxIniFileBytes) {
        SetError(error, "the file would be larger than 1 MiB");
        return false;
    }
    *this = std::move(changed);
    return true;
}

std::string CIniDocument::Text() const {
    std::string text;
    if (byteOrderMark_) {
        text.append(kByteOrderMark);
    }
    for (const Line& line : lines_) {
        text.append(line.text).append(line.end);
    }
    return text;
}

// A missing, unreadable or unparsable file reads the same as an absent key. Only a parse failure
// is logged as a warning.
std::optional<std::string> ReadIniValue(const std::string& path, std::string_view section,
                                        std::string_view key) {
    const FileText file = ReadFileChecked(path, kMaxIniFileBytes);
    if (file.status != FileReadStatus::Ok) {
        VEXTAR_LOG_DEBUG("ini %s: not read", path.c_str());
        return std::nullopt;
    }
    std::string reason;
    const std::optional<CIniDocument> document = CIniDocument::Parse(file.text, &reason);
    if (!document) {
        VEXTAR_LOG_WARNING("ini %s: %s", path.c_str(), reason.c_str());
        return std::nullopt;
    }
    return document->Get(section, key);
}

bool WriteIniValue(const std::string& path, std::string_view section, std::string_view key,
                   std::string_view value, std::string* error) {
    const FileText file = ReadFileChecked(path, kMaxIniFileBytes);
    std::optional<CIniDocument> document;
    std::string reason;
    // A missing file starts an empty document. An unreadable, oversized or unparsable one leaves
    // `document` empty, so the file is refused rather than replaced.
    switch (file.status) {
        case FileReadStatus::Missing:
            document = CIniDocument();
            break;
        case FileReadStatus::Ok:
            document = CIniDocument::Parse(file.text, &reason);
            break;
        case FileReadStatus::Unreadable:
            reason = file.error.message();
            break;
        case FileReadStatus::TooLarge:
            reason = "larger than 1 MiB";
            break;
    }
    if (!document) {
        SetError(error, Described(path, reason + ", so it is not written over"));
        return false;
    }
    if (!document->Set(section, key, value, &reason)) {
        SetError(error, Described(path, reason));
        return false;
    }
    std::error_code failure;
    if (const std::string folder = FolderOf(path); !folder.empty()) {
        // Parents are made as needed. A failure here skips the write and reports the reason.
        std::filesystem::create_directories(folder, failure);
    }
    if (!failure) {
        failure = WriteFileAtomic(path, document->Text());
    }
    if (failure) {
        SetError(error, Described(path, failure.message()));
        return false;
    }
    return true;
}

}  // namespace vextar
