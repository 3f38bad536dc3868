#pragma once

// Changing the simulated devices while the application runs: `vextarctl sim
// ...` reaches the running application over the message bus (the frame in
// bus/control_frames.h) and is parsed and applied here.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bus/control_frames.h"
#include "sim/sim_catalog.h"
#include "sim/sim_hid_backend.h"

namespace vextar::sim {

// One command to the simulated devices, as text:
//   plug DEVICE | unplug DEVICE | link DEVICE | unlink DEVICE
//   battery DEVICE PERCENT [charging]      PERCENT 0..255
//   notify DEVICE CODE                     CODE 0..0xFFFF, a consumer usage
//   read DEVICE OFFSET LENGTH              settings memory, LENGTH 1..4096
//   keys DEVICE                            the key table
// DEVICE is a catalogue name (CatalogNames()); numbers are decimal or
// 0x hex. Words are separated by spaces.
struct SimCommand {
    enum class Verb : uint8_t { Plug, Unplug, Link, Unlink, Battery, Notify, Read, Keys };
    Verb verb = Verb::Plug;
    std::string device;
    uint8_t percent = 0;  // battery
    bool charging = false;
    uint16_t usage = 0;   // notify
    uint32_t offset = 0;  // read
    uint32_t length = 0;
    bool operator==(const SimCommand&) const = default;
};

// The command `text` stands for; nothing, with the reason, when it is not
// one. Only printable ASCII of at most kSimCommandMaxBytes is read, so a
// reason may quote the text.
std::optional<SimCommand> ParseSimCommand(std::string_view text, std::string* error);

// Applies sim commands to the simulated devices of one run. Safe on any
// thread: the backend, the models and the receivers lock or use atomics.
class CSimControl {
  public:
    CSimControl(SimHidBackend& backend, SimDevices& devices);

    // "ok" (read and keys: "ok", a line feed and what the device holds, in
    // hexadecimal), or "error: REASON" (a bad command, a device that is not
    // simulated in this run, a link change of a device that is no receiver,
    // a link the receiver's --sim-fault forbids, a notification nobody
    // reads: the interface is not open, or its reader does not keep up).
    std::string Apply(std::string_view command);

  private:
    std::string ApplyParsed(const SimCommand& command);

    SimHidBackend& backend_;
    SimDevices& devices_;
};

}  // namespace vextar::sim
