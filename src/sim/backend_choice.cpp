/*
 * Turns the command-line backend options into a HID backend: the platform default when --simulate
 * is empty, otherwise a SimHidBackend filled with the named simulated devices. CheckBackendOptions
 * validates without touching the disk. MakeBackend calls it first, then parses the faults again to
 * keep them and creates the --sim-state folder. Reasons for failure go to an optional error string
 * through SetReason.
 */
#include "sim/backend_choice.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/hidraw_backend.h"

namespace vextar::sim {

namespace {

// A null error is allowed; the reason is then dropped.
void SetReason(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
}

// The folder part of `path` without its trailing "/" ("." when it has
// none, "/" for the root), the folder a missing --sim-state is made in.
std::string ParentOf(std::string path) {
    // Trailing slashes are removed first, but a lone "/" is kept: "a/b/" gives "a", "state" gives
    // "." and "/state" gives "/".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Checks the state folder; makes it when `create` and it is missing.
bool CheckStateDir(const std::string& dir, bool create, std::string* error) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            SetReason(error, "--sim-state " + dir + " is not a folder");
            return false;
        }
        return true;
    }
    // Any stat failure other than a missing entry, such as a permission error, is reported with
    // its errno text.
    if (errno != ENOENT) {
        SetReason(error, "--sim-state " + dir + " cannot be used: " + std::strerror(errno));
        return false;
    }
    const std::string parent = ParentOf(dir);
    // Only one level is made, so the parent must already be a folder; this check also runs when
    // create is false.
    if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetReason(error, "--sim-state " + dir + ": its parent folder " + parent +
                             " does not exist (only the last folder is made)");
        return false;
    }
    // Mode 0777 is reduced by the process umask. EEXIST is accepted because the folder may appear
    // between the stat and the mkdir.
    if (create && ::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        SetReason(error, "--sim-state " + dir + " cannot be made: " + std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

bool CheckBackendOptions(const BackendOptions& options, std::string* error) {
    if (options.simulate.empty()) {
        if (!options.simState.empty() || !options.simFault.empty()) {
            SetReason(error, "--sim-state and --sim-fault need --simulate");
            return false;
        }
        return true;
    }
    std::vector<FaultSpec> faults;
    std::string why;
    // Parsed only to validate; the specs are discarded here, and MakeBackend parses the text
    // again.
    if (!options.simFault.empty() && !ParseFaults(options.simFault, faults, why)) {
        SetReason(error, "--sim-fault: " + why);
        return false;
    }
    // create is false here, so the check makes nothing on disk.
    return options.simState.empty() || CheckStateDir(options.simState, false, error);
}

std::optional<Backend> MakeBackend(const BackendOptions& options, std::string* error) {
    std::string why;
    auto fail = [&](std::string text) -> std::optional<Backend> {
        SetReason(error, std::move(text));
        return std::nullopt;
    };
    if (!CheckBackendOptions(options, &why)) {
        return fail(why);
    }
    Backend b;
    if (options.simulate.empty()) {
        b.hid = platform::DefaultHidBackend();
        return b;
    }
    SimOptions simOptions;
    simOptions.stateDir = options.simState;
    // This parse keeps its specs in simOptions for AddSimulatedDevices.
    if (!options.simFault.empty() && !ParseFaults(options.simFault, simOptions.faults, why)) {
        return fail("--sim-fault: " + why);
    }
    if (!options.simState.empty() && !CheckStateDir(options.simState, true, &why)) {
        return fail(why);
    }
    // The shared state folder is set on the backend before any device is added to it.
    b.sim = std::make_shared<SimHidBackend>();
    b.sim->SetSharedStateDir(options.simState);
    if (!AddSimulatedDevices(*b.sim, options.simulate, why, simOptions, &b.devices)) {
        return fail(why);
    }
    // hid and sim then point to the same object; on the non-simulated path sim stays null.
    b.hid = b.sim;
    return b;
}

}  // namespace vextar::sim
