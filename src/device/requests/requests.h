#pragma once

// The requests of vextarctl that read or change a device or the user's
// settings files: info, read, write, keys, dpi, polling, light, apply,
// profile and macro. Both programs run them with this one code: vextarctl
// on the devices it opens itself when no vextar runs, and a running vextar
// (which owns the devices and the files meanwhile) on its own models, for
// the vextarctl that sent it the request over the bus.

#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "device/device_link.h"
#include "device/mouse/mouse_model.h"
#include "device/mousepad/mousepad_model.h"

namespace vextar::requests {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitDeviceOrFile = 1;
inline constexpr int kExitUsage = 2;

// "vextarctl: MESSAGE" and the hint, status 2.
int UsageError(std::ostream& err, const std::string& message);

// Where a request finds the devices.
class IDeviceAccess {
  public:
    virtual ~IDeviceAccess() = default;
    // The connected mouse's model, its information block read and its
    // active profile loaded. Null, with the message written to `err` and
    // the exit status in `status`, when there is none.
    virtual CMouseModel* Mouse(std::ostream& err, int& status) = 0;
    // The connected mouse pad's model, its active profile loaded; null as
    // Mouse.
    virtual CMousePadModel* MousePad(std::ostream& err, int& status) = 0;
    // The open command link of device type `type` (an index of
    // kDeviceTypeTable); null as Mouse.
    virtual CDeviceLink* Link(std::size_t type, std::ostream& err, int& status) = 0;
    // A request is about to change settings files (profiles, macros)
    // behind the models' back: they save what they hold first...
    virtual void FilesChanging() {}
    // ...and load the files again once it did.
    virtual void FilesChanged() {}
    // A request wrote device memory of type `type` directly: the model reads
    // what the device now holds.
    virtual void DeviceWritten(std::size_t type) { (void)type; }
    // A request changed the profile list of device type `type`: whoever
    // shows it reads it again.
    virtual void ProfileListChanged(std::size_t type) { (void)type; }
    // The selected profile of device type `type` is now the one named `id`,
    // or its file was replaced: a connected device loads it and is sent it
    // as a profile switch sends it (SendSwitchedProfile). Without one, only
    // the files changed and `out` says so.
    virtual int ProfileSwitched(std::size_t type, const std::string& id, std::ostream& out,
                                std::ostream& err);
};

// The device part of a profile switch on a mouse whose model holds the
// profile: its settings and the key upload; the exit status, and why on
// `err` when the mouse did not take all of it.
int SendSwitchedProfile(CMouseModel& mouse, std::ostream& err);
// The same for what SendProfile answered.
int ReportProfileSend(const CMouseModel::ProfileSend& sent, std::ostream& err);

// What a profile switch on the mouse pad did, told on `out` or `err`; the
// exit status.
int ReportPadSwitch(const CMousePadModel::ProfileSwitch& sent, std::ostream& out,
                    std::ostream& err);

[[nodiscard]] bool IsRequestCommand(std::string_view command);

// "RRGGBB" in hexadecimal; nothing for anything else.
std::optional<uint32_t> ParseColour(const std::string& text);

// The usage lines of the mouse requests, with their options, ranges and
// help from the mouse's capability table.
std::string MouseUsage();

// The usage lines of the mouse pad's requests.
std::string MousePadUsage();

// Runs one request; the exit status. Usage errors are found before any
// device is asked for.
int RunRequest(IDeviceAccess& access, const std::string& command, std::span<const std::string> args,
               std::ostream& out, std::ostream& err);

// The device type a command line names: its type name in any letter case,
// "mousepad" for "MousePad" and "headset" for "HD". Nothing otherwise.
std::optional<std::size_t> DeviceTypeOf(std::string_view typed);

int RunDeviceRequest(IDeviceAccess& access, const std::string& command,
                     std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunMouseRequest(IDeviceAccess& access, const std::string& command,
                    std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunMousePadRequest(IDeviceAccess& access, const std::string& command,
                       std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunAssignRequest(IDeviceAccess& access, const std::string& command,
                     std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunFileRequest(IDeviceAccess& access, const std::string& command,
                   std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace vextar::requests
