/*
 * Defines the simulated peripherals a run can start with and registers them in a SimHidBackend.
 * kCatalog gives each device a name, a model name, vendor and product ids, a receiver flag and a
 * kind. AddSimulatedDevices turns a comma-separated list into catalogue entries and checks the
 * list and the faults. For each entry it then creates or reuses the PeripheralModel of its model
 * name, wraps it in command or receiver firmware, and adds a SimDeviceSpec whose interfaces carry
 * copies of the report descriptors below. NotificationRouteOf tells sim control where a device's
 * consumer-key reports go.
 */
#include "sim/sim_catalog.h"

#include "devicelink/device_tables.h"

#include <algorithm>
#include <array>
#include <sstream>

namespace vextar::sim {

namespace descriptors {
namespace {

// Given to the mouse kind as interface 0, with no firmware behind it.
constexpr uint8_t kBootMouse[] = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01,              // Generic Desktop, Mouse, Application
    0x09, 0x01, 0xA1, 0x00,                          // Pointer, Physical
    0x05, 0x09, 0x19, 0x01, 0x29, 0x05,              // Buttons 1..5
    0x15, 0x00, 0x25, 0x01, 0x95, 0x05, 0x75, 0x01,  //
    0x81, 0x02,                                      // Input (Data, Var, Abs)
    0x95, 0x01, 0x75, 0x03, 0x81, 0x01,              // padding
    0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09, 0x38,  // X, Y, Wheel
    0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x03,  //
    0x81, 0x06,                                      // Input (Data, Var, Rel)
    0xC0, 0xC0,
};

// Given to the keyboard kind as interface 0, with no firmware behind it.
constexpr uint8_t kBootKeyboard[] = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01,              // Generic Desktop, Keyboard
    0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7,              // modifiers
    0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08,  //
    0x81, 0x02,                                      //
    0x95, 0x01, 0x75, 0x08, 0x81, 0x01,              // reserved byte
    0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01,  // LEDs
    0x29, 0x05, 0x91, 0x02,                          //
    0x95, 0x01, 0x75, 0x03, 0x91, 0x01,              // LED padding
    0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65,  // six keys
    0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00,  //
    0xC0,
};

// Command interface of every entry except the headset. The backend lists each of its collections
// as a separate path of the same interface, and all of them reach the entry's firmware.
constexpr uint8_t kCommandInterface[] = {
    // Collection 1: keyboard keys, report 1.
    0x05,
    0x01,
    0x09,
    0x06,
    0xA1,
    0x01,
    0x85,
    0x01,  //
    0x05,
    0x07,
    0x19,
    0xE0,
    0x29,
    0xE7,
    0x15,
    0x00,  //
    0x25,
    0x01,
    0x75,
    0x01,
    0x95,
    0x08,
    0x81,
    0x02,  //
    0x95,
    0x01,
    0x75,
    0x08,
    0x81,
    0x01,  //
    0x95,
    0x06,
    0x75,
    0x08,
    0x15,
    0x00,
    0x25,
    0x65,  //
    0x19,
    0x00,
    0x29,
    0x65,
    0x81,
    0x00,
    0xC0,  //
    // Collection 2: system control, report 2.
    0x05,
    0x01,
    0x09,
    0x80,
    0xA1,
    0x01,
    0x85,
    0x02,  //
    0x19,
    0x81,
    0x29,
    0x83,
    0x15,
    0x00,
    0x25,
    0x01,  //
    0x75,
    0x01,
    0x95,
    0x03,
    0x81,
    0x02,  //
    0x95,
    0x05,
    0x81,
    0x01,
    0xC0,  //
    // Collection 3: consumer control, report 3. Its usages reach 0x1FFF: the
    // mouse tells of profile and DPI changes with codes 0x0401..0x11FF.
    0x05,
    0x0C,
    0x09,
    0x01,
    0xA1,
    0x01,
    0x85,
    0x03,  //
    0x15,
    0x00,
    0x26,
    0xFF,
    0x1F,
    0x19,
    0x00,
    0x2A,  //
    0xFF,
    0x1F,
    0x75,
    0x10,
    0x95,
    0x01,
    0x81,
    0x00,  //
    0xC0,  //
    // Collection 4: command frames, report 4, 63 bytes each way.
    0x06,
    0x1C,
    0xFF,
    0x09,
    0x92,
    0xA1,
    0x01,
    0x85,  //
    0x04,
    0x09,
    0x01,
    0x15,
    0x00,
    0x26,
    0xFF,
    0x00,  //
    0x75,
    0x08,
    0x95,
    0x3F,
    0x81,
    0x02,
    0x09,
    0x02,  //
    0x95,
    0x3F,
    0x91,
    0x02,
    0xC0,
};

// The headset's only descriptor. RouteOf sends the headset's consumer-key notifications here as
// report 1.
constexpr uint8_t kHeadset[] = {
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01,              // Consumer Control
    0x85, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x02,        // report 1: consumer keys
    0x19, 0x00, 0x2A, 0xFF, 0x02, 0x75, 0x10, 0x95,  //
    0x01, 0x81, 0x00,                                //
    0x85, 0x04, 0x06, 0x1C, 0xFF, 0x09, 0x01,        // report 4: command frames
    0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95,  //
    0x3F, 0x81, 0x02, 0x09, 0x02, 0x91, 0x02,        //
    0x85, 0xFF, 0x09, 0x03, 0x95, 0x10, 0x91, 0x02,  // report 0xFF: LED output
    0xC0,
};

}  // namespace

