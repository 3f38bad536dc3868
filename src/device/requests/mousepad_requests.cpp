// The mouse pad's request: its lighting without the page. A change goes
// through the pad's model and one Commit(): the active profile is saved,
// then the lighting record goes to the pad, as the page does it. Ranges,
// option names and their help come from the pad's capability table; the
// modes it offers from its light-mode list.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "base/numbers.h"
#include "device/mousepad/mousepad_capabilities.h"
#include "device/requests/requests.h"
#include "devicelink/device_tables.h"
#include "profile/default_light.h"
#include "profile/paths.h"

namespace vextar::requests {
namespace {

using mousepad::CapabilityOf;
using mousepad::Setting;

// The order is shared: index f names the same setting in values[] and fields[] of Light, so a new
// setting must go at the same place in all three.
constexpr Setting kFields[] = {Setting::Mode, Setting::Brightness, Setting::Speed,
                               Setting::Direction};

// Keeps the low 24 bits and writes six lowercase hex digits with leading zeros, so red 0x12, green
// 0x34, blue 0x00 packed as 0x123400 give "123400"; eight chars hold the six digits and the
// terminating NUL.
std::string Colour(uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "%06x", rgb & 0xFFFFFFU);
    return text;
}

// Builds the message from the capability row (option, min, max, then help) and returns the usage
// status.
int RangeError(std::ostream& err, Setting s) {
    const mousepad::Capability& c = CapabilityOf(s);
    return UsageError(err, std::string(c.option) + " must be " + std::to_string(c.min) + " to " +
                               std::to_string(c.max) + ": " + std::string(c.help));
}

// The modes the pad offers, as "0 wave, 1 spectrum, ...".
std::string OfferedModes(const std::vector<LightModeName>& modes) {
    std::string text;
    // Only the first kBuiltInModes entries are listed and hidden ones are skipped, but each keeps
    // its list index, so a name "light_mode_color_wave" at index 0 shows as "0 color wave".
    for (std::size_t i = 0; i < modes.size() && i < mousepad::kBuiltInModes; ++i) {
        if (!modes[i].visible) {
            continue;
        }
        std::string name = modes[i].name;
        // The prefix is stripped only when the name starts with it; 11 is its length.
        if (name.rfind("light_mode_", 0) == 0) {
            name.erase(0, 11);
        }
        std::replace(name.begin(), name.end(), '_', ' ');
        text += (text.empty() ? "" : ", ") + std::to_string(i) + " " + name;
    }
    return text;
}

int Light(IDeviceAccess& access, std::span<const std::string> args, std::ostream& out,
          std::ostream& err) {
    // Each option stays unset until seen; a repeated option overwrites the earlier value, so
    // "--speed 1 --speed 2" ends with 2.
    std::optional<uint32_t> values[4];
    std::optional<bool> multi;
    std::optional<uint32_t> colour;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        // Options come in pairs: a word without "--", or a last option with no value, ends the
        // request.
        if (name.rfind("--", 0) != 0 || i + 1 >= args.size()) {
            return UsageError(err, "unexpected argument '" + name + "'");
        }
        const std::string& value = args[++i];
        bool known = false;
        for (std::size_t f = 0; f < 4; ++f) {
            if (name == CapabilityOf(kFields[f]).option) {
                known = true;
                // A number that fails to parse or lies outside the capability's range stops the
                // request before anything else is read.
                values[f] = ParseNumber(value, 0xFF);
                if (!values[f] || !mousepad::InRange(kFields[f], *values[f])) {
                    return RangeError(err, kFields[f]);
                }
            }
        }
        if (name == "--multicolour" || name == "--multicolor") {
            known = true;
            // Only the exact words on and off are accepted; any other value leaves multi empty and
            // is refused below.
            multi = value == "on"    ? std::optional(true)
                    : value == "off" ? std::optional(false)
                                     : std::nullopt;
            if (!multi) {
                return UsageError(err, "--multicolour takes on or off");
            }
        } else if (name == "--colour" || name == "--color") {
            known = true;
            colour = ParseColour(value);
            if (!colour) {
                return UsageError(err, "--colour takes RRGGBB in hexadecimal");
            }
        }
        if (!known) {
            return UsageError(err, "unknown option '" + name + "' for light mousepad");
        }
    }
    // A mode the pad does not offer is refused before the pad is asked for.
    if (values[0]) {
        // The names come from the default-light file, not the pad, so an unknown mode is refused
        // even with no pad connected; an empty list means the file gave nothing and is a file
        // error, status 1, not a usage one.
        const std::vector<LightModeName> modes =
            ReadDefaultLightNames(LoadDefaultLight(paths::DefaultLightPath()), kLightModelMousePad);
        const auto mode = static_cast<std::size_t>(*values[0]);
        if (modes.empty()) {
            err << "vextarctl: the mouse pad's light modes cannot be read\n";
            return kExitDeviceOrFile;
        }
        // A mode passes only if it indexes the list and is visible: with nine names, --mode 9
        // fails the first test.
        if (mode >= modes.size() || !modes[mode].visible) {
            return UsageError(
                err, "--mode " + std::to_string(mode) +
                         " is not a mode of the mouse pad; its modes: " + OfferedModes(modes));
        }
    }
    int status = kExitOk;
    // MousePad writes its own message and sets status when no pad can be had.
    CMousePadModel* m = access.MousePad(err, status);
    if (m == nullptr) {
        return status;
    }
    LightSetting light = m->LightInfo();
    // With no options the request only reports: the record is printed as read and nothing is
    // written.
    if (args.empty()) {
        out << "mode=" << int{light.mode} << " brightness=" << int{light.brightness}
            << " speed=" << int{light.speed} << " direction=" << int{light.direction}
            << " multicolour=" << (light.multiColor != 0 ? "on" : "off")
            << " colour=" << Colour((light.red << 16) | (light.green << 8) | light.blue) << "\n";
        return kExitOk;
    }
    // Only fields given on the command line replace what the pad holds; the others keep the values
    // read.
    uint8_t* fields[4] = {&light.mode, &light.brightness, &light.speed, &light.direction};
    for (std::size_t f = 0; f < 4; ++f) {
        if (values[f]) {
            *fields[f] = static_cast<uint8_t>(*values[f]);
        }
    }
    if (multi) {
        light.multiColor = *multi ? 1 : 0;
    }
    if (colour) {
        // "--colour ff8000" gives red 0xFF, green 0x80, blue 0x00; each cast keeps the low byte of
        // the shifted value.
        light.red = static_cast<uint8_t>(*colour >> 16);
        light.green = static_cast<uint8_t>(*colour >> 8);
        light.blue = static_cast<uint8_t>(*colour);
    }
    std::string why;
    // A record the model refuses gives a usage error with its reason and nothing is committed; a
    // failing Commit is a device error, status 1.
    if (!m->SetLightInfo(light, &why)) {
        return UsageError(err, why);
    }
    if (const int32_t r = m->Commit(); r != kResultOk) {
        err << "vextarctl: mouse pad lighting: " << ResultText(r) << "\n";
        return kExitDeviceOrFile;
    }
    return kExitOk;
}

