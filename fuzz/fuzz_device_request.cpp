// Device requests come from any program of the user: any bytes are parsed as
// a request and as an answer. What parses encodes back to the same bytes,
// and a parsed request runs through the request code with no device behind
// it (only its checks run; the requests on settings files, palette and
// assign among them, are left out, since they would read and write the
// user's files).

#include <cstdint>
#include <cstdlib>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "bus/control_frames.h"
#include "device/requests/requests.h"
#include "platform/log.h"

namespace {

using namespace vextar;

// Every device is absent.
class NoDevices final : public requests::IDeviceAccess {
  public:
    CMouseModel* Mouse(std::ostream& err, int& status) override {
        err << "vextarctl: no mouse is connected\n";
        status = requests::kExitDeviceOrFile;
        return nullptr;
    }
    CMousePadModel* MousePad(std::ostream& err, int& status) override {
        err << "vextarctl: no mouse pad is connected\n";
        status = requests::kExitDeviceOrFile;
        return nullptr;
    }
    CDeviceLink* Link(std::size_t, std::ostream& err, int& status) override {
        err << "vextarctl: no device is connected\n";
        status = requests::kExitDeviceOrFile;
        return nullptr;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    log::SetLevel(log::Level::Off);
    const std::span<const uint8_t> bytes(data, size);
    if (const std::optional<DeviceRequest> request = ParseDeviceRequest(bytes, nullptr)) {
        if (EncodeDeviceRequest(*request) != std::vector<uint8_t>(bytes.begin(), bytes.end())) {
            std::abort();
        }
        const std::string& command = request->args.front();
        if (command != "profile" && command != "macro" && command != "palette" &&
            command != "assign") {
            NoDevices access;
            std::ostringstream out;
            std::ostringstream err;
            const std::vector<std::string> rest(request->args.begin() + 1, request->args.end());
            const int status = requests::IsRequestCommand(command)
                                   ? requests::RunRequest(access, command, rest, out, err)
                                   : requests::kExitUsage;
            if (status < 0 || status > 2) {
                std::abort();
            }
        }
    }
    if (const std::optional<DeviceAnswer> answer = ParseDeviceAnswer(bytes, nullptr)) {
        if (size <= 64 * 1024 &&
            EncodeDeviceAnswer(*answer) != std::vector<uint8_t>(bytes.begin(), bytes.end())) {
            std::abort();
        }
    }
    return 0;
}
