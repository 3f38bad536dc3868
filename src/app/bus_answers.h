#pragma once

// The requests of other programs that the bus thread answers itself: sim
// commands (applied to the simulated devices) and the status query (the
// lines the window gives). They never reach the window's copy-data path.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bus/control_frames.h"
#include "platform/message_bus.h"
#include "sim/sim_control.h"

namespace vextar::app {

// A sim command is applied (or, with no `simControl`, refused) and answered
// to its title with kCopySimAnswer; a status query is answered to its title
// with kCopyStatusAnswer: the lines `statusLines` gives, joined by line
// feeds. A malformed one is dropped and logged, as are answers that come
// in. True for every control kind, which the caller must not pass on to the
// window; false for every other kind.
// A device request is handed to `runRequest` (the window), which runs it on
// the device's thread and calls the reply it was given with the answer; the
// answer goes to the request's title with kCopyDeviceAnswer. With no
// `runRequest`, or when the window did not take it (false), the answer is
// status 1 with the reason. The bus thread never waits for a device.
using RequestReply = std::function<void(DeviceAnswer)>;
using RequestRunner = std::function<bool(std::vector<std::string> args, RequestReply reply)>;
bool AnswerControlFrame(const platform::BusCopyData& frame, sim::CSimControl* simControl,
                        const std::function<std::vector<std::string>()>& statusLines,
                        platform::IMessageBus& bus, const RequestRunner& runRequest = {});

}  // namespace vextar::app
