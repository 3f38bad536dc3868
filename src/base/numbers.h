#pragma once

// Whole numbers as users and other programs type them: decimal, or 0x and
// hexadecimal digits, with nothing before or after.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vextar {

// A signed 64-bit number with an optional "-"; nullopt unless the whole text
// is one within range.
std::optional<int64_t> ParseInt64(std::string_view text);

// An unsigned number up to `max` (no sign); nullopt otherwise.
std::optional<uint32_t> ParseNumber(std::string_view text, uint32_t max);

// Four lower-case hexadecimal digits of the low 16 bits: "320f".
std::string Hex4(unsigned value);

// Bytes as two lower-case hexadecimal digits each, `perLine` to a line,
// each line ending in a line feed: "0a 1b\n".
std::string HexLines(std::span<const uint8_t> bytes, std::size_t perLine);

}  // namespace vextar
