#pragma once

// What the commands of vextarctl share: the global options, the backend
// they select, and the error helpers.

#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "device/requests/requests.h"
#include "platform/hid_backend.h"
#include "sim/backend_choice.h"

namespace vextar::cli {

struct Options : sim::BackendOptions {
    bool trace = false;  // --trace
};

// The HID backend the options select: hidraw, or the simulated devices.
// Null (with a usage error written) when the simulation options are wrong.
using sim::Backend;
std::optional<Backend> MakeBackend(const Options& options, std::ostream& err);

int UsageError(std::ostream& err, const std::string& message);

// The devices present, one line each: TYPE cable|receiver VID:PID.
int ListDevices(const Options& options, std::span<const std::string> args, std::ostream& out,
                std::ostream& err);

// A request on a device or the settings files (requests::IsRequestCommand):
// run by the running vextar, else here on the devices the options select.
int RunRequestCommand(const Options& options, const std::string& command,
                      std::span<const std::string> args, std::ostream& out, std::ostream& err);

// Sends the request `words` (the command and its arguments) to the running
// vextar and prints its answer; its exit status. Nothing when no vextar
// runs. With vextar running, simulation options are a usage error: the
// devices are its own.
std::optional<int> ForwardRequest(const Options& options, const std::vector<std::string>& words,
                                  std::ostream& out, std::ostream& err);

// The message bus commands: send, tool-query, sim, status. Returns -1 when
// `command` is not one of them.
int RunBusCommand(const std::string& command, std::span<const std::string> args, std::ostream& out,
                  std::ostream& err);

}  // namespace vextar::cli
