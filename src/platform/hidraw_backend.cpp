/*
 * Finds and opens hidraw devices from sysfs and /dev, under roots that can be changed. Enumerate
 * lists the numeric hidraw entries in node-number order and reads each one through ReadNodeInfo.
 * It then emits one path per top-level collection through MakePath, skipping nodes that fail to
 * read. Open splits a path, rereads its node, and accepts it only if the kernel instance name and
 * a regenerated path still match. It then returns an identity-only handle, or opens the node
 * through registry_ under a key made of node, instance and access mode. A process-wide default
 * backend sits behind a mutex.
 */
#include "platform/hidraw_backend.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/log.h"

namespace vextar::platform {

namespace fs = std::filesystem;

namespace {

// Reads at most `limit` bytes. It asks for one byte more, so a file that yields limit+1 bytes is
// refused as too large instead of being silently cut. With limit 64, a 70-byte file reads 65 bytes
// and returns false. On success `out` holds exactly the bytes read; on failure it may be left
// partly filled.
bool ReadSmallFile(const fs::path& path, std::string& out, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(limit + 1, '\0');
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    const std::streamsize n = in.gcount();
    if (n < 0 || static_cast<std::size_t>(n) > limit || in.bad()) {
        return false;
    }
    out.resize(static_cast<std::size_t>(n));
    return true;
}

bool ParseHex(std::string_view text, uint32_t& value) {
    // sysfs values end in a newline, so trailing newlines and spaces are dropped. Leading ones
    // still make the parse fail.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    // At most eight hex digits, so the value always fits in 32 bits and cannot overflow. An empty
    // string fails, and so does a "0x" prefix, since 'x' is not a digit.
    if (text.empty() || text.size() > 8) {
        return false;
    }
    value = 0;
    for (char c : text) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return false;
        }
        value = value * 16 + digit;
    }
    return true;
}

// "hidraw" followed by digits only: a path part we may join to a folder.
bool IsNodeName(std::string_view name) {
    // Accepts "hidraw" plus one to six digits; "hidraw" alone, "hidraw12a" and "hidraw1234567" are
    // refused. The length bound also keeps NodeNumber's result small.
    constexpr std::string_view kPrefix = "hidraw";
    if (name.size() <= kPrefix.size() || name.size() > kPrefix.size() + 6 ||
        name.substr(0, kPrefix.size()) != kPrefix) {
        return false;
    }
    return std::all_of(name.begin() + kPrefix.size(), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Skips the six characters of "hidraw", so call it only on names that IsNodeName accepted.
// "hidraw10" gives 10.
unsigned long NodeNumber(const std::string& name) {
    return std::strtoul(name.c_str() + 6, nullptr, 10);
}

// Empty fields between separators are kept, but a trailing separator adds no empty last field:
// "a::b:" gives "a", "", "b".
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep)) {
        parts.push_back(part);
    }
    return parts;
}

}  // namespace

HidrawBackend::HidrawBackend(std::string sysRoot, std::string devRoot)
    : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)) {}