// These return views of the tables without copying. AddSimulatedDevices copies them with Copy
// because each interface spec holds its descriptor as a vector.
std::span<const uint8_t> BootMouse() {
    return kBootMouse;
}
std::span<const uint8_t> BootKeyboard() {
    return kBootKeyboard;
}
std::span<const uint8_t> CommandInterface() {
    return kCommandInterface;
}
std::span<const uint8_t> Headset() {
    return kHeadset;
}

}  // namespace descriptors

namespace {

std::vector<uint8_t> Copy(std::span<const uint8_t> s) {
    return {s.begin(), s.end()};
}

// One catalogue row. name is used on the command line, in faults and in the backend; model keys
// the PeripheralModel that rows may share; receiver picks ReceiverFirmware over CommandFirmware.
struct CatalogEntry {
    const char* name;
    const char* model;
    uint16_t vendor;
    uint16_t product;
    bool receiver;
    int kind;  // 0 mouse, 1 keyboard, 2 mouse pad, 3 headset
};

// Names are unique, so each lookup below matches at most one row. CatalogNames lists the rows in
// this order.
constexpr CatalogEntry kCatalog[] = {
    {"mouse", "mouse", kVendorMain, kProductMouse, false, 0},
    {"mouse-receiver", "mouse", kVendorMain, kProductMouseReceiver, true, 0},
    {"keyboard", "keyboard", kVendorMain, kProductKeyboard, false, 1},
    {"keyboard-receiver", "keyboard", kVendorMain, kProductKeyboardReceiver, true, 1},
    {"mousepad", "mousepad", kVendorMain, kProductMousePad, false, 2},
    {"headset", "headset", kVendorAudio, kProductHeadset, false, 3},
};

// The headset's consumer keys are report 1 of its only interface, 3; the
// other devices' are report 3 of their command interface, 1.
NotificationRoute RouteOf(const CatalogEntry& e) {
    return e.kind == 3 ? NotificationRoute{3, 1} : NotificationRoute{1, 3};
}

// Any kind other than 0, 1 or 2 gets the headset configuration.
PeripheralConfig ConfigOf(int kind) {
    switch (kind) {
        case 0:
            return MouseConfig();
        case 1:
            return KeyboardConfig();
        case 2:
            return MousePadConfig();
        default:
            return HeadsetConfig();
    }
}

}  // namespace

const std::vector<std::string>& CatalogNames() {
    // Built once on first use, which the rules for function-local statics make thread-safe, and
    // kept for the life of the program.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const CatalogEntry& e : kCatalog) {
            n.emplace_back(e.name);
        }
        return n;
    }();
    return names;
}

// An unknown name gives no route, which sim control reports as a device with no notification
// interface.
std::optional<NotificationRoute> NotificationRouteOf(std::string_view name) {
    for (const CatalogEntry& e : kCatalog) {
        if (name == e.name) {
            return RouteOf(e);
        }
    }
    return std::nullopt;
}

