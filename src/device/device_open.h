#pragma once

// Opening and closing a device's command link: the one way both programs
// do it. Opening takes the device's lock (platform/device_lock.h) for as
// long as the link stays open, so that no other process sends frames to it
// meanwhile; a device another program holds is refused as busy
// (kResultBusy) after a short wait.

#include <chrono>
#include <string>

#include "device/device_link.h"
#include "devicelink/device_tables.h"

namespace vextar {

struct LinkOpenOptions {
    // How long to wait for another program to let go of the device.
    std::chrono::milliseconds lockWait{2000};
};

// Opens the interface of `row` on `link`: the receiver interface for a
// receiver's row, else the cable one; mouse and keyboard links take the
// row's mode (cable or receiver). kResultOk; kResultBusy while another
// program holds the device; kResultNoReply when the row is not connected or
// the interface cannot be opened (the reason in `error`).
int32_t OpenDeviceLink(CDeviceLink& link, const HidInterfaceRow& row,
                       const LinkOpenOptions& options, std::string* error = nullptr);

// Marks the link closed, closes both interfaces and lets go of the device.
void CloseDeviceLink(CDeviceLink& link);

// The connected command row of device type `type` (kDeviceTypeTable): the
// cable first, else its receiver. Nothing when neither is connected.
std::optional<HidInterfaceRow> ConnectedCommandRow(const InterfaceWorkingCopy& rows,
                                                   std::size_t type);

}  // namespace vextar
