#include "sim/backend_choice.h"

#include "platform/hidraw_backend.h"

namespace vextar::sim {

std::optional<Backend> MakeBackend(const BackendOptions& options, std::string* error) {
    std::string why;
    auto fail = [&](std::string text) -> std::optional<Backend> {
        if (error != nullptr) {
            *error = std::move(text);
        }
        return std::nullopt;
    };
    Backend b;
    if (options.simulate.empty()) {
        if (!options.simState.empty() || !options.simFault.empty()) {
            return fail("--sim-state and --sim-fault need --simulate");
        }
        b.hid = platform::DefaultHidBackend();
        return b;
    }
    SimOptions simOptions;
    simOptions.stateDir = options.simState;
    if (!options.simFault.empty() && !ParseFaults(options.simFault, simOptions.faults, why)) {
        return fail("--sim-fault: " + why);
    }
    b.sim = std::make_shared<SimHidBackend>();
    b.sim->SetSharedStateDir(options.simState);
    if (!AddSimulatedDevices(*b.sim, options.simulate, why, simOptions, &b.devices)) {
        return fail(why);
    }
    b.hid = b.sim;
    return b;
}

}  // namespace vextar::sim