// "            --mode N            light mode: ..."
std::string OptionLine(Setting s) {
    const mousepad::Capability& c = CapabilityOf(s);
    std::string line = "            " + std::string(c.option) + " N";
    // Pads to 33 characters so the help lines up: "            --mode N" is 20 long and gets 13
    // spaces, while a longer option still gets one.
    line.resize(std::max<std::size_t>(line.size() + 1, 33), ' ');
    return line + std::string(c.help) + "\n";
}

}  // namespace

// Checked in order: a failed load is an error, a missing pad is success with a note because only
// the files changed, and a failed write is an error.
int ReportPadSwitch(const CMousePadModel::ProfileSwitch& sent, std::ostream& out,
                    std::ostream& err) {
    if (!sent.loaded) {
        err << "vextarctl: the mouse pad could not load the profile\n";
        return kExitDeviceOrFile;
    }
    if (!sent.connected) {
        out << "no mouse pad is connected: only the files changed\n";
        return kExitOk;
    }
    if (sent.written != kResultOk) {
        err << "vextarctl: mouse pad lighting: " << ResultText(sent.written) << "\n";
        return kExitDeviceOrFile;
    }
    out << "the mouse pad took the profile\n";
    return kExitOk;
}

std::string MousePadUsage() {
    std::string text =
        "  light mousepad [OPTIONS]\n"
        "                       show or set the mouse pad's lighting:\n";
    // The option lines follow kFields order.
    for (Setting s : kFields) {
        text += OptionLine(s);
    }
    text +=
        "            --multicolour on|off, --colour RRGGBB\n"
        "                       modes: 0 wave, 1 spectrum, 2 breathing, 3 static,\n"
        "                       4 flash, 6 reactive, 7 streak, 8 off\n"
        "                       (a change saves the active profile, then writes the\n"
        "                       pad's lighting record, record 0)\n";
    return text;
}

int RunMousePadRequest(IDeviceAccess& access, const std::string& command,
                       std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    // -1 means the command is not this runner's and RunRequest tries the next; "light" is claimed
    // only when the first argument names a mouse-pad type, as in "light mousepad --mode 3".
    if (command != "light" || args.empty()) {
        return -1;
    }
    const std::optional<std::size_t> type = DeviceTypeOf(args[0]);
    if (!type || kDeviceTypeTable[*type].kind != kKindMousePad) {
        return -1;
    }
    // The device-type word is dropped, so Light sees only option pairs.
    return Light(access, args.subspan(1), out, err);
}

}  // namespace vextar::requests
