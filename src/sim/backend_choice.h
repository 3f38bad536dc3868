#pragma once

// The choice both programs make at start: the machine's HID devices
// (hidraw), or simulated devices named on the command line.

#include <memory>
#include <optional>
#include <string>

#include "platform/hid_backend.h"
#include "sim/sim_catalog.h"
#include "sim/sim_hid_backend.h"

namespace vextar::sim {

struct BackendOptions {
    std::string simulate;  // --simulate LIST; empty: the machine's devices
    std::string simState;  // --sim-state DIR
    std::string simFault;  // --sim-fault SPEC
};

struct Backend {
    std::shared_ptr<platform::IHidBackend> hid;
    std::shared_ptr<SimHidBackend> sim;  // when simulating
    SimDevices devices;
};

// Whether the options can make a backend, checked without touching
// anything: simulation options need --simulate, the faults must parse, and
// --sim-state must name a folder, or a missing one whose parent folder is
// there. False with the reason (a usage error) otherwise.
bool CheckBackendOptions(const BackendOptions& options, std::string* error);

// The backend the options select; nothing, with the reason (a usage error:
// unknown devices, a bad fault, simulation options without --simulate, a
// --sim-state that is no folder and cannot be made one). A missing
// --sim-state folder is made (the last level only).
std::optional<Backend> MakeBackend(const BackendOptions& options, std::string* error);

}  // namespace vextar::sim
