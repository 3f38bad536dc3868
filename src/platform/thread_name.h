#pragma once

// Threads named as tools show them (top -H, /proc/<pid>/task/*/comm): each
// worker names itself when it starts, so that the cost of each can be told
// apart. The kernel keeps 15 bytes of a name.

#include <string_view>

namespace vextar::platform {

void SetCurrentThreadName(std::string_view name);

}  // namespace vextar::platform
