#pragma once

// CDeviceModel: what a device is, apart from any page that shows it. It owns
// the device's command and notification links, its information block and
// identity, knows its profile folder, and tells its listeners when it
// changes, whoever changed it. Each family's model adds its settings, their
// ranges and one Commit() that saves the profile once and writes what
// changed to the device once.
//
// One thread at a time uses a model (the window's UI thread, or vextarctl);
// listeners are called on that thread. The notification readers of a family
// touch only atomics and hooks.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/device_link.h"
#include "devicelink/device_tables.h"

namespace vextar {

// What changed, as a set of bits for the listeners.
enum class ModelChange : uint32_t {
    Setup = 1U << 0,       // information block and key table read from the device
    Profile = 1U << 1,     // a profile loaded: everything may differ
    Stages = 1U << 2,      // DPI stages or the active stage
    Polling = 1U << 3,     // polling rate
    Pointer = 1U << 4,     // host pointer settings
    Lighting = 1U << 5,    // on-board lighting
    Keys = 1U << 6,        // key assignments
    FromDevice = 1U << 7,  // the device told us (its profile record, a notification)
};
constexpr uint32_t operator|(ModelChange a, ModelChange b) {
    return static_cast<uint32_t>(a) | static_cast<uint32_t>(b);
}
constexpr uint32_t operator|(uint32_t a, ModelChange b) {
    return a | static_cast<uint32_t>(b);
}
constexpr bool Has(uint32_t changes, ModelChange c) {
    return (changes & static_cast<uint32_t>(c)) != 0;
}

// What saving and sending a device's keys came to: the profile saved
// (kResultSaveFailed: nothing was sent), the macros its keys play (0 sent;
// n > 0 the macros are n events too many and the keys were not sent; < 0
// the transfer failed, and the keys were still sent), then the key table.
struct KeyUpload {
    int32_t saved = kResultOk;
    int32_t macros = 0;
    int32_t keys = kResultOk;
    bool keysSent = false;
    [[nodiscard]] bool Ok() const {
        return saved == kResultOk && macros == 0 && keysSent && keys == kResultOk;
    }
};

class CDeviceModel {
  public:
    using Listener = std::function<void(uint32_t changes)>;

    CDeviceModel(std::shared_ptr<platform::IHidBackend> backend, std::string typeName);
    virtual ~CDeviceModel() = default;
    CDeviceModel(const CDeviceModel&) = delete;
    CDeviceModel& operator=(const CDeviceModel&) = delete;

    [[nodiscard]] CDeviceLink& CommandLink() { return commandLink_; }
    [[nodiscard]] CDeviceLink& NotifyLink() { return notifyLink_; }
    [[nodiscard]] const CDeviceLink& CommandLink() const { return commandLink_; }
    [[nodiscard]] const std::shared_ptr<platform::IHidBackend>& Backend() const { return backend_; }

    // The interface row the device is bound to; kind and channel follow it.
    void SetIdentity(const HidInterfaceRow& row);
    [[nodiscard]] const HidInterfaceRow& Identity() const { return identity_; }
    [[nodiscard]] int Kind() const { return identity_.kind; }

    void SetTypeName(std::string name) { typeName_ = std::move(name); }
    [[nodiscard]] const std::string& TypeName() const { return typeName_; }
    // The "profileUUID" of the profile to load; empty: the list's selection.
    void SetProfileId(std::string id) { profileId_ = std::move(id); }
    [[nodiscard]] const std::string& ProfileId() const { return profileId_; }
    // The per-user folder of this device type (created when missing; empty
    // when it cannot be) and the factory profile.
    [[nodiscard]] std::string ProfileFolder() const;
    [[nodiscard]] std::string DefaultProfilePath() const;
    // The file of the profile SetProfileId names, else of the list's
    // selection (the list made on first use); empty when there is none.
    [[nodiscard]] std::string ActiveProfilePath() const;

    // The last information block read from the device.
    [[nodiscard]] const std::array<uint8_t, kInfoBlockSize>& Info() const { return info_; }

    // The screen size the settings record carries (the window may learn it
    // while a device thread writes the record).
    void SetScreenSize(int width, int height) {
        screenWidth_.store(width);
        screenHeight_.store(height);
    }
    [[nodiscard]] std::pair<int, int> ScreenSize() const {
        return {screenWidth_.load(), screenHeight_.load()};
    }

    // The command link is open and, through a receiver, the device answers.
    [[nodiscard]] bool Reachable();
    // The 6-byte power record (byte 3 set to 1 through the receiver), or
    // nothing when it was not read. `checks`: only when the receiver reaches
    // the device (the mouse's and keyboard's form).
    std::optional<std::array<uint8_t, 6>> ReadPowerRecord(bool checks);

    // Listeners hear every change, with what changed. The id removes one.
    int AddListener(Listener listener);
    void RemoveListener(int id);
    // While held (a device thread works on the model), changes are gathered;
    // the last release tells the listeners of them all, on the releasing
    // thread. Holds nest.
    void HoldChanges();
    void ReleaseChanges();

  protected:
    void Changed(uint32_t changes);
    void Changed(ModelChange change) { Changed(static_cast<uint32_t>(change)); }

    std::shared_ptr<platform::IHidBackend> backend_;
    CDeviceLink commandLink_;
    CDeviceLink notifyLink_;
    std::array<uint8_t, kInfoBlockSize> info_{};
    HidInterfaceRow identity_{};
    std::string typeName_;
    std::string profileId_;
    std::atomic<int> screenWidth_{1920};
    std::atomic<int> screenHeight_{1080};

  private:
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
    // A device thread's job gathers changes while the window's thread takes
    // and lets go of holds.
    std::mutex holdMutex_;
    int holds_ = 0;
    uint32_t held_ = 0;
};

}  // namespace vextar
