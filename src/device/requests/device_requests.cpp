// The device requests: the information block, settings memory and the key
// table, by the same command sequences as the pages.

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "device/key_codes.h"
#include "device/requests/requests.h"
#include "devicelink/device_tables.h"
#include "macro/macro_library.h"
#include "profile/paths.h"

namespace vextar::requests {
namespace {

// Pairs hex digits into bytes. Space, colon and hyphen may separate bytes but may not split one.
// "0a:ff" gives {0x0a, 0xff}, while "0a:f" and text that is empty or only separators give nullopt.
std::optional<std::vector<uint8_t>> ParseHexBytes(const std::string& text) {
    std::vector<uint8_t> bytes;
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == ':' || c == '-') {
            if (high >= 0) {
                return std::nullopt;  // half a byte before a separator
            }
            continue;
        }
        int d = -1;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        }
        if (d < 0) {
            return std::nullopt;
        }
        if (high < 0) {
            high = d;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    if (high >= 0 || bytes.empty()) {
        return std::nullopt;
    }
    return bytes;
}

// Returns kExitDeviceOrFile so callers can return its result directly.
int Failed(std::ostream& err, const std::string& what, int32_t result) {
    err << "vextarctl: " << what << ": " << ResultText(result) << "\n";
    return kExitDeviceOrFile;
}

// Little-endian: bytes 0x34, 0x12 at `at` give 0x1234. The caller must keep at + 1 inside `b`.
uint16_t Little16(std::span<const uint8_t> b, std::size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

int RunDeviceRequest(IDeviceAccess& access, const std::string& command,
                     std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    struct Shape {
        const char* name;
        std::size_t args;
        const char* usage;
    };
    // Each command's exact argument count and the usage text shown when that count is wrong. A
    // command not listed returns -1, so other handlers may take it.
    static constexpr Shape kShapes[] = {{"info", 1, "info takes one TYPE"},
                                        {"read", 3, "read takes TYPE OFFSET LENGTH"},
                                        {"write", 3, "write takes TYPE OFFSET HEX"},
                                        {"keys", 1, "keys takes TYPE [--names]"}};
    const Shape* shape = nullptr;
    for (const Shape& s : kShapes) {
        if (command == s.name) {
            shape = &s;
        }
    }
    if (shape == nullptr) {
        return -1;
    }
    // keys takes --names after its TYPE.
    bool names = false;
    // "--names" counts only as the second word of keys. It is dropped here so the count check
    // below sees the single TYPE.
    if (command == "keys" && args.size() == 2 && args[1] == "--names") {
        names = true;
        args = args.first(1);
    }
    if (args.size() != shape->args) {
        return UsageError(err, shape->usage);
    }
    // Check the arguments before touching any device.
    std::optional<uint32_t> offset;
    std::optional<uint32_t> length;
    std::optional<std::vector<uint8_t>> bytes;
    if (command == "read" || command == "write") {
        offset = ParseNumber(args[1], 0xFFFF);
        if (!offset) {
            return UsageError(err, "OFFSET must be a number from 0 to 65535");
        }
    }
    if (command == "read") {
        // The limits passed to ParseNumber are 4096 for read lengths and 0xFFFF for offsets; a
        // zero length is refused separately.
        length = ParseNumber(args[2], 4096);
        if (!length || *length == 0) {
            return UsageError(err, "LENGTH must be a number from 1 to 4096");
        }
    }
    if (command == "write") {
        bytes = ParseHexBytes(args[2]);
        if (!bytes || bytes->size() > 4096) {
            return UsageError(err, "HEX must be whole bytes in hexadecimal, at most 4096");
        }
    }
    // Device memory is addressed by 16-bit offsets: the range may not pass
    // the last one.
    if (offset) {
        const uint32_t count = length ? *length : static_cast<uint32_t>(bytes->size());
        // The last byte is offset + count − 1, and count is at least 1. Offset 65530 with length
        // 10 ends at 65539 and is refused. The sum cannot overflow 32 bits, because offset ≤ 65535
        // and count ≤ 4096.
        if (*offset + count - 1 > 0xFFFFU) {
            return UsageError(err, "OFFSET + " + std::string(length ? "LENGTH" : "the bytes") +
                                       " must stay within offset 65535: this range ends at " +
                                       std::to_string(*offset + count - 1));
        }
    }
    const std::optional<std::size_t> type = DeviceTypeOf(args[0]);
    if (!type) {
        return UsageError(
            err, "unknown device type '" + args[0] + "' (mouse, keyboard, mousepad or headset)");
    }
    int status = kExitOk;
    CDeviceLink* found = access.Link(*type, err, status);
    if (found == nullptr) {
        return status;
    }
    CDeviceLink& link = *found;
    // Labels each failure with the command followed by the type's table name.
    const std::string what = command + " " + kDeviceTypeTable[*type].typeName;

    if (command == "info") {
        std::array<uint8_t, kInfoBlockSize> info{};
        // Every transfer runs inside the link's command sequence, and the sequence's result is
        // what gets checked.
        const int32_t r = link.RunSequence([&] { return link.ReadInfo(info); });
        if (r != kResultOk) {
            return Failed(err, what, r);
        }
        // Byte 5 is the key count and byte 6 the macro memory in 128-byte units (4 prints 512).
        // Bytes 9-10, 12-13 and 14-15 are little-endian words and byte 11 is a single byte.
        out << "key_count=" << static_cast<unsigned>(info[5]) << "\n"
            << "macro_memory=" << static_cast<unsigned>(info[6]) * 128U << "\n"
            << "sensor=0x" << Hex4(Little16(info, 9)) << "\n"
            << "dpi_step=" << static_cast<unsigned>(info[11]) << "\n"
            << "highest_dpi_step=" << Little16(info, 12) << "\n"
            << "lowest_dpi=" << Little16(info, 14) << "\n"
            << "raw=" << HexLines(info, info.size());
        return kExitOk;
    }
    if (command == "read") {
        std::vector<uint8_t> buffer(*length);
        const int32_t r = link.RunSequence([&] { return link.ReadMemory(buffer, *offset); });
        if (r != kResultOk) {
            return Failed(err, what, r);
        }
        out << HexLines(buffer, 16);
        return kExitOk;
    }
    if (command == "write") {
        const int32_t r = link.RunSequence([&] { return link.WriteMemory(*bytes, *offset); });
        // Whatever reached the device, the model reads it back.
        access.DeviceWritten(*type);
        if (r != kResultOk) {
            return Failed(err, what, r);
        }
        return kExitOk;
    }
    // keys: the information block says how many keys the table holds.
    std::vector<uint8_t> keys;
    const int32_t r = link.RunSequence([&] {
        std::array<uint8_t, kInfoBlockSize> info{};
        if (const int32_t got = link.ReadInfo(info); got != kResultOk) {
            return got;
        }
        // Three bytes per key, capped at kMaxBlockSize: 11 keys give 33 bytes. The block size is
        // set before ReadKeys so that the read asks for exactly the table.
        const auto size = static_cast<uint16_t>(std::min<unsigned>(info[5] * 3U, kMaxBlockSize));
        link.SetBlockSize(size);
        keys.assign(size, 0);
        return link.ReadKeys(keys);
    });
    if (r != kResultOk) {
        return Failed(err, what, r);
    }
    // Numbered from 1, as the user counts them; the name, as language
    // keys joined with "+", or the macro's own name.
    std::vector<std::string> macros;
    // Macro names are loaded only for --names. When the folder or the list cannot be read, the
    // list stays empty and macros get no names of their own.
    if (names) {
        std::error_code error;
        const std::string folder = paths::DeviceFolder(kDeviceTypeTable[*type].typeName, error);
        MacroLibrary library(folder);
        if (!folder.empty() && library.LoadMacroList() == MacroStatus::Ok) {
            for (const MacroEntry& entry : library.Entries()) {
                macros.push_back(entry.name);
            }
        }
    }
    // `k + 2 < size` stops at the last whole triple, and trailing bytes are not printed. Key
    // numbers are k / 3 + 1, and a key with no name prints "-".
    for (std::size_t k = 0; k + 2 < keys.size(); k += 3) {
        char line[32];
        std::snprintf(line, sizeof line, "%zu: %02x %02x %02x", k / 3 + 1, keys[k], keys[k + 1],
                      keys[k + 2]);
        out << line;
        if (names) {
            std::string name;
            for (const std::string& part :
                 keys::AssignmentName(keys[k], keys[k + 1], keys[k + 2], macros)) {
                name += (name.empty() ? "" : "+") + part;
            }
            out << " " << (name.empty() ? "-" : name);
        }
        out << "\n";
    }
    return kExitOk;
}

}  // namespace vextar::requests
