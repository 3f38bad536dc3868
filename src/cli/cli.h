#pragma once

#include <ostream>
#include <span>
#include <string>

#include "device/requests/requests.h"

namespace vextar::cli {

// Exit statuses of vextarctl.
inline constexpr int kExitOk = requests::kExitOk;
inline constexpr int kExitDeviceOrFile = requests::kExitDeviceOrFile;
inline constexpr int kExitUsage = requests::kExitUsage;

// Runs vextarctl with its arguments (without the program name).
int Run(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace vextar::cli