// On success every listed device is in backend, and when devices is given its model and firmware
// are recorded there. When devices is null they go to a local SimDevices that ends with the call.
// error is set on every false return.
bool AddSimulatedDevices(SimHidBackend& backend, const std::string& list, std::string& error,
                         const SimOptions& options, SimDevices* devices) {
    std::vector<std::string> names;
    std::istringstream in(list);
    std::string item;
    // Splits on commas, and "all" expands to the four non-receiver devices, so
    // "all,mouse-receiver" gives five names. An empty item such as the one in "mouse,,keyboard"
    // stays a name and later fails as unknown.
    while (std::getline(in, item, ',')) {
        if (item == "all") {
            for (const char* n : {"mouse", "keyboard", "mousepad", "headset"}) {
                names.emplace_back(n);
            }
        } else {
            names.push_back(item);
        }
    }
    if (names.empty()) {
        error = "the --simulate list is empty";
        return false;
    }
    std::vector<const CatalogEntry*> entries;
    for (const std::string& name : names) {
        const CatalogEntry* found = nullptr;
        for (const CatalogEntry& e : kCatalog) {
            if (name == e.name) {
                found = &e;
            }
        }
        if (found == nullptr) {
            error = "unknown simulated device '" + name +
                    "' (known: mouse, mouse-receiver, keyboard, keyboard-receiver, mousepad, "
                    "headset, all)";
            return false;
        }
        // Duplicates are caught by entry, so "all,mouse" fails here on the second mouse.
        if (std::find(entries.begin(), entries.end(), found) != entries.end()) {
            error = "simulated device '" + name + "' is listed twice";
            return false;
        }
        entries.push_back(found);
    }
    // Every fault must name a listed device. This check runs before anything is added, so a bad
    // fault leaves the backend untouched.
    for (const FaultSpec& f : options.faults) {
        if (std::none_of(entries.begin(), entries.end(),
                         [&](const CatalogEntry* e) { return f.device == e->name; })) {
            error = "fault for '" + f.device + "', which is not simulated";
            return false;
        }
    }
    SimDevices local;
    SimDevices& out = devices != nullptr ? *devices : local;
    for (const CatalogEntry* e : entries) {
        // operator[] inserts an empty pointer for a new model name. A model already made by an
        // earlier entry, or by an earlier call with the same devices, is reused, so mouse and
        // mouse-receiver see one settings memory and one battery state.
        std::shared_ptr<PeripheralModel>& model = out.models[e->model];
        if (!model) {
            model =
                std::make_shared<PeripheralModel>(e->model, ConfigOf(e->kind), options.stateDir);
        }
        // Each firmware gets only the faults naming its own entry.
        std::vector<FaultSpec> faults;
        for (const FaultSpec& f : options.faults) {
            if (f.device == e->name) {
                faults.push_back(f);
            }
        }
        // For mouse this is {1, 3}: the firmware gets report id 3 and the command interface is
        // number 1. For the headset it is {3, 1}.
        const NotificationRoute route = RouteOf(*e);
        std::shared_ptr<CommandFirmware> firmware =
            e->receiver ? std::make_shared<ReceiverFirmware>(model, faults, &backend, e->name,
                                                             route.reportId)
                        : std::make_shared<CommandFirmware>(model, faults, &backend, e->name,
                                                            route.reportId);
        out.firmware[e->name] = firmware;
        SimDeviceSpec spec;
        spec.name = e->name;
        spec.vendorId = e->vendor;
        spec.productId = e->product;
        // Layout by kind: mouse and keyboard get boot interface 0 plus command interface 1, the
        // mouse pad gets only interface 1, and the headset gets only interface 3.
        if (e->kind == 3) {
            spec.interfaces.push_back(
                {route.interfaceNumber, Copy(descriptors::Headset()), firmware});
        } else {
            if (e->kind == 0) {
                spec.interfaces.push_back({0, Copy(descriptors::BootMouse()), nullptr});
            } else if (e->kind == 1) {
                spec.interfaces.push_back({0, Copy(descriptors::BootKeyboard()), nullptr});
            }
            spec.interfaces.push_back(
                {route.interfaceNumber, Copy(descriptors::CommandInterface()), firmware});
        }
        // A failure stops the loop, but devices added in earlier rounds stay in the backend and
        // their firmware stays in out.
        if (!backend.AddDevice(std::move(spec), error)) {
            return false;
        }
    }
    return true;
}

}  // namespace vextar::sim