bool HidrawBackend::ReadNodeInfo(const std::string& node, HidrawNodeInfo& info,
                                 std::string& error) const {
    // Resets the output first, so a failed read leaves no values from an earlier node.
    info = HidrawNodeInfo{};
    info.node = node;
    std::error_code ec;
    const fs::path classDir = fs::path(sysRoot_) / "class" / "hidraw" / node;
    // canonical resolves the class entry's device link to the HID device's real sysfs folder. Its
    // last component is the kernel's HID device name, which Open compares with a path's last part.
    const fs::path device = fs::canonical(classDir / "device", ec);
    if (ec) {
        error = "no HID device behind " + node;
        return false;
    }
    info.instance = device.filename().string();

    std::string uevent;
    if (!ReadSmallFile(device / "uevent", uevent, 64 * 1024)) {
        error = "cannot read the uevent of " + node;
        return false;
    }
    bool haveId = false;
    // Only well-formed HID_ID lines count, and when several appear the last good one wins.
    // "HID_ID=0003:0000320F:00007074" gives bus 3, vendor 0x320F and product 0x7074; each 32-bit
    // value is cut to 16 bits.
    for (const std::string& line : Split(uevent, '\n')) {
        if (line.rfind("HID_ID=", 0) != 0) {
            continue;
        }
        const std::vector<std::string> ids = Split(line.substr(7), ':');
        uint32_t bus = 0;
        uint32_t vendor = 0;
        uint32_t product = 0;
        if (ids.size() == 3 && ParseHex(ids[0], bus) && ParseHex(ids[1], vendor) &&
            ParseHex(ids[2], product)) {
            info.bus = static_cast<uint16_t>(bus);
            info.vendorId = static_cast<uint16_t>(vendor);
            info.productId = static_cast<uint16_t>(product);
            haveId = true;
        }
    }
    if (!haveId) {
        error = "no HID_ID in the uevent of " + node;
        return false;
    }

    std::string descriptor;
    // The descriptor is capped at hid::kMaxDescriptorBytes; a larger file fails the read.
    if (!ReadSmallFile(device / "report_descriptor", descriptor, hid::kMaxDescriptorBytes)) {
        error = "cannot read the report descriptor of " + node;
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(descriptor.data());
    if (!hid::ParseReportDescriptor(std::span(bytes, descriptor.size()), info.descriptor, error)) {
        // Prefixes the parser's own message so that the reason names the node.
        error = "report descriptor of " + node + ": " + error;
        return false;
    }

    // The USB interface above the HID device, and the USB device above it.
    const fs::path usbInterface = device.parent_path();
    std::string text;
    uint32_t value = 0;
    // Interface number and version are optional. A node that lacks them keeps interfaceNumber -1
    // and version 0 and still succeeds. bcdDevice is looked for only when bInterfaceNumber was
    // read, and both files are parsed as hex.
    if (ReadSmallFile(usbInterface / "bInterfaceNumber", text, 64) && ParseHex(text, value)) {
        info.interfaceNumber = static_cast<int>(value & 0xFFU);
        if (ReadSmallFile(usbInterface.parent_path() / "bcdDevice", text, 64) &&
            ParseHex(text, value)) {
            info.version = static_cast<uint16_t>(value);
        }
    }
    return true;
}

// The longest ids form, with a full size_t collection number, stays well under the 64-byte buffer,
// so no piece is cut.
std::string HidrawBackend::MakePath(const HidrawNodeInfo& info, std::size_t collection) {
    char ids[64];
    int n = std::snprintf(ids, sizeof ids, "vid_%04x&pid_%04x", info.vendorId, info.productId);
    if (info.interfaceNumber >= 0) {
        n += std::snprintf(ids + n, sizeof ids - static_cast<std::size_t>(n), "&mi_%02x",
                           static_cast<unsigned>(info.interfaceNumber));
    }
    // The collection suffix counts from 1 and is added only when a node has more than one
    // top-level collection. The third of three collections (index 2) gets "&col03". A
    // single-collection path has no suffix at all.
    if (info.descriptor.collections.size() > 1) {
        std::snprintf(ids + n, sizeof ids - static_cast<std::size_t>(n), "&col%02zx",
                      collection + 1);
    }
    return "hidraw#" + std::string(ids) + "#" + info.node + "#" + info.instance;
}

// Returns true with an empty list when the hidraw class folder does not exist. It returns false
// only when the folder cannot be checked or listed.
bool HidrawBackend::Enumerate(std::vector<std::string>& paths) {
    paths.clear();
    const fs::path classDir = fs::path(sysRoot_) / "class" / "hidraw";
    std::error_code ec;
    if (!fs::exists(classDir, ec)) {
        return !ec;  // no hidraw at all: nothing present
    }
    std::vector<std::string> nodes;
    // increment(ec) is used instead of ++, so a listing error ends the loop through ec rather than
    // throwing.
    for (fs::directory_iterator it(classDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (IsNodeName(name)) {
            nodes.push_back(std::move(name));
        }
    }
    if (ec) {
        VEXTAR_LOG_WARNING("cannot list %s: %s", classDir.c_str(), ec.message().c_str());
        return false;
    }
    // Sorting numerically gives a stable order with hidraw2 before hidraw10, which a string sort
    // would reverse.
    std::sort(nodes.begin(), nodes.end(), [](const std::string& a, const std::string& b) {
        return NodeNumber(a) < NodeNumber(b);
    });
    for (const std::string& node : nodes) {
        HidrawNodeInfo info;
        std::string error;
        // A node that vanished or has an unreadable descriptor is left out at debug level, so one
        // bad node does not fail the whole list.
        if (!ReadNodeInfo(node, info, error)) {
            VEXTAR_LOG_DEBUG("skipping %s: %s", node.c_str(), error.c_str());
            continue;
        }
        for (std::size_t c = 0; c < info.descriptor.collections.size(); ++c) {
            paths.push_back(MakePath(info, c));
        }
    }
    return true;
}

// A path is accepted only as four '#'-separated parts with a well-formed node name, so parts[2]
// cannot name anything outside the hidraw folders.
HidOpenResult HidrawBackend::Open(const std::string& path, HidAccess access) {
    HidOpenResult result;
    const std::vector<std::string> parts = Split(path, '#');
    if (path.size() > kMaxHidPathLength || parts.size() != 4 || parts[0] != "hidraw" ||
        !IsNodeName(parts[2])) {
        result.error = HidOpenError::InvalidPath;
        result.message = "not a hidraw device path: " + path;
        return result;
    }
    HidrawNodeInfo info;
    std::string error;
    // The instance check catches a node number that a different device took after a replug: the
    // old path then reports NotFound.
    if (!ReadNodeInfo(parts[2], info, error) || info.instance != parts[3]) {
        result.error = HidOpenError::NotFound;
        result.message = "device is not present: " + path;
        return result;
    }
    // Find the collection the path names.
    std::size_t collection = info.descriptor.collections.size();
    for (std::size_t c = 0; c < info.descriptor.collections.size(); ++c) {
        if (MakePath(info, c) == path) {
            collection = c;
            break;
        }
    }
    if (collection == info.descriptor.collections.size()) {
        result.error = HidOpenError::NotFound;
        result.message = "device is not present: " + path;
        return result;
    }
    HidIdentity identity{info.vendorId, info.productId, info.version,
                         info.descriptor.collections[collection]};
    // HidAccess::None opens no file. The handle carries only ids, version and collection, so no
    // device permission is needed.
    if (access == HidAccess::None) {
        result.handle = MakeIdentityHandle(std::move(identity));
        return result;
    }

    const std::string devicePath = (fs::path(devRoot_) / info.node).string();
    const bool writable = HasWrite(access);
    // Handed to registry_.Acquire together with `result`. On failure it classifies errno into
    // `failure` and returns null. O_NONBLOCK keeps reads from blocking, and O_CLOEXEC keeps the
    // descriptor out of child processes.
    auto open = [&](HidOpenResult& failure) -> std::shared_ptr<HidNode> {
        const int flags = (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC;
        UniqueFd fd(::open(devicePath.c_str(), flags));
        if (!fd.Valid()) {
            const int err = errno;
            // EACCES and EPERM point at missing udev permissions. ENOENT, ENODEV and ENXIO mean
            // the node went away between ReadNodeInfo and the open.
            if (err == EACCES || err == EPERM) {
                failure.error = HidOpenError::PermissionDenied;
                failure.message = "permission denied opening " + devicePath +
                                  ": install the udev rule packaging/udev/" + kUdevRuleName +
                                  " (see README) and plug the device in again";
            } else if (err == ENOENT || err == ENODEV || err == ENXIO) {
                failure.error = HidOpenError::NotFound;
                failure.message = "device is not present: " + devicePath;
            } else {
                failure.error = HidOpenError::Failed;
                failure.message = "cannot open " + devicePath + ": " + std::strerror(err);
            }
            return nullptr;
        }
        return std::make_shared<HidNode>(std::move(fd), info.descriptor, info.vendorId,
                                         info.productId, info.version);
    };
    // Readers and writers share one read-write descriptor; a read-only open
    // gets a descriptor of its own so that it needs no write permission.
    const std::string key = info.node + "#" + info.instance + (writable ? "#rw" : "#r");
    // When no node comes back, Open returns `result` as the open callback or the registry left it.
    std::shared_ptr<HidNode> node = registry_.Acquire(key, open, result);
    if (!node) {
        return result;
    }
    // The handle is bound to the one collection the path named and to the requested access.
    result.handle = HidNode::MakeHandle(node, collection, access);
    return result;
}

namespace {

std::mutex& DefaultBackendMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<IHidBackend>& DefaultBackendSlot() {
    static std::shared_ptr<IHidBackend> backend;
    return backend;
}

}  // namespace

// Creates the default HidrawBackend, rooted at /sys and /dev, on first use. The mutex makes that
// creation and any replacement by SetDefaultHidBackend exclusive. Callers hold a shared_ptr, so a
// backend replaced later stays alive while they keep it.
std::shared_ptr<IHidBackend> DefaultHidBackend() {
    std::lock_guard lock(DefaultBackendMutex());
    std::shared_ptr<IHidBackend>& slot = DefaultBackendSlot();
    if (!slot) {
        slot = std::make_shared<HidrawBackend>();
    }
    return slot;
}

// Replaces the process default, for example with a test backend. Passing null makes the next
// DefaultHidBackend call create a fresh HidrawBackend.
void SetDefaultHidBackend(std::shared_ptr<IHidBackend> backend) {
    std::lock_guard lock(DefaultBackendMutex());
    DefaultBackendSlot() = std::move(backend);
}

}  // namespace vextar::platform

namespace vextar::platform {

// A node part that is empty, contains '/', or is "." or ".." gives no lock file, so the lock path
// always stays directly inside devRoot_.
std::optional<DeviceLockFile> HidrawBackend::LockFileOf(const std::string& path) const {
    const std::string node = PathNodePart(path);
    if (node.empty() || node.find('/') != std::string::npos || node == "." || node == "..") {
        return std::nullopt;
    }
    return DeviceLockFile{(fs::path(devRoot_) / node).string(), false};
}

// Returns the third '#'-separated field, so "hidraw#vid_0001&pid_0002#hidraw3#0003:0001:0002.0001"
// gives "hidraw3". With fewer than two '#' it returns empty. With no third '#' it returns the rest
// of the string.
std::string PathNodePart(std::string_view path) {
    std::size_t start = 0;
    for (int field = 0; field < 2; ++field) {
        const std::size_t hash = path.find('#', start);
        if (hash == std::string_view::npos) {
            return {};
        }
        start = hash + 1;
    }
    const std::size_t end = std::min(path.find('#', start), path.size());
    return std::string(path.substr(start, end - start));
}

}  // namespace vextar::platform
