/*
 * Tests the encoding and parsing of two message-bus frames. One is a device request, which carries
 * a reply title and a list of arguments. The other is a device answer, which carries a status,
 * output text and error text. Each test checks a round trip, then the payloads the parser refuses
 * and the ones the encoder will not produce.
 */
#include "bus/control_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vextar {
namespace {

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(DeviceRequestFrame, RoundTripsAndRefusesWhatItCannotCarry) {
    const DeviceRequest request{"vextarctl-42", {"dpi", "mouse", "--stage", "3", "", "a b\nc"}};
    const std::vector<uint8_t> payload = EncodeDeviceRequest(request);
    ASSERT_FALSE(payload.empty());
    // The title ends at a newline and each argument ends with a NUL, so the first 17 bytes run up
    // to the NUL after 'dpi'.
    EXPECT_EQ(std::string(payload.begin(), payload.begin() + 17),
              std::string("vextarctl-42\ndpi\0", 17));
    EXPECT_EQ(ParseDeviceRequest(payload, nullptr), request);

    struct Case {
        const char* what;
        std::string payload;
    };
    const Case bad[] = {
        {"no title line", std::string("dpi\0", 4)},
        {"an empty title", std::string("\ndpi\0", 5)},
        {"no command", "vextarctl-1\n"},
        {"an empty command", std::string("vextarctl-1\n\0", 13)},
        {"an argument without its NUL", std::string("vextarctl-1\ndpi\0mouse", 21)},
    };
    for (const Case& c : bad) {
        std::string error;
        EXPECT_FALSE(ParseDeviceRequest(Bytes(c.payload), &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    std::string many = "t\n";
    // Builds 65 one-byte arguments, one more than 64, which the parser refuses.
    for (int i = 0; i <= 64; ++i) {
        many.append("x", 1).push_back('\0');
    }
    EXPECT_FALSE(ParseDeviceRequest(Bytes(many), nullptr));
    // Nothing is sent that the other side would refuse.
    EXPECT_TRUE(EncodeDeviceRequest({"t", {std::string("a\0b", 3)}}).empty());
    EXPECT_TRUE(EncodeDeviceRequest({"t\nu", {"dpi"}}).empty());
    EXPECT_TRUE(EncodeDeviceRequest({"t", {}}).empty());
    EXPECT_TRUE(EncodeDeviceRequest({"t", {std::string(70000, 'x')}}).empty());
}

TEST(DeviceAnswerFrame, CarriesStatusOutputAndErrorsAndCutsWhatDoesNotFit) {
    const DeviceAnswer answer{2, "stage 1: on\n", "vextarctl: no\n"};
    EXPECT_EQ(ParseDeviceAnswer(EncodeDeviceAnswer(answer), nullptr), answer);
    EXPECT_FALSE(ParseDeviceAnswer({}, nullptr));
    EXPECT_FALSE(ParseDeviceAnswer(Bytes("\x01no separator"), nullptr));
    const DeviceAnswer huge{0, std::string(70000, 'o'), "the end\n"};
    const std::vector<uint8_t> payload = EncodeDeviceAnswer(huge);
    // An oversized output is cut so the payload stays within 64 KiB. The cut is marked with
    // '[cut:' in the output, while the error text stays whole.
    EXPECT_LE(payload.size(), 64U * 1024);
    const std::optional<DeviceAnswer> parsed = ParseDeviceAnswer(payload, nullptr);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->err, "the end\n");  // the errors stay whole
    EXPECT_NE(parsed->out.find("[cut:"), std::string::npos);
}

}  // namespace
}  // namespace vextar
