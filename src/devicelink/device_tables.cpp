/*
 * Holds the constant tables of supported HID interfaces, device types and settings pages, and
 * matches interfaces found on the system against a lock-guarded working copy of the interface
 * table. Discovery turns each listed path into a candidate with the path parsers, pre-filters it
 * by address with MatchesByPath, opens it to learn its usage page and usage, and binds the first
 * free matching row with MatchAndBind. A bound row keeps its path and connected flag until Unbind
 * or CheckPresence clears it. PartnerConnected pairs a row with the same channel reached over the
 * other link. The type and page tables are parallel, indexed by device type.
 */
#include "devicelink/device_tables.h"

#include "devicelink/hid_interface.h"

namespace vextar {

// A function-local static, so the table is built once, on first call, with thread-safe
// initialisation, and every caller shares the same array. Each product of the main vendor has a
// command row (collection 4) and a notify row (collection 3). The headset has a single command row
// on interface 3, collection 0. Partners pair keyboard rows 0↔2 and 1↔3 and mouse rows 4↔6 and
// 5↔7, each pair naming the other.
const std::array<HidInterfaceRow, kInterfaceRowCount>& InterfaceTable() {
    static const std::array<HidInterfaceRow, kInterfaceRowCount> table = {{
        // Rows in this order: the first match wins. A partner is the same
        // channel of the device reached the other way (cable or receiver).
        {.vendorId = kVendorMain,
         .productId = kProductKeyboard,
         .interfaceNumber = 1,
         .collectionNumber = 4,
         .kind = kKindKeyboard,
         .channel = kChannelCommand,
         .connected = 0,
         .usagePage = 0xFF1C,
         .usage = 0x0092,
         .hasPartner = 1,
         .partnerRow = 2,
         .path = {}},
        {.vendorId = kVendorMain,
         .productId = kProductKeyboard,
         .interfaceNumber = 1,
         .collectionNumber = 3,
         .kind = kKindKeyboard,
         .channel = kChannelNotify,
         .connected = 0,
         .usagePage = 0x000C,
         .usage = 0x0001,
         .hasPartner = 1,
         .partnerRow = 3,
         .path = {}},
        {.vendorId = kVendorMain,
         .productId = kProductKeyboardReceiver,
         .interfaceNumber = 1,
         .collectionNumber = 4,
         .kind = kKindKeyboardReceiver,
         .channel = kChannelCommand,
         .connected = 0,
         .usagePage = 0xFF1C,
         .usage = 0x0092,
         .hasPartner = 1,
         .partnerRow = 0,
         .path = {}},
        {.vendorId = kVendorMain,
         .productId = kProductKeyboardReceiver,
         .interfaceNumber = 1,
         .collectionNumber = 3,
         .kind = kKindKeyboardReceiver,
         .channel = kChannelNotify,
         .connected = 0,
         .usagePage = 0x000C,
         .usage = 0x0001,
         .hasPartner = 1,
         .partnerRow = 1,
         .path = {}},
        {.vendorId = kVendorMain,
         .productId = kProductMouse,
         .interfaceNumber = 1,
         .collectionNumber = 4,
         .kind = kKindMouse,
         .channel = kChannelCommand,
         .connected = 0,
         .usagePage = 0xFF1C,
         .usage = 0x0092,
         .hasPartner = 1,
         .partnerRow = 6,
         .path = {}},
        {.vendorId = kVendorMain,
         .productId = kProductMouse,
         .interfaceNumber = 1,
         .collectionNumber = 3,
         .kind = kKindMouse,
         .channel = kChannelNotify,
         .connected = 0,
         .usagePage = 0x000C,
         .usage = 0x0001,
         .hasPartner = 1,
         .partnerRow = 7,
         .path = {}},
        {.vendorId = kVendorMain,
         .productId = kProductMouseReceiver,
         .interfaceNumber = 1,
         .collectionNumber = 4,
         .kind = kKindMouseReceiver,
         .channel = kChannelCommand,
         .connected = 0,
         .usagePage = 0xFF1C,
         .usage = 0x0092,
         .hasPartner = 1,
         .partnerRow = 4,
         .path = {}},
        {.vendorId = kVendorMain,
         .productId = kProductMouseReceiver,
         .interfaceNumber = 1,
         .collectionNumber = 3,
         .kind = kKindMouseReceiver,
         .channel = kChannelNotify,
         .connected = 0,
         .usagePage = 0x000C,
         .usage = 0x0001,
         .hasPartner = 1,
         .partnerRow = 5,
         .path = {}},
        {.vendorId = kVendorMain,
         .productId = kProductMousePad,
         .interfaceNumber = 1,
         .collectionNumber = 4,
         .kind = kKindMousePad,
         .channel = kChannelCommand,
         .connected = 0,
         .usagePage = 0xFF1C,
         .usage = 0x0092,
         .hasPartner = 0,
         .partnerRow = 0,
         .path = {}},
        {.vendorId = kVendorMain,
         .productId = kProductMousePad,
         .interfaceNumber = 1,
         .collectionNumber = 3,
         .kind = kKindMousePad,
         .channel = kChannelNotify,
         .connected = 0,
         .usagePage = 0x000C,
         .usage = 0x0001,
         .hasPartner = 0,
         .partnerRow = 0,
         .path = {}},
        {.vendorId = kVendorAudio,
         .productId = kProductHeadset,
         .interfaceNumber = 3,
         .collectionNumber = 0,
         .kind = kKindHeadset,
         .channel = kChannelCommand,
         .connected = 0,
         .usagePage = 0x000C,
         .usage = 0x0001,
         .hasPartner = 0,
         .partnerRow = 0,
         .path = {}},
    }};
    return table;
}

// Index i here is also the row's typeIndex and tabIndex, and the same i selects the page row in
// kDevicePageTable: 0 mouse, 1 keyboard, 2 mouse pad, 3 headset. Only command-channel,
// non-receiver kinds appear, so FindTypeRow returns -1 for a receiver kind or the notify channel.
const std::array<DeviceTypeRow, kDeviceTypeCount> kDeviceTypeTable = {{
    {.optionSkin = "XML\\CustomControlXML\\DeviceOption.xml",
     .tabName = "tab_header_device",
     .powerSwitchName = "device_power_switch",
     .typeName = "mouse",
     .commandName = "mouse",
     .typeIndex = 0,
     .tabIndex = 0,
     .spare = 0,
     .defaultLightIndex = 1,
     .vendorId = kVendorMain,
     .productId = kProductMouse,
     .kind = kKindMouse,
     .channel = kChannelCommand},
    {.optionSkin = "XML\\CustomControlXML\\DeviceOption.xml",
     .tabName = "tab_header_device",
     .powerSwitchName = "device_power_switch",
     .typeName = "keyboard",
     .commandName = "keyboard",
     .typeIndex = 1,
     .tabIndex = 1,
     .spare = -1,
     .defaultLightIndex = 0,
     .vendorId = kVendorMain,
     .productId = kProductKeyboard,
     .kind = kKindKeyboard,
     .channel = kChannelCommand},
    {.optionSkin = "XML\\CustomControlXML\\DeviceOption.xml",
     .tabName = "tab_header_device",
     .powerSwitchName = "device_power_switch",
     .typeName = "MousePad",
     .commandName = "mousepad",
     .typeIndex = 2,
     .tabIndex = 2,
     .spare = 1,
     .defaultLightIndex = 2,
     .vendorId = kVendorMain,
     .productId = kProductMousePad,
     .kind = kKindMousePad,
     .channel = kChannelCommand},
    {.optionSkin = "XML\\CustomControlXML\\DeviceOption.xml",
     .tabName = "tab_header_device",
     .powerSwitchName = "device_power_switch",
     .typeName = "HD",
     .commandName = "headset",
     .typeIndex = 3,
     .tabIndex = 3,
     .spare = -1,
     .defaultLightIndex = 3,
     .vendorId = kVendorAudio,
     .productId = kProductHeadset,
     .kind = kKindHeadset,
     .channel = kChannelCommand},
}};

// Parallel to kDeviceTypeTable by index; a row here describes the settings page of the type row
// with the same index.
const std::array<DevicePageRow, kDeviceTypeCount> kDevicePageTable = {{
    {.zoneCount = 15,
     .keyCount = 11,
     .powerReporting = 1,
     .extra = -1,
     .pageSkin = "XML\\DeviceXml\\mousedevice.xml",
     .lightFileBaseName = "zentor_light"},
    {.zoneCount = 170,
     .keyCount = 170,
     .powerReporting = 0,
     .extra = -1,
     .pageSkin = "XML\\DeviceXml\\keyboarddevice.xml",
     .lightFileBaseName = "zentor_light"},
    {.zoneCount = 15,
     .keyCount = 0,
     .powerReporting = 0,
     .extra = -1,
     .pageSkin = "XML\\DeviceXml\\mousepaddevice.xml",
     .lightFileBaseName = "zentor_light"},
    {.zoneCount = 13,
     .keyCount = 0,
     .powerReporting = 0,
     .extra = -1,
     .pageSkin = "XML\\DeviceXml\\hs6533device.xml",
     .lightFileBaseName = "zentor_light"},
}};

// Each parser reads at most eight hex digits after its key and keeps the low 16 bits through the
// cast; for example "vid_320F" gives 0x320F, and "&mi_01&col04" gives interface 1 and collection
// 4.
uint16_t ParseVendorId(std::string_view path) {
    return static_cast<uint16_t>(ParseHexAfterKey(path, "vid_"));
}
uint16_t ParseProductId(std::string_view path) {
    return static_cast<uint16_t>(ParseHexAfterKey(path, "pid_"));
}
uint16_t ParseInterfaceNumber(std::string_view path) {
    return static_cast<uint16_t>(ParseHexAfterKey(path, "&mi_"));
}
uint16_t ParseCollectionNumber(std::string_view path) {
    return static_cast<uint16_t>(ParseHexAfterKey(path, "&col"));
}

// Only the address fields come from the path. usagePage, usage, kind and channel stay 0 until
// BindPresentInterfaces fills the usage from the opened interface and MatchAndBind fills kind and
// channel from the table.
HidCandidate CandidateFromPath(std::string_view path) {
    HidCandidate c;
    c.vendorId = ParseVendorId(path);
    c.productId = ParseProductId(path);
    c.interfaceNumber = ParseInterfaceNumber(path);
    c.collectionNumber = ParseCollectionNumber(path);
    c.path = std::string(path);
    return c;
}

// Linear scan that returns the first matching index, or -1. For example, the main vendor's mouse
// product with kKindMouse on kChannelCommand gives 0.
int FindTypeRow(int32_t vendorId, int32_t productId, int32_t kind, int32_t channel) {
    for (std::size_t i = 0; i < kDeviceTypeTable.size(); ++i) {
        const DeviceTypeRow& t = kDeviceTypeTable[i];
        if (t.vendorId == vendorId && t.productId == productId && t.kind == kind &&
            t.channel == channel) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Matches on kind and channel rather than interface or collection number. For example, the mouse
// product with kKindMouse on kChannelNotify gives 5, its notify row.
int FindInterfaceRow(uint16_t vendorId, uint16_t productId, uint16_t kind, uint16_t channel) {
    const auto& table = InterfaceTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const HidInterfaceRow& r = table[i];
        if (r.vendorId == vendorId && r.productId == productId && r.kind == kind &&
            r.channel == channel) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool SameInterface(const HidInterfaceRow& a, const HidInterfaceRow& b) {
    return a.vendorId == b.vendorId && a.productId == b.productId &&
           a.interfaceNumber == b.interfaceNumber && a.collectionNumber == b.collectionNumber &&
           a.kind == b.kind && a.channel == b.channel && a.usagePage == b.usagePage &&
           a.usage == b.usage;
}

namespace {

// Ignores usage page and usage, so it can be used on candidates built only from a path, whose
// usage fields are still 0.
bool SameAddress(const HidInterfaceRow& r, const HidCandidate& c) {
    return r.vendorId == c.vendorId && r.productId == c.productId &&
           r.collectionNumber == c.collectionNumber && r.interfaceNumber == c.interfaceNumber;
}

bool SameAddressAndUsage(const HidInterfaceRow& r, const HidCandidate& c) {
    return SameAddress(r, c) && r.usagePage == c.usagePage && r.usage == c.usage;
}

// A row counts as free only when both the flag is clear and no path is stored.
bool Free(const HidInterfaceRow& r) {
    return r.connected == 0 && r.path.empty();
}

}  // namespace

// Starts as a copy of the constant table, so every row begins unconnected, with an empty path.
InterfaceWorkingCopy::InterfaceWorkingCopy() : rows_(InterfaceTable()) {}

// Returns a copy; an index past the end yields a default row of zeros with an empty path rather
// than failing.
HidInterfaceRow InterfaceWorkingCopy::Row(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return index < rows_.size() ? rows_[index] : HidInterfaceRow{};
}

std::vector<HidInterfaceRow> InterfaceWorkingCopy::Snapshot() const {
    std::lock_guard lock(mutex_);
    return {rows_.begin(), rows_.end()};
}

// The first pass reads only the constant table, so it needs no lock. A free row with the same
// address must then exist in the working copy. When every matching row is already bound this
// returns false, so discovery does not open an interface it has already bound.
bool InterfaceWorkingCopy::MatchesByPath(const HidCandidate& candidate) const {
    bool known = false;
    for (const HidInterfaceRow& r : InterfaceTable()) {
        if (SameAddress(r, candidate)) {
            known = true;
            break;
        }
    }
    if (!known) {
        return false;
    }
    std::lock_guard lock(mutex_);
    for (const HidInterfaceRow& r : rows_) {
        if (SameAddress(r, candidate) && Free(r)) {
            return true;
        }
    }
    return false;
}

// Unlike MatchesByPath, the usage page and usage must match too, so an interface at a known
// address with a different usage is rejected. The candidate's kind and channel are written as soon
// as the table matches, even if no free row is then found.
bool InterfaceWorkingCopy::MatchAndBind(HidCandidate& candidate, int& row) {
    bool known = false;
    for (const HidInterfaceRow& r : InterfaceTable()) {
        if (SameAddressAndUsage(r, candidate)) {
            candidate.kind = r.kind;
            candidate.channel = r.channel;
            known = true;
            break;
        }
    }
    if (!known) {
        return false;
    }
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        HidInterfaceRow& r = rows_[i];
        if (SameAddressAndUsage(r, candidate) && Free(r)) {
            // Setting both the flag and the path is what makes the row not Free, so a second
            // discovery pass skips it.
            r.connected = 1;
            r.path = candidate.path;
            row = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

// True only when none of the eleven rows is free, that is, when every interface in the table is
// bound.
bool InterfaceWorkingCopy::AllBound() const {
    std::lock_guard lock(mutex_);
    for (const HidInterfaceRow& r : rows_) {
        if (Free(r)) {
            return false;
        }
    }
    return true;
}

// Rows whose hasPartner is 0 still hold partnerRow 0, so hasPartner must be checked first. For row
// 0 the partner is row 2, whose partnerRow is 0 again; the result is true only when row 2 is
// connected and has a path.
bool InterfaceWorkingCopy::PartnerConnected(int row) const {
    std::lock_guard lock(mutex_);
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
        return false;
    }
    const HidInterfaceRow& r = rows_[static_cast<std::size_t>(row)];
    if (r.hasPartner == 0 || r.partnerRow >= rows_.size()) {
        return false;
    }
    const HidInterfaceRow& p = rows_[r.partnerRow];
    return p.connected != 0 && !p.path.empty() && p.partnerRow == row;
}

// Clears the row whatever its state; the result reports whether it was bound before.
bool InterfaceWorkingCopy::Unbind(int row) {
    std::lock_guard lock(mutex_);
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
        return false;
    }
    HidInterfaceRow& r = rows_[static_cast<std::size_t>(row)];
    const bool wasBound = !Free(r);
    r.connected = 0;
    r.path.clear();
    return wasBound;
}

// Takes a snapshot of the bound rows under the lock, then calls `present` unlocked, because that
// call may open the device.
std::vector<int> InterfaceWorkingCopy::CheckPresence(
    const std::function<bool(const std::string&)>& present) {
    std::vector<std::pair<int, std::string>> bound;
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (rows_[i].connected != 0) {
                bound.emplace_back(static_cast<int>(i), rows_[i].path);
            }
        }
    }
    std::vector<int> lost;
    for (const auto& [index, path] : bound) {
        if (present(path)) {
            continue;
        }
        // The lock was released while `present` ran, so the row may have been unbound or rebound
        // to another path meanwhile. It is cleared and reported only if it still holds the path
        // that was tested.
        std::lock_guard lock(mutex_);
        HidInterfaceRow& r = rows_[static_cast<std::size_t>(index)];
        if (r.connected != 0 && r.path == path) {
            r.connected = 0;
            r.path.clear();
            lost.push_back(index);
        }
    }
    return lost;
}

// `listed` is set before the early return, so a caller can tell a failed listing apart from a
// listing in which nothing new matched.
std::vector<int> BindPresentInterfaces(InterfaceWorkingCopy& rows,
                                       const std::shared_ptr<platform::IHidBackend>& backend,
                                       bool* listed) {
    std::vector<int> bound;
    CHidInterface lister(backend);
    const bool ok = lister.EnumeratePaths();
    if (listed != nullptr) {
        *listed = ok;
    }
    if (!ok) {
        return bound;
    }
    while (std::optional<std::string> path = lister.NextPath()) {
        HidCandidate candidate = CandidateFromPath(*path);
        if (!rows.MatchesByPath(candidate)) {
            continue;
        }
        // The probe is opened for reading only. It is closed by its destructor at the end of each
        // loop pass, so no handle outlives discovery.
        CHidInterface probe(backend);
        if (!probe.Open(*path, true, false, true, false)) {
            continue;
        }
        // The vendor and product reported by the opened interface replace those parsed from the
        // path. The usage page and usage are known only now, and MatchAndBind needs them to match
        // a row.
        candidate.vendorId = probe.attributes.VendorID;
        candidate.productId = probe.attributes.ProductID;
        candidate.usagePage = probe.capabilities.UsagePage;
        candidate.usage = probe.capabilities.Usage;
        int row = -1;
        if (rows.MatchAndBind(candidate, row)) {
            bound.push_back(row);
        }
    }
    return bound;
}

// Read and write are both false, so the backend is asked for access 0. The probe is closed by its
// destructor on return.
bool HidPathPresent(const std::shared_ptr<platform::IHidBackend>& backend,
                    const std::string& path) {
    CHidInterface probe(backend);
    return probe.Open(path, false, false, true, false);
}

}  // namespace vextar
