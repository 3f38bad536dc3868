#pragma once

// What the commands of vextarctl share: the global options, the backend
// they select, and the error helpers.

#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "base/numbers.h"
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
std::string Hex4(unsigned value);

// The device commands: list, info, read, write, keys. Returns -1 when
// `command` is not one of them.
int RunDeviceCommand(const Options& options, const std::string& command,
                     std::span<const std::string> args, std::ostream& out, std::ostream& err);

// The mouse commands: dpi, polling, light, apply. Returns -1 when
// `command` is not one of them.
int RunMouseCommand(const Options& options, const std::string& command,
                    std::span<const std::string> args, std::ostream& out, std::ostream& err);

// The message bus commands: send, tool-query, sim, status. Returns -1 when
// `command` is not one of them.
int RunBusCommand(const std::string& command, std::span<const std::string> args, std::ostream& out,
                  std::ostream& err);

}  // namespace vextar::cli
