/*
 * Answers the control frames that other programs send over the message bus, chosen by the frame's
 * dwData kind. Device requests are parsed and handed to the window's runner together with a reply
 * callback that sends the answer later. Sim commands and status queries are answered at once to
 * the reply title carried in the frame. Malformed frames, and answer kinds arriving from outside,
 * are dropped and logged only when RefusedFrameLog admits it. All of these are still reported as
 * handled.
 */
#include "app/bus_answers.h"

#include "bus/control_frames.h"
#include "bus/window_messages.h"
#include "platform/log.h"

namespace vextar::app {

bool AnswerControlFrame(const platform::BusCopyData& frame, sim::CSimControl* simControl,
                        const std::function<std::vector<std::string>()>& statusLines,
                        platform::IMessageBus& bus, const RequestRunner& runRequest) {
    switch (frame.dwData) {
        case kCopyDeviceRequest: {
            std::string error;
            std::optional<DeviceRequest> request = ParseDeviceRequest(frame.payload, &error);
            if (!request) {
                if (platform::RefusedFrameLog().Admit()) {
                    VEXTAR_LOG_WARNING("device request dropped: %s", error.c_str());
                }
                return true;
            }
            // The parsed request's args must not be empty, since front() is read both here and for
            // the reply.
            VEXTAR_LOG_INFO("request \"%s\" from %s", request->args.front().c_str(),
                            request->replyTitle.c_str());
            // The answer may come from another thread, after this frame's
            // handler returned; the bus outlives the window that replies.
            auto send = [&bus, title = request->replyTitle,
                         command = request->args.front()](const DeviceAnswer& answer) {
                if (!bus.SendCopyData(title, kCopyDeviceAnswer, EncodeDeviceAnswer(answer), 0)) {
                    VEXTAR_LOG_WARNING("the answer to \"%s\" did not reach '%s'", command.c_str(),
                                       title.c_str());
                }
            };
            // A runner that is empty or returns false gets an immediate status-1 answer, so the
            // requester hears back either way.
            if (!runRequest || !runRequest(request->args, send)) {
                send(DeviceAnswer{1, "",
                                  "vextarctl: vextar did not run the request (it is stopping, "
                                  "or the machine is going to sleep)\n"});
            }
            return true;
        }
        case kCopySimCommand: {
            std::string error;
            const std::optional<BusCommand> command = ParseBusCommand(frame.payload, &error);
            if (!command) {
                if (platform::RefusedFrameLog().Admit()) {
                    VEXTAR_LOG_WARNING("sim command from another program dropped: %s",
                                       error.c_str());
                }
                return true;
            }
            // Without a simulator, the fixed kNotSimulatingAnswer text is sent back in place of a
            // result.
            const std::string answer = simControl != nullptr ? simControl->Apply(command->command)
                                                             : std::string(kNotSimulatingAnswer);
            VEXTAR_LOG_INFO("sim command \"%s\": %s", command->command.c_str(), answer.c_str());
            // The answer's characters are sent as bytes with no terminating zero.
            const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(answer.data()),
                                                 answer.size());
            if (!bus.SendCopyData(command->replyTitle, kCopySimAnswer, bytes, 0)) {
                VEXTAR_LOG_WARNING("the answer to sim command \"%s\" did not reach '%s'",
                                   command->command.c_str(), command->replyTitle.c_str());
            }
            return true;
        }
        case kCopyStatusQuery: {
            // The whole payload is the reply title, and ValidBusName checks it before anything is
            // sent to it.
            const std::string_view title(reinterpret_cast<const char*>(frame.payload.data()),
                                         frame.payload.size());
            std::string error;
            if (!platform::ValidBusName(title, &error)) {
                if (platform::RefusedFrameLog().Admit()) {
                    VEXTAR_LOG_WARNING("status query dropped: reply title: %s", error.c_str());
                }
                return true;
            }
            // A missing statusLines gives an empty list, which is still joined and sent as the
            // answer.
            const std::string answer =
                JoinStatusLines(statusLines ? statusLines() : std::vector<std::string>{});
            const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(answer.data()),
                                                 answer.size());
            if (!bus.SendCopyData(title, kCopyStatusAnswer, bytes, 0)) {
                VEXTAR_LOG_WARNING("the status answer did not reach '%.*s'",
                                   static_cast<int>(title.size()), title.data());
            }
            return true;
        }
        // Answer kinds are only sent by this program. One arriving is refused but reported as
        // handled, so it never reaches the window.
        case kCopySimAnswer:
        case kCopyStatusAnswer:
        case kCopyDeviceAnswer:
            if (platform::RefusedFrameLog().Admit()) {
                VEXTAR_LOG_WARNING("copy-data kind 0x%08X is ours to send; dropped", frame.dwData);
            }
            return true;
        default:
            // Any other kind is left for the window's copy-data path.
            return false;
    }
}

}  // namespace vextar::app
