/*
 * Opens and closes a device's command link, and picks which interface row of a device type should
 * be opened. OpenDeviceLink takes the cross-process device lock before it opens the HID interface,
 * and keeps that lock on the link until CloseDeviceLink resets it. A failed open lets go of the
 * lock only when neither interface is still open. Each interface is opened and closed under its
 * own mutex on the link: the receiver interface under receiverLock, the cable one under
 * transferLock.
 */
#include "device/device_open.h"

#include "base/text.h"
#include "platform/log.h"

namespace vextar {

namespace {}  // namespace

int32_t OpenDeviceLink(CDeviceLink& link, const HidInterfaceRow& row,
                       const LinkOpenOptions& options, std::string* error) {
    if (row.connected == 0 || row.path.empty()) {
        SetError(error, "the device is not connected");
        return kResultNoReply;
    }
    const bool receiver = IsReceiverKind(row.kind);
    CHidInterface& hid = receiver ? link.receiverInterface : link.cableInterface;
    // The lock is taken once per link, so a second open for the other interface reuses it. When
    // there is no backend, or the backend gives no lock file, the interface opens without any
    // lock.
    if (!link.deviceLock) {
        const std::optional<platform::DeviceLockFile> file =
            hid.Backend() ? hid.Backend()->LockFileOf(row.path) : std::nullopt;
        if (file) {
            bool busy = false;
            std::string why;
            link.deviceLock = platform::CDeviceLock::Acquire(*file, options.lockWait, &busy, &why);
            if (!link.deviceLock) {
                SetError(error, why);
                // Acquire sets busy when another holder kept the device through lockWait; any
                // other failure to lock reads as no reply.
                return busy ? kResultBusy : kResultNoReply;
            }
        }
    }
    {
        std::lock_guard lock(receiver ? link.receiverLock : link.transferLock);
        if (!hid.Open(row.path, true, true, true, false)) {
            SetError(error, hid.LastError());
            VEXTAR_LOG_ERROR("cannot open %s: %s", row.path.c_str(), hid.LastError().c_str());
            // The other interface may still be open on this link and still need the lock, so the
            // lock is kept in that case.
            if (!link.cableInterface.IsOpen() && !link.receiverInterface.IsOpen()) {
                link.deviceLock.reset();
            }
            return kResultNoReply;
        }
    }
    if (HasLinkModes(row.kind)) {
        link.SetMode(receiver ? CDeviceLink::kModeReceiver : CDeviceLink::kModeCable);
    }
    link.open = true;
    return kResultOk;
}

void CloseDeviceLink(CDeviceLink& link) {
    link.open = false;
    {
        std::lock_guard lock(link.transferLock);
        link.cableInterface.Close();
    }
    {
        std::lock_guard lock(link.receiverLock);
        link.receiverInterface.Close();
    }
    link.deviceLock.reset();
}

std::optional<HidInterfaceRow> ConnectedCommandRow(const InterfaceWorkingCopy& rows,
                                                   std::size_t type) {
    if (type >= kDeviceTypeCount) {
        return std::nullopt;
    }
    const DeviceTypeRow& t = kDeviceTypeTable[type];
    // FindInterfaceRow gives a negative index when no command row exists for this vendor, product
    // and kind.
    const int r =
        FindInterfaceRow(static_cast<uint16_t>(t.vendorId), static_cast<uint16_t>(t.productId),
                         static_cast<uint16_t>(t.kind), kChannelCommand);
    if (r < 0) {
        return std::nullopt;
    }
    const HidInterfaceRow cable = rows.Row(static_cast<std::size_t>(r));
    if (cable.connected != 0) {
        return cable;
    }
    // A disconnected cable row falls back to its partner row, and partnerRow is read only when
    // hasPartner is set.
    if (cable.hasPartner != 0) {
        const HidInterfaceRow receiver = rows.Row(cable.partnerRow);
        if (receiver.connected != 0) {
            return receiver;
        }
    }
    return std::nullopt;
}

}  // namespace vextar
