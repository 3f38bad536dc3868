/*
 * Converts between UTF-8 and wide strings, compares text without regard to case, and reads names
 * and leading numbers. A private decoder and encoder carry every conversion: DecodeOne turns
 * malformed input into U+FFFD and always moves forward by at least one byte, so loops over a
 * string end, and EncodeOne writes one to four bytes. Case comparison folds each decoded code
 * point, ASCII by arithmetic and others through a UTF-8 locale made once and kept for the process.
 */
#include "base/text.h"

#include <locale.h>
#include <climits>
#include <clocale>
#include <cwctype>

namespace vextar {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Decodes one UTF-8 sequence at `pos`; advances `pos` past it.
char32_t DecodeOne(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    // The lead byte's high bits give the sequence length and its low bits the first payload bits;
    // a stray continuation byte (10xxxxxx) or a byte of 0xF8 and up is replaced as a sequence of
    // one byte.
    int length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    std::size_t i = pos + 1;
    for (int k = 1; k < length; ++k, ++i) {
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80) {
            pos = i;  // resume at the byte that broke the sequence
            return kReplacement;
        }
        code = (code << 6) | (byte(i) & 0x3F);
    }
    pos = i;
    // Overlong forms, values past U+10FFFF and surrogates are rejected only after the whole
    // sequence is consumed: C0 80 gives 0, which is below 0x80, and becomes one U+FFFD for both
    // bytes.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return kReplacement;
    }
    return code;
}

void EncodeOne(char32_t code, std::string& out) {
    // Out-of-range values and surrogate halves are written as U+FFFD, so the output is always
    // valid UTF-8; U+00E9, for example, gives C3 A9.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = kReplacement;
    }
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A UTF-8 character-type locale for case folding, made once; (locale_t)0
// when the system has none, and then only ASCII letters fold.
locale_t FoldingLocale() {
    // A function-local static is initialised once, even when several threads call at the same
    // time, and the locale is kept for the life of the process.
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l;
    }();
    return locale;
}

char32_t Fold(char32_t c) {
    // ASCII folds here without the locale, so A to Z match a to z even on a system with no UTF-8
    // locale.
    if (c < 0x80) {
        return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    }
    const locale_t locale = FoldingLocale();
    // Code points above WCHAR_MAX cannot be passed to towlower_l and are compared as they are.
    if (locale == static_cast<locale_t>(0) || c > static_cast<char32_t>(WCHAR_MAX)) {
        return c;
    }
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

}  // namespace

void SetError(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
}

IndexedName SplitIndexedName(std::string_view name) {
    IndexedName result;
    const std::size_t at = name.rfind('_');
    if (at == std::string_view::npos) {
        return result;
    }
    result.found = true;
    // "DPI_slider_3" gives the prefix "DPI_slider_" and the number 3; "a_-5" gives -5, "a_12x"
    // gives 12 and "a_x" gives 0.
    result.prefix = std::string(name.substr(0, at + 1));
    // The number reads like the C library's integer conversion: an optional
    // sign, then digits; anything else ends it.
    std::string_view rest = name.substr(at + 1);
    bool negative = false;
    if (!rest.empty() && (rest[0] == '-' || rest[0] == '+')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    // Saturating at INT_MAX keeps the negation in range, so the least number is -INT_MAX.
    const uint32_t magnitude = LeadingDecimal(rest, static_cast<uint32_t>(INT_MAX));
    result.number = negative ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
    return result;
}

// Empty text counts as blank.
bool IsBlankText(std::string_view text) {
    for (char c : text) {
        if (!IsSpace(c)) {
            return false;
        }
    }
    return true;
}

std::wstring Utf8ToWide(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t code = DecodeOne(text, pos);
        if constexpr (sizeof(wchar_t) >= 4) {
            out += static_cast<wchar_t>(code);
        } else if (code >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(code);
        }
    }
    return out;
}

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = static_cast<char32_t>(text[i]);
        if constexpr (sizeof(wchar_t) < 4) {
            // Only a high surrogate directly followed by a low one is joined; a lone half reaches
            // EncodeOne and becomes U+FFFD.
            if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size()) {
                const char32_t low = static_cast<char32_t>(text[i + 1]);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        EncodeOne(code, out);
    }
    return out;
}

std::string FileTitleOf(std::string_view path) {
    // Only "/" separates folders, and the last dot starts the extension, so "a.b.c" gives "a.b"
    // and ".cfg" gives an empty title.
    const std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        name = name.substr(0, dot);
    }
    return std::string(name);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    // Each string advances one code point at a time, possibly by different byte counts. A result
    // of true needs both strings to end together, so "ab" and "abc" differ, and malformed bytes
    // compare as U+FFFD.
    while (i < a.size() && j < b.size()) {
        if (Fold(DecodeOne(a, i)) != Fold(DecodeOne(b, j))) {
            return false;
        }
    }
    return i == a.size() && j == b.size();
}

bool IsSafeFileName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '\0') {
            return false;
        }
    }
    return true;
}

uint32_t LeadingDecimal(std::string_view text, uint32_t limit) {
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        // The value stays within 64 bits because the check after each digit keeps it at most
        // limit, so the next step gives at most limit*10+9. With limit 100, "123abc" gives 1, then
        // 12, then 123, and returns 100.
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > limit) {
            return limit;
        }
    }
    return static_cast<uint32_t>(value);
}

}  // namespace vextar
