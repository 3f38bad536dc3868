/*
 * Holds the part of a device model that does not depend on its family: the two links made on one
 * backend, profile paths, the power record and listener calls. Changed either gathers bits into
 * held_ while holds are taken or calls each listener at once. ReleaseChanges delivers the gathered
 * bits when the last hold goes. The listener list itself is not locked; only the hold count and
 * gathered bits are.
 */
#include "device/device_model.h"

#include <algorithm>
#include <utility>

#include "platform/log.h"
#include "profile/paths.h"
#include "profile/profile_list.h"

namespace vextar {

CDeviceModel::CDeviceModel(std::shared_ptr<platform::IHidBackend> backend, std::string typeName)
    : backend_(backend),
      commandLink_(backend),
      notifyLink_(backend),
      typeName_(std::move(typeName)) {}

void CDeviceModel::SetIdentity(const HidInterfaceRow& row) {
    identity_ = row;
}

std::string CDeviceModel::ProfileFolder() const {
    std::error_code ec;
    std::string folder = paths::DeviceFolder(typeName_, ec);
    if (ec) {
        VEXTAR_LOG_ERROR("no profile folder for %s: %s", typeName_.c_str(), ec.message().c_str());
    }
    return folder;
}

std::string CDeviceModel::DefaultProfilePath() const {
    return paths::FactoryProfilePath(typeName_);
}

bool CDeviceModel::Reachable() {
    return commandLink_.open.load() && commandLink_.QueryReceiverState();
}

std::optional<std::array<uint8_t, 6>> CDeviceModel::ReadPowerRecord(bool checks) {
    if (!commandLink_.open.load()) {
        return std::nullopt;
    }
    if (checks && !commandLink_.QueryReceiverState()) {
        return std::nullopt;
    }
    std::array<uint8_t, 6> record{};
    if (commandLink_.ReadRecord(record, 0) != kResultOk) {
        return std::nullopt;
    }
    // The byte read from the device is overwritten: 1 through the receiver, 0 by cable.
    record[3] = commandLink_.IsReceiverMode() ? 1 : 0;
    return record;
}

int CDeviceModel::AddListener(Listener listener) {
    // Ids start at 1 and this model never reuses them, so removing an old id cannot remove a later
    // listener. An unknown id removes nothing.
    const int id = nextListener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void CDeviceModel::RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void CDeviceModel::HoldChanges() {
    std::lock_guard lock(holdMutex_);
    ++holds_;
}

void CDeviceModel::ReleaseChanges() {
    uint32_t changes = 0;
    {
        std::lock_guard lock(holdMutex_);
        // A release with no hold does nothing. With two holds, the first release leaves holds_ at
        // 1; the second reaches 0 and takes held_, resetting it to 0.
        if (holds_ == 0 || --holds_ > 0) {
            return;
        }
        changes = std::exchange(held_, 0U);
    }
    // Listeners run after holdMutex_ is released, since a listener may call Changed or
    // HoldChanges, which lock it again.
    if (changes != 0) {
        Changed(changes);
    }
}

void CDeviceModel::Changed(uint32_t changes) {
    {
        std::lock_guard lock(holdMutex_);
        if (holds_ > 0) {
            // Held bits are ORed together, so Stages and then Keys reach the listeners as one call
            // with both bits.
            held_ |= changes;
            return;
        }
    }
    // A listener may add or remove listeners: call a copy.
    const std::vector<std::pair<int, Listener>> listeners = listeners_;
    for (const auto& [id, listener] : listeners) {
        if (listener) {
            listener(changes);
        }
    }
}

std::string CDeviceModel::ActiveProfilePath() const {
    const std::string folder = ProfileFolder();
    if (folder.empty()) {
        return {};
    }
    if (!profileId_.empty()) {
        // The path is built from the id alone, without checking that the file exists.
        return folder + profileId_ + ".Json";
    }
    ProfileListFile list(folder, DefaultProfilePath(), TypeName());
    const ProfileListFile::Status status = list.Init();
    if (status != ProfileListFile::Status::Ok && status != ProfileListFile::Status::Created) {
        return {};
    }
    // A negative selection falls back to the list's first profile, index 0.
    return list.ProfilePathAt(static_cast<std::size_t>(std::max(list.Selected(), 0)));
}

}  // namespace vextar
