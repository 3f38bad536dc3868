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

// The backend the options select; nothing, with the reason (a usage error:
// unknown devices, a bad fault, simulation options without --simulate).
std::optional<Backend> MakeBackend(const BackendOptions& options, std::string* error);

}  // namespace vextar::sim
