/*
 * Parses signed decimal or 0x-prefixed hex integers with exact overflow checks, bounds unsigned
 * parses, and formats bytes and 16-bit values as lowercase hex.
 */
#include "base/numbers.h"

#include <cstdio>
#include <limits>

namespace vextar {

std::optional<int64_t> ParseInt64(std::string_view digits) {
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative) {
        digits.remove_prefix(1);
    }
    int base = 10;
    // The prefix needs at least one digit after it, so "0x" stays as is and fails on 'x'.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    // The magnitude, up to 2^63 (the most negative value).
    constexpr uint64_t kLimit = uint64_t{1} << 63;
    uint64_t value = 0;
    for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        }
        if (d < 0) {
            return std::nullopt;
        }
        const auto b = static_cast<uint64_t>(base);
        // Checks value*b+d <= 2^63 without overflow; the magnitude 2^63 is only allowed for
        // "-9223372036854775808", which gives the minimum, while "9223372036854775808" fails.
        if (value > (kLimit - static_cast<uint64_t>(d)) / b) {
            return std::nullopt;
        }
        value = value * b + static_cast<uint64_t>(d);
    }
    if (negative) {
        return value == kLimit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(value);
    }
    if (value == kLimit) {
        return std::nullopt;
    }
    return static_cast<int64_t>(value);
}

std::optional<uint32_t> ParseNumber(std::string_view text, uint32_t max) {
    // A leading minus is refused here, so "-0" fails; hex input is accepted and max is inclusive.
    if (text.empty() || text[0] == '-') {
        return std::nullopt;
    }
    const std::optional<int64_t> value = ParseInt64(text);
    if (!value || *value > static_cast<int64_t>(max)) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(*value);
}

std::string HexLines(std::span<const uint8_t> bytes, std::size_t perLine) {
    std::string out;
    char two[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
        // A newline ends each full line and the last byte, else a space: three bytes with perLine
        // 2 give "01 02\n03\n".
        out += (i + 1) % perLine == 0 || i + 1 == bytes.size() ? '\n' : ' ';
    }
    return out;
}

std::string Hex4(unsigned value) {
    char text[8];
    // Only the low 16 bits are printed, so 0x12345 gives "2345".
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFFU);
    return text;
}

}  // namespace vextar
