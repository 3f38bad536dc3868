#pragma once

// The devices as a program that runs alone finds them (vextarctl when no
// vextar runs): the interfaces present are bound as discovery binds them,
// and a device asked for is opened for the request with OpenDeviceLink,
// which holds the device's lock until the request ends. The mouse's (and
// the mouse pad's) active profile is locked (platform/file_lock.h) before it is loaded and stays
// locked until the request ends, so that its read-modify-write (load,
// change, Commit()) never interleaves with another writer's.

#include <memory>
#include <optional>

#include "device/requests/requests.h"
#include "devicelink/device_tables.h"
#include "platform/file_lock.h"

namespace vextar::requests {

class CStandaloneAccess final : public IDeviceAccess {
  public:
    explicit CStandaloneAccess(std::shared_ptr<platform::IHidBackend> backend);
    ~CStandaloneAccess() override;

    CMouseModel* Mouse(std::ostream& err, int& status) override;
    CMousePadModel* MousePad(std::ostream& err, int& status) override;
    CDeviceLink* Link(std::size_t type, std::ostream& err, int& status) override;
    int ProfileSwitched(std::size_t type, const std::string& id, std::ostream& out,
                        std::ostream& err) override;

  private:
    // The connected command row of a type; an error on `err` otherwise.
    std::optional<HidInterfaceRow> Row(std::size_t type, std::ostream& err, int& status);
    bool Open(CDeviceLink& link, const HidInterfaceRow& row, std::ostream& err, int& status);
    // Finds the profile the list selects (making the list when there is
    // none), locks it and names it to the model.
    bool LockProfile(CDeviceModel& model, std::ostream& err, int& status);

    std::shared_ptr<platform::IHidBackend> backend_;
    std::optional<InterfaceWorkingCopy> rows_;
    std::unique_ptr<CMouseModel> mouse_;
    std::unique_ptr<CMousePadModel> pad_;
    std::unique_ptr<CDeviceModel> device_;
    std::optional<platform::CFileLock> profileLock_;
};

}  // namespace vextar::requests
