/*
 * Builds the 64-byte command frames and turns result codes into text for users. BuildFrame writes
 * the header and payload, then calls FrameChecksum over bytes 3..63 and stores the sum low byte
 * first in bytes 1 and 2. ResultText does not depend on the frame code.
 */
#include "device/command_frame.h"

#include <algorithm>

namespace vextar {

std::string ResultText(int32_t result) {
    std::string text;
    switch (result) {
        case kResultOk:
            text = "success";
            break;
        case kResultNoReply:
            text = "device not open or no reply in time";
            break;
        case kResultWriteFailed:
            text = "writing to the device failed";
            break;
        case kResultBadRequest:
            text = "request does not fit a command frame";
            break;
        case kResultUnreachable:
            text = "receiver cannot reach its device";
            break;
        case kResultStatusFF:
            text = "device answered with an error (status 0xFF)";
            break;
        case kResultStatusFE:
            text = "device refused the request (status 0xFE)";
            break;
        case kResultWrongReply:
            text = "the device's reply did not match the command";
            break;
        case kResultDeviceGone:
            text = "the device is gone (unplugged)";
            break;
        case kResultSaveFailed:
            text = "the profile could not be saved";
            break;
        case kResultBusy:
            text = "another program is using the device";
            break;
        case kResultWrongBank:
            text = "key tables can only be written to bank 0";
            break;
        default:
            text = "unknown result";
            break;
    }
    // Every text ends with the code itself, so ResultText(-101) gives "receiver cannot reach its
    // device (-101)" and an unlisted code such as 7 gives "unknown result (7)".
    return text + " (" + std::to_string(result) + ")";
}

uint16_t FrameChecksum(std::span<const uint8_t, kFrameSize> frame) {
    uint32_t sum = 0;
    // Starting at byte 3 leaves out the report id and the two checksum bytes, so storing the sum
    // into bytes 1 and 2 afterwards does not change it.
    for (std::size_t i = 3; i < kFrameSize; ++i) {
        sum += frame[i];
    }
    return static_cast<uint16_t>(sum & 0xFFFFU);
}

Frame BuildFrame(uint8_t command, uint8_t length, uint16_t offset,
                 std::span<const uint8_t> payload) {
    Frame f{};
    f[0] = kCommandReportId;
    f[3] = command;
    f[4] = length;
    // The offset goes low byte first: 0x0150 gives f[5] = 0x50 and f[6] = 0x01.
    f[5] = static_cast<uint8_t>(offset & 0xFFU);
    f[6] = static_cast<uint8_t>(offset >> 8);
    const std::size_t n = std::min(payload.size(), kFramePayloadMax);
    std::copy_n(payload.begin(), n, f.begin() + kFramePayloadOffset);
    // The sum is taken only after the payload is copied, because payload bytes count in it. For
    // example, command 0x03 with length 24, offset 0 and no payload sums to 27, so f[1] = 0x1B and
    // f[2] = 0.
    const uint16_t sum = FrameChecksum(f);
    f[1] = static_cast<uint8_t>(sum & 0xFFU);
    f[2] = static_cast<uint8_t>(sum >> 8);
    return f;
}

}  // namespace vextar
